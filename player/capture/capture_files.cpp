/*
 * Builds and parses the names of a capture's files, picks out the files in a folder that a new
 * capture makes stale, and writes a file by way of a temporary name. Builders and parsers share
 * one number format, so a parser accepts only a name its builder would produce. The question
 * whether a name would be replaced and the removal itself go through the same classifier, so a
 * check made beforehand and the later deletion follow the same rules. Failures to remove or write
 * come back as false with a text in `error`.
 */
#include "player/capture/capture_files.h"

#include "common/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A minimum width, not a limit: 42 becomes "000042", while 1234567 keeps its seven digits.
constexpr int kFrameDigits = 6;

std::string Padded(int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", kFrameDigits, static_cast<long long>(number));
    return text;
}

// `text` is a number exactly as Padded writes it.
bool ParsePadded(const std::string& text, int64_t& number) {
    // Eighteen digits fit in an int64_t, so the sum below cannot overflow.
    if (text.size() < static_cast<size_t>(kFrameDigits) || text.size() > 18) {
        return false;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // Writing the value back rejects surplus zeros: "0000042" gives 42, which is written "000042".
    if (Padded(value) != text) {
        return false;
    }
    number = value;
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Both ranges include their ends: 10 to 19 overlaps 19 to 30, but not 20 to 30.
bool Overlaps(int64_t first, int64_t last, int64_t otherFirst, int64_t otherLast) {
    return first <= otherLast && otherFirst <= last;
}

// Which of `removed`'s counts the file `name` adds to when a capture of frames `first` to `last`
// replaces it; nullptr when it stays.
int64_t* StaleCounter(std::string name, int64_t first, int64_t last, TStaleFiles& removed) {
    const std::string video = kVideoFileName;
    const bool unfinished = EndsWith(name, kTemporarySuffix);
    // `name` is a copy, so the suffix can be cut off here; a half-written frame or part then meets
    // the same range test as a finished one and adds to the same count.
    if (unfinished) {
        name.resize(name.size() - std::strlen(kTemporarySuffix));
    }
    int64_t a = 0;
    int64_t b = 0;
    if (ParseFrameFileName(name, a)) {
        return Overlaps(first, last, a, a) ? &removed.frames : nullptr;
    }
    if (ParsePartFileName(name, a, b)) {
        return Overlaps(first, last, a, b) ? &removed.parts : nullptr;
    }
    // The whole video goes whatever the range is: `first` and `last` play no part here.
    if (name == video) {
        return unfinished ? &removed.temporary : &removed.videos;
    }
    // These names match only when the temporary suffix was cut off above; a file called just
    // demo.mp4.video stays.
    if (unfinished && (name == video + ".video" || name == video + ".parts")) {
        return &removed.temporary;
    }
    return nullptr;
}

} // namespace

std::string FrameFileName(int64_t index) {
    return "frame_" + Padded(index) + ".png";
}

std::string PartFileName(int64_t first, int64_t last) {
    return "part_" + Padded(first) + "-" + Padded(last) + ".mp4";
}

bool ParseFrameFileName(const std::string& name, int64_t& index) {
    const std::string prefix = "frame_";
    const std::string suffix = ".png";
    if (name.rfind(prefix, 0) != 0 || !EndsWith(name, suffix)) {
        return false;
    }
    // The prefix and suffix cannot share characters, so the length is never negative; for
    // "frame_.png" it is 0, and the empty text is refused.
    return ParsePadded(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()),
                       index);
}

bool ParsePartFileName(const std::string& name, int64_t& first, int64_t& last) {
    const std::string prefix = "part_";
    const std::string suffix = ".mp4";
    if (name.rfind(prefix, 0) != 0 || !EndsWith(name, suffix)) {
        return false;
    }
    const std::string range =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // A second dash would end up in the right half, where ParsePadded refuses it as a non-digit.
    const size_t dash = range.find('-');
    int64_t a = 0;
    int64_t b = 0;
    if (dash == std::string::npos || !ParsePadded(range.substr(0, dash), a) ||
        !ParsePadded(range.substr(dash + 1), b) || a > b) {
        return false;
    }
    first = a;
    last = b;
    return true;
}

// The returned pointer leads into the local `ignored`, so it is only compared with null.
bool ReplacedByCapture(const std::string& name, int64_t first, int64_t last) {
    TStaleFiles ignored;
    return StaleCounter(name, first, last, ignored) != nullptr;
}

std::string TStaleFiles::Describe() const {
    std::string text;
    const auto add = [&text](const std::string& item) {
        text += (text.empty() ? "" : ", ") + item;
    };
    if (frames > 0) {
        add(std::to_string(frames) + (frames == 1 ? " frame" : " frames"));
    }
    if (parts > 0) {
        add(std::to_string(parts) + (parts == 1 ? " part video" : " part videos"));
    }
    if (videos > 0) {
        add(kVideoFileName);
    }
    if (temporary > 0) {
        add(std::to_string(temporary) +
            (temporary == 1 ? " unfinished file" : " unfinished files"));
    }
    // No item contains ", ", so the last one found is a separator: "12 frames, 1 part video,
    // demo.mp4" becomes "12 frames, 1 part video and demo.mp4".
    const size_t last = text.rfind(", ");
    if (last != std::string::npos) {
        text.replace(last, 2, " and ");
    }
    return text;
}

bool RemoveStaleCaptureFiles(const fs::path& folder, int64_t first, int64_t last,
                             TStaleFiles& removed, std::string& error) {
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    if (code) {
        error = "cannot read the capture folder '" + folder.string() + "': " + code.message();
        return false;
    }
    for (const fs::directory_entry& entry : entries) {
        // Only files (or links) by these names; a folder so named is not the capture's.
        if (!entry.is_symlink(code) && !entry.is_regular_file(code)) {
            continue;
        }
        int64_t* counter = StaleCounter(entry.path().filename().string(), first, last, removed);
        if (counter == nullptr) {
            continue;
        }
        // A symbolic link by one of these names is removed itself, never what it points to.
        if (!fs::remove(entry.path(), code) && code) {
            error = "cannot remove '" + entry.path().string() +
                    "' left by an earlier capture: " + code.message();
            return false;
        }
        // A file that vanished in the meantime makes remove return false without an error code;
        // that is no failure, and it is counted too.
        ++*counter;
    }
    return true;
}

bool WriteFileWhole(const fs::path& path, const uint8_t* data, size_t size, std::string& error) {
    // Being in the same folder as the target keeps the rename within one file system.
    const std::string temporary = path.string() + kTemporarySuffix;
    // Reads errno, so the cleanup before a call must put back the value of the step that failed.
    const auto fail = [&](const char* what) {
        error = std::string("cannot ") + what + " '" + path.string() + "': " + std::strerror(errno);
        return false;
    };
    // O_TRUNC empties a leftover of the same temporary name, so none of its old bytes can trail
    // the new ones.
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        return fail("write");
    }
    if (!WriteAllBytes(file, std::string_view(reinterpret_cast<const char*>(data), size))) {
        const int saved = errno;
        ::close(file);
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("write");
    }
    // A full disk or a quota can show up only at the close.
    if (::close(file) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("write");
    }
    // The rename takes the place of an existing file at `path` in one step, so until then a reader
    // still finds the old one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("write");
    }
    return true;
}
