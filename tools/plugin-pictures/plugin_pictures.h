// What the tools that draw the plug-ins' README pictures share: an instance of a built plug-in
// called as a command line would call it, a frame's start as the player makes it, and frames
// read back side by side into one PNG file.
#pragma once

#include "player/core/plugin.h"

#include <filesystem>
#include <string>
#include <vector>

namespace plugin_pictures {

// One instance of the built plug-in build/plugins/PLUGIN, under the instance name `name`.
class TInstance {
public:
    TInstance(const std::string& plugin, const std::string& name);
    bool Ok() const { return plugin_.Loaded(); }
    // As the command "NAME METHOD TEXT" would: ExecuteDLL, then the listed method.
    void operator()(const std::string& method, const std::string& text) const;
    void Time(int ms) const;

private:
    TPlugin plugin_;
};

// A picture of `columns` frames of width x height side by side, RGB rows from the top.
struct TSheet {
    TSheet(int width, int height, int columns);
    int width;
    int height;
    int columns;
    std::vector<unsigned char> rgb;
};

// The player's state at the start of a frame of width x height: the viewport, a 45-degree
// perspective, the modelview matrix the identity, depth test on.
void StartFrame(int width, int height);
// The frame drawn, read back into column `column` of `sheet`; with `levels` below 256, each
// channel kept to that many levels (files smaller, no change to see at these sizes).
void ReadFrame(TSheet& sheet, int column, int levels = 256);
// Writes `sheet` as a PNG file; false, told on standard error as `program`, when it cannot.
bool WriteSheet(const TSheet& sheet, const std::filesystem::path& path, const char* program);

} // namespace plugin_pictures
