// The soundtrack: one file streamed once. Every failure of the audio system is ignored; the
// timeline runs with or without sound.
//
// TSound keeps the rules (nothing plays before Init; Playing is set by Play whatever the audio
// did, and stays set to the end of the run); the platform's TMusicOutput makes the sound.
#pragma once

#include "player/core/platform.h"

#include <cstdint>
#include <memory>
#include <string>

class TSoundtrack;

// Bytes a soundtrack may have: hours of MP3.
inline constexpr uint64_t kMaxMusicBytes = 1ull << 30;

class TSound {
public:
    // Silent until Init. The output is read from `platform` when needed; `platform` must
    // outlive the object.
    explicit TSound(const TDemoPlatform& platform) : platform_(platform) {}
    // Leaves the soundtrack's analysis to the host services only while another TSound took it
    // over (ContinueFrom).
    ~TSound();
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    // Opens the audio output. Initialized() is set before the output is asked, whatever
    // happens then.
    void Init();
    // Opens `fileName` as a stream that plays once. A file that is missing, is no regular file
    // (a folder, a FIFO, a device), is empty, is too large or cannot be played leaves no stream
    // (one diagnostic line); Play() then does nothing audible. A file that is there is also decoded
    // and analysed in the background for the plug-ins (audio_soundtrack.h), output or not,
    // unless SetAnalysis(false) came first.
    void OpenStream(const std::string& fileName);
    // Whether OpenStream starts the analysis (true by default).
    void SetAnalysis(bool wanted) { analysisWanted_ = wanted; }
    // Starts decoding and analysing `fileName` in the background now, as OpenStream would, so
    // that the work runs beside the demo's load. The plug-ins see nothing of it until
    // OpenStream of the same name takes it over. Nothing for a file OpenStream would not open.
    void PrepareAnalysis(const std::string& fileName);
    // The soundtrack being decoded and analysed; null: none.
    const std::shared_ptr<TSoundtrack>& Soundtrack() const { return soundtrack_; }
    // Starts the stream; nothing before Init(). IsPlaying() is set whatever the output did.
    void Play();
    bool IsPlaying() const { return playing_; }

    bool Initialized() const { return initialized_; }
    bool HasStream() const { return hasStream_; }

    // Where the stream starts, in milliseconds from the beginning of the file (0 by default).
    void SetStartOffset(int32_t ms) { startOffsetMs_ = ms; }

    // Pause, resume and seek (ms from the beginning of the file) of a started stream; nothing
    // when none was started on an open device.
    void Pause();
    void Resume();
    void Seek(int32_t ms);
    // The started stream's position in ms from the beginning of the file; false when there is
    // none, or it has played to its end.
    bool PlayPosition(int32_t& ms) const;
    // Takes over the soundtrack that `previous`, another demo's music on the same output, set
    // up and started: the stream plays on where it is, and this object answers as that one
    // did. A reload replaces the demo but not its music.
    void ContinueFrom(const TSound& previous);

private:
    bool Started() const { return playing_ && deviceOpen_ && hasStream_; }
    bool AnalysisWanted() const;

    const TDemoPlatform& platform_;
    bool initialized_ = false;
    bool playing_ = false;
    bool deviceOpen_ = false;
    bool hasStream_ = false;
    int32_t startOffsetMs_ = 0;
    bool analysisWanted_ = true;
    std::shared_ptr<TSoundtrack> soundtrack_;
    std::string preparedName_; // the file PrepareAnalysis started on, until OpenStream takes it
};
