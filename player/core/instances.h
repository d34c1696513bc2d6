// Named plug-in instances. Commands address instances, never libraries.
#pragma once

#include "player/core/counted_list.h"
#include "player/core/plugin.h"
#include "player/core/project.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Where a plug-in library is loaded from, given the library the plug-in search found
// (plugin_search.h). Empty: from that path. Edit mode loads private copies, so that a library
// rebuilt at the same path is a new library to the loader.
using TLibraryLocator = std::function<std::string(const std::string& libraryPath)>;

class TDemoInstance {
public:
    std::string InstanceName;
    std::string PluginName;
    TPlugin Plugin;
};

class TDemoInstanceCollection {
public:
    TDemoInstanceCollection();

    int32_t Count() const { return items_.Count(); }
    // True while the placeholder is the only item: no instance has been made.
    bool Empty() const { return !items_.Used(); }
    TDemoInstance& Items(int32_t index) { return *items_[index]; }
    const TDemoInstance& Items(int32_t index) const { return *items_[index]; }

    const std::string& PluginPath() const { return pluginPath_; }
    void SetPluginPath(std::string path) { pluginPath_ = std::move(path); }

    // The text every new instance's InitDLL receives: the player window's handle as signed
    // decimal text, "0" until the window exists.
    const std::string& DeviceContext() const { return deviceContext_; }
    void SetDeviceContext(std::string text) { deviceContext_ = std::move(text); }

    // Used by every later AddInstance.
    void SetLibraryLocator(TLibraryLocator locator) { locator_ = std::move(locator); }

    // Creates instance `instanceName` of plug-in `pluginName`, loads its library
    // (PluginPath() + pluginName) and calls its InitDLL. A taken name is ignored. `file` and
    // `line` say where the instance is declared (empty and 0 for Create): the load's problems
    // name that place, each said once however many instances share the plug-in.
    void AddInstance(const std::string& pluginName, const std::string& instanceName,
                     const std::string& file = "", int32_t line = 0);
    // The first instance named `name` exactly, or -1 (the placeholder answers to "").
    int32_t IndexOf(const std::string& name) const;
    // The instances of a project, declared in `file`; records with an empty line are skipped.
    void AddInstances(const std::vector<TProjectInstance>& instances, const std::string& file);
    // False: instances are made and their libraries loaded, but InitDLL is not called (a check
    // of the demo with no GL context for the plug-ins to work in). True by default.
    bool StartPlugins = true;
    // setTimeDLL with `ms` on every slot, the placeholder included.
    void SetTime(int32_t ms);

private:
    TCountedList<std::unique_ptr<TDemoInstance>> items_;
    std::string pluginPath_;
    std::string deviceContext_ = "0";
    TLibraryLocator locator_;
    std::set<std::string> said_; // the load problems told so far
};
