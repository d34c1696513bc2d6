#include "player/core/sound.h"

#include "common/file_read.h"
#include "common/message.h"
#include "common/paths.h"
#include "player/core/audio_soundtrack.h"

#include <cassert>
#include <cstdlib>

void TSound::Init() {
    // Set before the output is asked, so Play() works even when set-up fails.
    initialized_ = true;
    // Later calls test deviceOpen_ instead of checking Music for null, so Music must stay set once
    // the device is open.
    deviceOpen_ = platform_.Music != nullptr && platform_.Music->OpenDevice();
}

bool TSound::AnalysisWanted() const {
    // The start-up benchmark sets this to time a demo's first frames without the analysis.
    return analysisWanted_ && std::getenv("QUORIN_BENCH_NO_ANALYSIS") == nullptr;
}

void TSound::PrepareAnalysis(const std::string& fileName) {
    const std::string path = HostPath(fileName);
    const TFileRead look = LookAtFile(path, kMaxMusicBytes);
    if (!AnalysisWanted() || look.status != TFileStatus::Ok || look.size == 0) {
        return;
    }
    soundtrack_ = std::make_shared<TSoundtrack>(path, fileName);
    preparedName_ = fileName;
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
    // Told here, with or without an output to refuse it: --check has none.
    if (look.size == 0) {
        Diagnostic("cannot play music '" + fileName +
                   "': the file is empty; the demo plays "
                   "silently");
        return;
    }
    if (AnalysisWanted()) {
        if (soundtrack_ == nullptr || preparedName_ != fileName) {
            soundtrack_ = std::make_shared<TSoundtrack>(path, fileName);
        }
        preparedName_.clear();
        SetCurrentSoundtrack(soundtrack_);
    }
    if (!deviceOpen_) {
        return;
    }
    std::string error;
    hasStream_ = platform_.Music->LoadStream(path, error);
    if (!hasStream_) {
        Diagnostic("cannot play music '" + fileName + "': " + error + "; the demo plays silently");
        if (soundtrack_ != nullptr) {
            soundtrack_->SetReportFailures(false);
        }
    }
}

TSound::~TSound() {
    // Held by this object, the host services and `current` alone: no other demo plays this
    // music on.
    const std::shared_ptr<TSoundtrack> current = CurrentSoundtrack();
    if (soundtrack_ != nullptr && current == soundtrack_ && current.use_count() == 3) {
        SetCurrentSoundtrack(nullptr);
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

void TSound::Pause() {
    if (Started()) {
        platform_.Music->Pause();
    }
}

void TSound::Resume() {
    if (Started()) {
        platform_.Music->Resume();
    }
}

void TSound::Seek(int32_t ms) {
    if (Started()) {
        platform_.Music->Seek(ms < 0 ? 0 : ms);
    }
}

// `ms` is left untouched when nothing was started.
bool TSound::PlayPosition(int32_t& ms) const {
    return Started() && platform_.Music->PlayPosition(ms);
}

void TSound::ContinueFrom(const TSound& previous) {
    assert(platform_.Music == previous.platform_.Music &&
           "ContinueFrom across two audio outputs: the stream belongs to the other one");
    initialized_ = previous.initialized_;
    playing_ = previous.playing_;
    deviceOpen_ = previous.deviceOpen_;
    hasStream_ = previous.hasStream_;
    startOffsetMs_ = previous.startOffsetMs_;
    soundtrack_ = previous.soundtrack_;
}
