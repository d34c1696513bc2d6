#include "player/core/sound.h"

#include "common/message.h"
#include "common/paths.h"

#include <cstdio>

void TSound::Init() {
    // Set before the output is asked, so Play() works even when set-up fails.
    initialized_ = true;
    deviceOpen_ = platform_.Music != nullptr && platform_.Music->OpenDevice();
}

void TSound::OpenStream(const std::string& fileName) {
    const std::string path = HostPath(fileName);
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) {
        Diagnostic("no music: cannot open '" + fileName + "'; the demo plays silently");
        return;
    }
    std::fclose(probe);
    if (!deviceOpen_) {
        return;
    }
    std::string error;
    hasStream_ = platform_.Music->LoadStream(path, error);
    if (!hasStream_) {
        Diagnostic("cannot play music '" + fileName + "': " + error);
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
