/*
 * Turns a music file into mono float samples at kSoundtrackRate, and tells a file's length without
 * keeping its samples. The kind SniffMusicFile finds picks the library: libopenmpt for modules,
 * libmpg123 for MP3, libsndfile for the other known kinds. Modules are rendered at the target rate
 * directly and also leave a list of the rows played, which ModuleRowAt searches later; the other
 * two paths mix each chunk down to mono and resample once at the end. The decoding loops look at
 * the cancel flag before each chunk and stop at kMaxSoundtrackSeconds, and the length functions
 * apply that same limit.
 */
#include "player/core/audio_decode.h"

#include "common/file_read.h"
#include "player/core/audio_file.h"

#include <libopenmpt/libopenmpt.hpp>
#include <mpg123.h>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// Bytes a module file may have (the largest IT files are tens of megabytes).
constexpr uint64_t kMaxModuleBytes = 256ull << 20;
// Frames a module renders between two looks at its position: 0.7 ms at 44100 Hz.
constexpr size_t kModuleChunk = 32;

// Relaxed order is enough because the flag publishes no other data. A null pointer means the work
// cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Renders the module in chunks of kModuleChunk frames and asks for the position after each, since
// the library tells only where it is now. A list entry is added when the position, speed or tempo
// differs from the last entry, so the list stays short and its firstSample values ascend, as
// ModuleRowAt's binary search needs.
bool DecodeModule(const std::string& hostPath, TDecodedSoundtrack& out, std::string& error,
                  const std::atomic<bool>* cancel) {
    std::vector<uint8_t> bytes;
    const TFileRead read = ReadWholeFile(hostPath, kMaxModuleBytes, bytes);
    if (read.status != TFileStatus::Ok) {
        error = FileReadProblem(read, kMaxModuleBytes);
        return false;
    }
    std::unique_ptr<openmpt::module> module;
    try {
        module = std::make_unique<openmpt::module>(bytes);
    } catch (const std::exception& e) {
        error = std::string("not a module the module library reads (") + e.what() + ")";
        return false;
    }
    out.module = true;
    const size_t maxFrames = static_cast<size_t>(kMaxSoundtrackSeconds * kSoundtrackRate);
    float left[kModuleChunk];
    float right[kModuleChunk];
    // The limit is tested before a chunk is rendered, so the result may pass it by up to 31
    // frames.
    while (out.mono.size() < maxFrames) {
        if (Cancelled(cancel)) {
            error = "cancelled";
            return false;
        }
        // Taken before the read, because the position is asked after it. A row is thus stamped
        // with the start of the chunk in which it appears: one that begins at frame 40 falls in
        // the chunk of frames 32 to 63 and is stored with 32.
        const int64_t first = static_cast<int64_t>(out.mono.size());
        const size_t frames = module->read(kSoundtrackRate, kModuleChunk, left, right);
        // The library plays a module once unless told to repeat, so no frames means the song has
        // ended.
        if (frames == 0) {
            break;
        }
        // The position after the chunk is the row its last tick played.
        TModuleRow row;
        row.firstSample = first;
        row.order = module->get_current_order();
        row.pattern = module->get_current_pattern();
        row.row = module->get_current_row();
        row.speed = module->get_current_speed();
        row.tempo = module->get_current_tempo();
        // Speed and tempo count too: a change of either within a row adds a second entry for that
        // same row.
        if (out.rows.empty() || out.rows.back().order != row.order ||
            out.rows.back().pattern != row.pattern || out.rows.back().row != row.row ||
            out.rows.back().speed != row.speed || out.rows.back().tempo != row.tempo) {
            if (out.rows.empty()) {
                row.firstSample = 0;
            }
            out.rows.push_back(row);
        }
        for (size_t i = 0; i < frames; ++i) {
            out.mono.push_back(0.5f * (left[i] + right[i]));
        }
    }
    return true;
}

// Adds the mean of each frame's channels to `mono`.
void MixDown(const float* frames, size_t count, size_t channels, std::vector<float>& mono) {
    // The mean, not the sum, keeps the mix within the range of its channels: 0.5 and -0.1 give
    // 0.2.
    const float scale = 1.0f / static_cast<float>(channels);
    for (size_t i = 0; i < count; ++i) {
        const float* frame = frames + i * channels;
        float sum = 0;
        for (size_t c = 0; c < channels; ++c) {
            sum += frame[c];
        }
        mono.push_back(channels == 1 ? sum : sum * scale);
    }
}

