// Reading a method's argument text: fields separated by commas (the player has removed every
// space), names, numbers and channel sources. No GL.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shaderbox {

std::vector<std::string> SplitFields(const std::string& text);

// A whole field as a finite number, or nothing.
std::optional<double> ParseNumber(const std::string& field);

// What a channel reads (the SOURCE of `channel NAME,N,SOURCE`).
enum class TSourceKind { Picture, Buffer, Frame, Previous, Audio, None };
struct TChannelSource {
    TSourceKind kind = TSourceKind::None;
    std::string name; // the picture's file or the buffer's name
};
// "frame", "previous", "audio" and "none" in any case, "buffer:NAME", else a picture file.
TChannelSource ParseChannelSource(const std::string& field);

enum class TBlend { Replace, Add, Alpha };
std::optional<TBlend> ParseBlend(const std::string& field); // replace, add, alpha; any case

// A shader file as `load` names it: "post:NAME" is one of the plug-in's own post-processing
// shaders, anything else a file of the demo.
bool IsLibraryShader(const std::string& file, std::string& libraryName);

} // namespace shaderbox
