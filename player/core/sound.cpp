#include "player/core/sound.h"

#include "common/message.h"
#include "common/paths.h"
#include "player/core/file_check.h"

#include <unistd.h>

void TSound::Init() {
    // Set before the output is asked, so Play() works even when set-up fails.
    initialized_ = true;
    deviceOpen_ = platform_.Music != nullptr && platform_.Music->OpenDevice();
}

void TSound::OpenStream(const std::string& fileName) {
    const std::string path = HostPath(fileName);
    // Looked at without opening it: a FIFO in its place would block an open.
    if (::access(path.c_str(), F_OK) != 0) {
        Diagnostic("no music: cannot open '" + fileName + "'; the demo plays silently");
        return;
    }
    if (const std::string problem = UnfitFileProblem(path, kMaxMusicBytes); !problem.empty()) {
        Diagnostic("no music: '" + fileName + "' is " + problem + "; the demo plays silently");
        return;
    }
    if (!deviceOpen_) {
        return;
    }
    std::string error;
    hasStream_ = platform_.Music->LoadStream(path, error);
    if (!hasStream_) {
        Diagnostic("cannot play music '" + fileName + "': " + error + "; the demo plays silently");
    }
}

void TSound::Play() {
    if (!initialized_) {
        return;
    }
    if (deviceOpen_) {
        platform_.Music->Start(startOffsetMs_);
    }
    playing_ = true;
}