struct TSndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Replaces `mono` by its samples at kSoundtrackRate. On failure `mono` keeps its old contents and
// `error` says why.
bool Resample(std::vector<float>& mono, int32_t rate, std::string& error) {
    if (rate == kSoundtrackRate || mono.empty()) {
        return true;
    }
    const double ratio = static_cast<double>(kSoundtrackRate) / rate;
    // The product is cut to a whole number, so some spare frames leave room for rounding: one
    // second at 48000 Hz has a ratio of 0.91875 and needs about 44100 frames plus the 16.
    std::vector<float> resampled(static_cast<size_t>(static_cast<double>(mono.size()) * ratio) +
                                 16);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(mono.size());
    data.data_out = resampled.data();
    data.output_frames = static_cast<long>(resampled.size());
    data.src_ratio = ratio;
    // The whole sound goes through in one call, as one channel, because the channels were mixed
    // before. The cancel flag is not looked at during this step.
    if (const int code = src_simple(&data, SRC_SINC_FASTEST, 1); code != 0) {
        error = std::string("cannot bring it to 44100 Hz (") + src_strerror(code) + ")";
        return false;
    }
    // Cuts the buffer to the frames really made; the unused rest would otherwise be heard as
    // silence at the end.
    resampled.resize(static_cast<size_t>(data.output_frames_gen));
    mono.swap(resampled);
    return true;
}

bool DecodeSampled(const std::string& hostPath, TDecodedSoundtrack& out, std::string& error,
                   const std::atomic<bool>* cancel) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, TSndFileCloser> file(sf_open(hostPath.c_str(), SFM_READ, &info));
    if (file == nullptr) {
        // No handle exists after a failed open, so the library is asked for its last error without
        // one.
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        error = "no sound in it";
        return false;
    }
    // Counted in frames of the file's own rate, since the samples are resampled only after the
    // loop.
    const int64_t maxFrames = kMaxSoundtrackSeconds * info.samplerate;
    // The header's count only sizes the buffer; the loop reads until the data ends. Taking the
    // smaller value keeps a huge count in a header from reserving more than the limit.
    if (info.frames > 0) {
        out.mono.reserve(static_cast<size_t>(std::min<int64_t>(info.frames, maxFrames)));
    }
    const size_t channels = static_cast<size_t>(info.channels);
    constexpr sf_count_t kChunk = 8192;
    std::vector<float> chunk(static_cast<size_t>(kChunk) * channels);
    while (static_cast<int64_t>(out.mono.size()) < maxFrames) {
        if (Cancelled(cancel)) {
            error = "cancelled";
            return false;
        }
        const sf_count_t frames = sf_readf_float(file.get(), chunk.data(), kChunk);
        if (frames <= 0) {
            break;
        }
        MixDown(chunk.data(), static_cast<size_t>(frames), channels, out.mono);
    }
    // A read error after some samples is no failure: a file damaged midway plays up to the damage.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR && out.mono.empty()) {
        error = sf_strerror(file.get());
        return false;
    }
    return Resample(out.mono, info.samplerate, error);
}

