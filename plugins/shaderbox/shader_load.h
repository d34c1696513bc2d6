// Loading a shader under a name, building it, and building it again when its file changes.
#pragma once

#include "plugin_state.h"

#include <string>
#include <vector>

namespace shaderbox {

// Builds `source` for `shader`; on success the new program replaces the old one. On failure
// the errors are reported and the last program that built goes on drawing.
bool Build(TShader& shader, const std::string& source);

// Reads a shader file of the project; reports and returns false when it cannot.
bool ReadShaderFile(const std::string& file, std::string& source, std::string& hostPath);

// load NAME,FILE with its two fields checked: FILE is a project file or a "post:" shader that
// comes with shaderbox. A name loaded again is replaced, with the settings it had.
void Load(const std::vector<std::string>& f);

// Builds again every shader whose file changed since it last built or failed.
void ReloadChanged();

} // namespace shaderbox
