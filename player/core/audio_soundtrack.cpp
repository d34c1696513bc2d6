/*
 * Decodes and analyses a soundtrack on a worker thread and answers the host's audio calls from
 * whichever soundtrack is current. Work publishes its results under the lock and wakes the
 * waiters; Analysis blocks until then, so the first audio question can wait for the whole decode.
 * The provider's callbacks capture nothing and look up the current soundtrack on each call.
 * SetCurrentSoundtrack replaces that soundtrack and the provider together.
 */
#include "player/core/audio_soundtrack.h"

#include "common/message.h"
#include "player/core/host_services.h"

#include <cmath>

namespace {

// The pointer has no lock of its own: lock_ guards the results inside one soundtrack, so replacing
// and reading the current one belong on the same thread.
std::shared_ptr<TSoundtrack>& Current() {
    static std::shared_ptr<TSoundtrack> current;
    return current;
}

// Null means either no soundtrack or a failed decode; the callbacks treat both alike. While the
// worker runs, this waits.
const TAudioAnalysis* CurrentAnalysis() {
    const std::shared_ptr<TSoundtrack>& soundtrack = Current();
    return soundtrack != nullptr ? soundtrack->Analysis() : nullptr;
}

TAudioProvider MakeProvider() {
    TAudioProvider audio;
    audio.Spectrum = [](double timeMs, int32_t layout, float* values, int32_t count) {
        const TAudioAnalysis* analysis = CurrentAnalysis();
        // The layout arrives as a plain integer, so its range is checked before the cast to the
        // enum. A value outside 0 to 3 writes nothing, and the fill below then zeroes the whole
        // array.
        const int32_t written =
            analysis != nullptr && layout >= 0 && layout <= 3
                ? analysis->Spectrum(timeMs, static_cast<TSpectrumLayout>(layout), values, count)
                : 0;
        std::fill(values + written, values + count, 0.0f);
        return written;
    };
    audio.Waveform = [](double timeMs, float* samples, int32_t count) {
        const TAudioAnalysis* analysis = CurrentAnalysis();
        const int32_t written =
            analysis != nullptr ? analysis->Waveform(timeMs, samples, count) : 0;
        std::fill(samples + written, samples + count, 0.0f);
        return written;
    };
    audio.Level = [](double timeMs, float& rms, float& peak) {
        const TAudioAnalysis* analysis = CurrentAnalysis();
        if (analysis == nullptr) {
            return 0;
        }
        analysis->Level(timeMs, rms, peak);
        return 1;
    };
    audio.Onset = [](double timeMs, double& lastOnsetMs, float& strength, float& phase) {
        const TAudioAnalysis* analysis = CurrentAnalysis();
        if (analysis == nullptr) {
            return 0;
        }
        analysis->Onset(timeMs, lastOnsetMs, strength, phase);
        return 1;
    };
    // Even this question waits for the worker, because the rate is given only once an analysis
    // exists.
    audio.SampleRate = [] { return CurrentAnalysis() != nullptr ? kSoundtrackRate : 0; };
    audio.ModulePosition = [](double timeMs, int32_t& order, int32_t& pattern, int32_t& row,
                              int32_t& speed, double& tempo) {
        TModuleRow at;
        if (Current() == nullptr || !Current()->ModuleRowAtTime(timeMs, at)) {
            return 0;
        }
        order = at.order;
        pattern = at.pattern;
        row = at.row;
        speed = at.speed;
        tempo = at.tempo;
        return 1;
    };
    return audio;
}

} // namespace

TSoundtrack::TSoundtrack(std::string hostPath, std::string fileName)
    : fileName_(std::move(fileName)) {
    // Started in the constructor's body, when every member is initialised, because Work may use
    // the lock and the flags at once.
    worker_ = std::thread([this, path = std::move(hostPath)] { Work(path); });
}