struct TMpg123Closer {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

using TMpg123Handle = std::unique_ptr<mpg123_handle, TMpg123Closer>;

// Opens an MP3 file with libmpg123, the decoder the mixer plays it with, for float samples at
// its own rate, told to keep quiet: its notes on a damaged file would reach standard error from
// a worker thread. Null with `error` saying why.
TMpg123Handle OpenMp3(const std::string& hostPath, long& rate, int& channels, std::string& error) {
    static std::once_flag initialised;
    // The library is set up once in the process, even when several threads open files at the same
    // moment.
    std::call_once(initialised, [] { mpg123_init(); });
    int code = MPG123_OK;
    TMpg123Handle handle(mpg123_new(nullptr, &code));
    if (handle == nullptr) {
        error = mpg123_plain_strerror(code);
        return nullptr;
    }
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats, then allows float output alone at each rate the library
    // supports. The callers read the buffer as floats, so integer samples would come out as noise.
    // Allowing both mono and stereo leaves the channel count to the file.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    int encoding = 0;
    // Asking for the format parses the file up to its first audio, so the rate and channels are
    // known before any decoding call. It also keeps the first read from stopping to announce that
    // format.
    if (mpg123_open(handle.get(), hostPath.c_str()) != MPG123_OK ||
        mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || channels <= 0 ||
        rate <= 0) {
        error = mpg123_strerror(handle.get());
        return nullptr;
    }
    return handle;
}

bool DecodeMp3(const std::string& hostPath, TDecodedSoundtrack& out, std::string& error,
               const std::atomic<bool>* cancel) {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const TMpg123Handle handle = OpenMp3(hostPath, rate, channels, error);
    if (handle == nullptr) {
        return false;
    }
    int code = MPG123_OK;
    const int64_t maxFrames = kMaxSoundtrackSeconds * rate;
    // Counted in floats, not frames: one read gives up to 16384 mono or 8192 stereo frames.
    std::vector<float> chunk(16384);
    while (static_cast<int64_t>(out.mono.size()) < maxFrames) {
        if (Cancelled(cancel)) {
            error = "cancelled";
            return false;
        }
        size_t bytes = 0;
        code = mpg123_read(handle.get(), chunk.data(), chunk.size() * sizeof(float), &bytes);
        // Mixed before the code is looked at, because a read that ends the file or fails may still
        // deliver samples. It also has to come before the format is asked again, as these samples
        // have the channel count known so far.
        MixDown(chunk.data(), bytes / sizeof(float) / static_cast<size_t>(channels),
                static_cast<size_t>(channels), out.mono);
        if (code == MPG123_NEW_FORMAT) {
            mpg123_getformat(handle.get(), &rate, &channels, &encoding);
        } else if (code != MPG123_OK) {
            break;
        }
    }
    // The loop ends with MPG123_DONE at the end of the file, or MPG123_OK at the length limit.
    // Another code is a failure only when nothing was decoded before it.
    if (code != MPG123_DONE && code != MPG123_OK && out.mono.empty()) {
        error = mpg123_strerror(handle.get());
        return false;
    }
    if (out.mono.empty()) {
        error = "no sound in it";
        return false;
    }
    return Resample(out.mono, static_cast<int32_t>(rate), error);
}

// `frames` at `rate` Hz as samples at kSoundtrackRate, as Resample makes them, cut where the
// decoder stops.
int64_t AtSoundtrackRate(int64_t frames, int64_t rate) {
    // The limit is applied in source frames, before the conversion. For example, 96000 frames at
    // 48000 Hz are two seconds and become 88200.
    frames = std::min(frames, kMaxSoundtrackSeconds * rate);
    return rate == kSoundtrackRate
               ? frames
               : std::llround(static_cast<double>(frames) * kSoundtrackRate / rate);
}

// libmpg123 counts the frames of the whole file (headers only, no decoding), with the encoder's
// delay and padding taken off as when decoding.
int64_t Mp3Length(const std::string& hostPath, std::string& error) {
    long rate = 0;
    int channels = 0;
    const TMpg123Handle handle = OpenMp3(hostPath, rate, channels, error);
    if (handle == nullptr) {
        return -1;
    }
    // Without the scan the library may give only an estimate of the length, which can be wrong for
    // a file of variable bit rate.
    if (mpg123_scan(handle.get()) != MPG123_OK) {
        error = mpg123_strerror(handle.get());
        return -1;
    }
    const off_t samples = mpg123_length(handle.get());
    if (samples <= 0) {
        error = "no sound in it";
        return -1;
    }
    return AtSoundtrackRate(samples, rate);
}

// libsndfile tells the frames from the header (WAV, FLAC) or the last page (Ogg); a file that
// does not tell them is counted by reading it.
int64_t SampledLength(const std::string& hostPath, std::string& error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, TSndFileCloser> file(sf_open(hostPath.c_str(), SFM_READ, &info));
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return -1;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        error = "no sound in it";
        return -1;
    }
    int64_t frames = info.frames;
    // SF_COUNT_MAX is the library's mark for an unknown length. The samples read here are dropped;
    // only their frames are counted, up to the limit.
    if (frames <= 0 || frames == SF_COUNT_MAX) {
        frames = 0;
        constexpr sf_count_t kChunk = 8192;
        std::vector<float> chunk(static_cast<size_t>(kChunk * info.channels));
        while (frames < kMaxSoundtrackSeconds * info.samplerate) {
            const sf_count_t read = sf_readf_float(file.get(), chunk.data(), kChunk);
            if (read <= 0) {
                break;
            }
            frames += read;
        }
    }
    if (frames <= 0) {
        error = "no sound in it";
        return -1;
    }
    return AtSoundtrackRate(frames, info.samplerate);
}

