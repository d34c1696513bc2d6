#include "player/core/sound.h"

#include "common/file_read.h"
#include "common/message.h"
#include "common/paths.h"

void TSound::Init() {
    // Set before the output is asked, so Play() works even when set-up fails.
    initialized_ = true;
    deviceOpen_ = platform_.Music != nullptr && platform_.Music->OpenDevice();
}

void TSound::OpenStream(const std::string& fileName) {
    const std::string path = HostPath(fileName);
    // Looked at without opening it: a FIFO in its place would block an open.
    const TFileRead look = LookAtFile(path, kMaxMusicBytes);
    if (look.status == TFileStatus::NotAFile || look.status == TFileStatus::TooLarge) {
        Diagnostic("no music: '" + fileName + "' is " + FileReadProblem(look, kMaxMusicBytes) +
                   "; the demo plays silently");
        return;
    }
    if (look.status != TFileStatus::Ok) {
        Diagnostic("no music: cannot open '" + fileName + "'; the demo plays silently");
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