TSoundtrack::~TSoundtrack() {
    // The flag must be set before the join, or the join would last for the full decode. The join
    // must come before the members go, since Work writes to them.
    cancel_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TSoundtrack::Work(std::string hostPath) {
    TDecodedSoundtrack decoded;
    std::string error;
    std::unique_ptr<TAudioAnalysis> analysis;
    if (DecodeSoundtrack(hostPath, decoded, error, &cancel_)) {
        analysis = std::make_unique<TAudioAnalysis>(std::move(decoded.mono), &cancel_);
        // Makes the moved-from vector definitely empty, so that decoded_ keeps only the module
        // rows.
        decoded.mono = {};
        // An analysis that was cut short is dropped and reported like a cancelled decode.
        if (analysis->Cancelled()) {
            analysis.reset();
            error = "cancelled";
        }
    }
    // The lock is taken only to publish, so Done never waits for the long work. After done_ is set
    // the results do not change, which lets readers use them without the lock.
    std::lock_guard<std::mutex> hold(lock_);
    decoded_ = std::move(decoded);
    analysis_ = std::move(analysis);
    error_ = error;
    done_ = true;
    doneChanged_.notify_all();
}

bool TSoundtrack::Done() const {
    std::lock_guard<std::mutex> hold(lock_);
    return done_;
}

const TAudioAnalysis* TSoundtrack::Analysis() {
    std::unique_lock<std::mutex> hold(lock_);
    doneChanged_.wait(hold, [this] { return done_; });
    // told_ is set even when reporting is off, so switching it on after the first question brings
    // no late message. Diagnostic runs with lock_ held and must not call back into this
    // soundtrack.
    if (analysis_ == nullptr && !told_) {
        told_ = true;
        if (reportFailures_) {
            Diagnostic("no analysis of the music '" + fileName_ + "': " + error_ +
                       "; plug-ins see silence");
        }
    }
    // The soundtrack keeps ownership: the pointer is valid only while the soundtrack lives.
    return analysis_.get();
}

bool TSoundtrack::ModuleRowAtTime(double timeMs, TModuleRow& row) {
    // Waiting here first is what makes the unlocked read of decoded_ below sound.
    const TAudioAnalysis* analysis = Analysis();
    return analysis != nullptr && ModuleRowAt(decoded_, analysis->SampleAt(timeMs), row);
}

void SetCurrentSoundtrack(std::shared_ptr<TSoundtrack> soundtrack) {
    // If this drops the last reference to the old soundtrack, its destructor joins the worker
    // here.
    Current() = std::move(soundtrack);
    HostState().Audio = Current() != nullptr ? MakeProvider() : TAudioProvider{};
}

std::shared_ptr<TSoundtrack> CurrentSoundtrack() {
    return Current();
}

bool SoundtrackModuleTempo(double timeMs, double& beatsPerMinute, int32_t& rowsPerBeat) {
    TModuleRow row;
    // A speed of zero or less is refused because it divides below.
    if (Current() == nullptr || !Current()->ModuleRowAtTime(timeMs, row) || row.speed <= 0) {
        return false;
    }
    rowsPerBeat = 4;
    // Tempo 125 at speed 6 gives 125 beats a minute; at speed 3 it gives 250.
    beatsPerMinute = 6.0 * row.tempo / row.speed;
    return true;
}

std::string SoundtrackHudLine(double timeMs) {
    const std::shared_ptr<TSoundtrack>& soundtrack = Current();
    // Done is asked first because ModuleRowAtTime would block until the worker ends.
    if (soundtrack == nullptr || !soundtrack->Done()) {
        return {};
    }
    TModuleRow row;
    if (!soundtrack->ModuleRowAtTime(timeMs, row)) {
        return soundtrack->FileName();
    }
    return soundtrack->FileName() + ": order " + std::to_string(row.order) + " (pattern " +
           std::to_string(row.pattern) + "), row " + std::to_string(row.row) + ", speed " +
           std::to_string(row.speed) + ", tempo " + std::to_string(std::lround(row.tempo));
}
