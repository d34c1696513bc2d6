/*
 * Makes plug-in instances and finds them by name. AddInstance loads the library, gives the
 * instance its ID and then starts it, so the plug-in path, device context, locator and
 * StartPlugins must be set before. Loops run up to and including Count(), which is the index of
 * the last item.
 */
#include "player/core/instances.h"

#include "common/message.h"
#include "player/core/host_services.h"
#include "player/core/int_text.h"
#include "player/core/text_file.h"

TDemoInstanceCollection::TDemoInstanceCollection() : items_(std::make_unique<TDemoInstance>()) {}

void TDemoInstanceCollection::AddInstance(const std::string& pluginName,
                                          const std::string& instanceName, const std::string& file,
                                          int32_t line) {
    if (IndexOf(instanceName) != -1) {
        return;
    }
    auto instance = std::make_unique<TDemoInstance>();
    instance->PluginName = pluginName;
    instance->InstanceName = instanceName;
    // Refers to the object itself, not to the pointer, so it stays valid after the move into the
    // list.
    TDemoInstance& added = *instance;
    items_.Add(std::move(instance));
    const std::string place = line > 0 ? file + ":" + std::to_string(line) + ": " : "";
    const TSay say = [this, &place](const std::string& text) {
        // The key is the text without its place, so a second instance with the same load problem
        // adds no message.
        if (said_.insert(text).second) {
            Diagnostic(place + text);
        }
    };
    // The path prefix is joined as written, with no separator: a folder ends in its backslash.
    try {
        added.Plugin.LoadLibraryFile(pluginPath_ + pluginName, say, locator_);
    } catch (const TIOError& error) {
        throw error.Within(place);
    }
    added.Plugin.SetID(instanceName);
    if (StartPlugins) {
        // Reports the plug-in makes while it starts name the declaring line.
        const THostPlaceScope hostPlace(line, PluginDisplayName(added.PluginName));
        added.Plugin.Init(deviceContext_.c_str());
    }
}

int32_t TDemoInstanceCollection::IndexOf(const std::string& name) const {
    for (int32_t i = 0; i <= items_.Count(); ++i) {
        if (items_[i]->InstanceName == name) {
            return i;
        }
    }
    return -1;
}

void TDemoInstanceCollection::AddInstances(const std::vector<TProjectInstance>& instances,
                                           const std::string& file) {
    for (const TProjectInstance& instance : instances) {
        if (!instance.Name.empty() && !instance.Plugin.empty()) {
            AddInstance(instance.Plugin, instance.Name, file, instance.Line);
        }
    }
}

void TDemoInstanceCollection::SetTime(int32_t ms) {
    const std::string text = IntToText(ms);
    for (int32_t i = 0; i <= items_.Count(); ++i) {
        const THostPlaceScope place(0, PluginDisplayName(items_[i]->PluginName));
        items_[i]->Plugin.SetTime(text.c_str());
    }
}
