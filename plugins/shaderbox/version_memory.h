// Edit mode's memory of shader versions between runs, so that a shader saved with an endless
// loop does not hang the next run too. Before a version of a shader file is drawn for the first
// time, it is recorded as being tried; when a later frame starts and its pass has finished, it
// becomes the file's good version (its source kept) and the trying record goes. A run that ends
// in between (the player's watchdog ending a frame that never finished) leaves the trying
// record, and the next load of that file in edit mode builds its last good version instead, or
// nothing, until the file is saved again. Each version is written once, never once a frame.
// A trying record of this same process is no ended run: edit mode loads the demo again, with a
// fresh copy of the plug-in, while the copy before it may still be trying a version.
//
// The records live in files (version_records.h), not in the library: edit mode loads a fresh
// copy of the plug-in for every load of the demo. Only edit mode keeps them; a play, a capture
// and --check neither read nor write them. Records that cannot be written are said once and the
// demo goes on without them.
#pragma once

#include "plugin_state.h"

#include <string>

namespace shaderbox {

// At `load` in edit mode, for a project shader read as `source`: sets shader.recordPath, and
// when this content is the version being tried when a run ended, says so (naming the file) and
// puts the last good version's source in `source`. Returns false when there is none: nothing is
// built, and nothing draws until the file is saved again.
bool Recall(TShader& shader, std::string& source);

// Around each pass of a shader: the trying record before its version's first pass, and after
// it what tells when that pass has finished.
void BeforePass(const TShader& shader);
void AfterPass(const TShader& shader);

// At the start of every frame, before its passes: the versions tried in an earlier frame whose
// passes the GL has finished have finished a frame, and are recorded as good. One still running
// is asked about again at the next frame.
void SettleTried();

} // namespace shaderbox