// A module file's length in seconds as the module library plays it once; -1 for a file that
// is no module, or no module the library reads.
double ModuleSeconds(const std::string& hostPath) {
    // Looking at the kind first avoids loading a large file of another format into memory.
    if (!IsModule(SniffMusicFile(hostPath))) {
        return -1;
    }
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(hostPath, kMaxModuleBytes, bytes).status != TFileStatus::Ok) {
        return -1;
    }
    try {
        const openmpt::module module(bytes);
        return module.get_duration_seconds();
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace

// The caller gets either a complete result or an empty one. `error` is set on failure, with
// "cancelled" for a cancelled run, and is left as it was on success.
bool DecodeSoundtrack(const std::string& hostPath, TDecodedSoundtrack& out, std::string& error,
                      const std::atomic<bool>* cancel) {
    out = TDecodedSoundtrack{};
    const TMusicKind kind = SniffMusicFile(hostPath);
    bool decoded = false;
    if (kind == TMusicKind::Unknown) {
        error = "it holds no sound format the player knows";
    } else if (IsModule(kind)) {
        decoded = DecodeModule(hostPath, out, error, cancel);
    } else if (kind == TMusicKind::Mp3) {
        decoded = DecodeMp3(hostPath, out, error, cancel);
    } else {
        decoded = DecodeSampled(hostPath, out, error, cancel);
    }
    if (!decoded) {
        // A decoder may fail or be cancelled with samples, rows and the module flag already
        // stored; all of them are dropped here.
        out = TDecodedSoundtrack{};
    }
    return decoded;
}

// Finds the first entry that starts after `sample` and takes the one before it: with entries at 0,
// 5280 and 10560, sample 6000 gives the one at 5280. A negative sample gets the first entry, one
// past the end the last. `row` is left alone when false is returned.
bool ModuleRowAt(const TDecodedSoundtrack& soundtrack, int64_t sample, TModuleRow& row) {
    if (!soundtrack.module || soundtrack.rows.empty()) {
        return false;
    }
    auto after = std::upper_bound(soundtrack.rows.begin(), soundtrack.rows.end(), sample,
                                  [](int64_t s, const TModuleRow& r) { return s < r.firstSample; });
    row = after == soundtrack.rows.begin() ? soundtrack.rows.front() : *(after - 1);
    return true;
}

bool ModuleStartTempo(const std::string& hostPath, double& beatsPerMinute, int32_t& rowsPerBeat) {
    if (!IsModule(SniffMusicFile(hostPath))) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(hostPath, kMaxModuleBytes, bytes).status != TFileStatus::Ok) {
        return false;
    }
    try {
        // Nothing has been rendered yet, so the current speed and tempo are those the module
        // starts with.
        openmpt::module module(bytes);
        const int32_t speed = module.get_current_speed();
        const double tempo = module.get_current_tempo();
        // Keeps the division below from a zero speed; written this way, the tempo test refuses NaN
        // as well.
        if (speed <= 0 || !(tempo > 0)) {
            return false;
        }
        // A tick lasts 2.5 / tempo seconds, a row `speed` ticks and a beat is taken as four rows,
        // so a minute holds 60 / (4 * speed * 2.5 / tempo) beats. Tempo 125 at speed 6 gives 125
        // beats a minute, at speed 3 it gives 250.
        beatsPerMinute = 6.0 * tempo / speed;
        rowsPerBeat = 4;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Rounded to the nearest millisecond and not cut at kMaxSoundtrackSeconds, unlike the length
// SoundtrackLength gives.
int64_t ModuleLengthMs(const std::string& hostPath) {
    const double seconds = ModuleSeconds(hostPath);
    return seconds < 0 ? -1 : static_cast<int64_t>(std::llround(seconds * 1000.0));
}

// The length in samples at kSoundtrackRate, or -1 with `error` set. Each kind is measured by the
// library that decodes it.
int64_t SoundtrackLength(const std::string& hostPath, std::string& error) {
    const TMusicKind kind = SniffMusicFile(hostPath);
    if (kind == TMusicKind::Unknown) {
        error = "it holds no sound format the player knows";
        return -1;
    }
    if (kind == TMusicKind::Mp3) {
        return Mp3Length(hostPath, error);
    }
    if (!IsModule(kind)) {
        return SampledLength(hostPath, error);
    }
    const double seconds = ModuleSeconds(hostPath);
    if (seconds < 0) {
        error = "not a module the module library reads";
        return -1;
    }
    // Cut at the limit where DecodeModule stops rendering, so that a longer module is not given a
    // length beyond its samples.
    return std::min<int64_t>(std::llround(seconds * kSoundtrackRate),
                             kMaxSoundtrackSeconds * kSoundtrackRate);
}
