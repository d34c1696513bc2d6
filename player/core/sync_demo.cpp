/*
 * Fills a demo's sync tracks and tempo, puts track values into command texts and serves both to
 * plug-ins. Load reads the tempo from the start-up commands first, then the tracks from the
 * project file, or from one file per track when there is no project file. Substitute uses the
 * result to replace each $NAME, and Check and Summary describe it, so they belong after Load.
 * BindHost points the host services at one object at a time, remembered in a global pointer that
 * the destructor clears. The last good read of each file outlives the objects, so a reload that
 * meets a damaged file keeps its earlier content.
 */
#include "player/core/sync_demo.h"

#include "common/message.h"
#include "common/paths.h"
#include "player/core/audio_decode.h"
#include "player/core/audio_file.h"
#include "player/core/check_sites.h"
#include "player/core/demo.h"
#include "player/core/host_services.h"
#include "player/core/interpreter.h"
#include "player/core/sync_files.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace {

TDemoSync* g_hostTracks = nullptr; // the TDemoSync the host services answer from
// Counted up before use, so the first object gets 1 and no two objects of a run share a number,
// even when one is built at the address of another that is gone.
uint64_t g_serials = 0;

// The last read that worked in this run of each file, by its absolute path: a damaged file
// leaves these.
std::map<std::string, TSyncFile>& LastGoodFiles() {
    static std::map<std::string, TSyncFile> last;
    return last;
}

std::string AbsolutePath(const std::string& path) {
    // The overload with an error code does not throw; if the path cannot be made absolute, the
    // text as given serves as the key.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

// `read` if it worked, else the last good read of the same file (nullptr: none); tells the
// damage.
const TSyncFile* LastGood(const std::string& path, const TSyncFileRead& read,
                          const char* whatStays) {
    // The pointer returned leads into the map. Map entries do not move when others are added, so
    // it stays valid, but a later good read of the same file overwrites what it points to.
    auto& files = LastGoodFiles();
    const std::string key = AbsolutePath(path);
    if (read.File.Ok) {
        return &(files[key] = read.File);
    }
    const auto found = files.find(key);
    Diagnostic(read.File.Error +
               (found != files.end() ? std::string("; ") + whatStays + " of its last good read stay"
                                     : std::string("; nothing is read from it")));
    return found != files.end() ? &found->second : nullptr;
}

bool EditRun() {
    return HostState().RunKind == QUORIN_RUN_EDIT;
}

// The argument text of an instance call, where `$NAME`s stand; empty for a verb's line.
std::string ArgumentText(const std::string& line) {
    const TCommandParts parts = SplitCommand(line);
    return IsVerb(parts.FirstWord) ? std::string() : parts.Rest;
}

std::string TempoText(const TSyncTempo& tempo) {
    char bpm[32];
    std::snprintf(bpm, sizeof bpm, "%g", tempo.BeatsPerMinute);
    return std::string(bpm) + " BPM, " + std::to_string(tempo.RowsPerBeat) +
           (tempo.RowsPerBeat == 1 ? " row" : " rows") + " a beat";
}

} // namespace

// Decides where a $NAME ends. Dot, colon and minus belong to names, so $cam.x is one name and $a-1
// asks for a track called a-1, while a comma or a space ends the name.
bool IsTrackNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ':' || c == '-';
}

std::vector<std::string> TrackNamesIn(const std::string& text) {
    std::vector<std::string> names;
    // The end is at least one past the dollar sign, so the search always moves on. In $$fade the
    // first sign yields no name and the second yields fade. Repeated names are returned
    // repeatedly.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
        size_t end = at + 1;
        while (end < text.size() && IsTrackNameByte(text[end])) {
            ++end;
        }
        if (end > at + 1) {
            names.push_back(text.substr(at + 1, end - at - 1));
        }
        at = end;
    }
    return names;
}

// Gives the shortest text that reads back as the same float, with a point whatever the locale:
// 0.1f becomes 0.1. to_chars writes no closing zero, so the end pointer sets the length.
std::string FloatText(float value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// Writes to tempo only on success, so a caller's earlier value survives a malformed text.
bool ParseTempo(const std::string& text, TSyncTempo& tempo) {
    if (text == "module") {
        // The soundtrack's own tempo: one row of the tracks on each row of the module.
        TSyncTempo module;
        if (!ModuleStartTempo(HostPath(ChooseMusicFile()), module.BeatsPerMinute,
                              module.RowsPerBeat)) {
            return false;
        }
        tempo = module;
        return true;
    }
    const size_t comma = text.find(',');
    // Without a comma the whole text is the beats and the rows default to 8: 150 means the same as
    // 150,8.
    const std::string bpmText = text.substr(0, comma);
    const std::string rowsText = comma == std::string::npos ? "8" : text.substr(comma + 1);
    double bpm = 0;
    int64_t rows = 0;
    const auto [bpmEnd, bpmError] =
        std::from_chars(bpmText.data(), bpmText.data() + bpmText.size(), bpm);
    const auto [rowsEnd, rowsError] =
        std::from_chars(rowsText.data(), rowsText.data() + rowsText.size(), rows);
    // Both numbers must use up their text, so 150x fails. The negated comparison also refuses a
    // NaN, the upper bound an infinity, and the limit on rows makes the cast to 32 bits below
    // lossless.
    if (bpmError != std::errc() || bpmEnd != bpmText.data() + bpmText.size() ||
        rowsError != std::errc() || rowsEnd != rowsText.data() + rowsText.size() || !(bpm > 0) ||
        bpm > 1e6 || rows <= 0 || rows > 1000000) {
        return false;
    }
    tempo = {bpm, static_cast<int32_t>(rows)};
    return true;
}

TDemoSync::TDemoSync() : serial_(++g_serials) {}

TDemoSync::~TDemoSync() {
    // The host's functions hold a pointer to this object and must go with it, but if another
    // object has bound itself since, its functions are left in place.
    if (g_hostTracks == this) {
        g_hostTracks = nullptr;
        HostState().Tracks = {};
    }
}

void TDemoSync::Load(const TDemo& demo) {
    const std::vector<TSite> sites = Sites(demo);
    // The last well-formed Tempo among the start-up commands wins; a malformed one leaves the
    // earlier value standing.
    for (const TSite& site : sites) {
        const TCommandParts parts = SplitCommand(*site.Text);
        TSyncTempo tempo;
        if (site.Layer == -1 && VerbOf(parts.FirstWord) == TVerb::Tempo &&
            ParseTempo(parts.SecondWord + parts.Rest, tempo)) {
            Tracks.Tempo = tempo;
            TempoLine = site.Line;
        }
    }

    const TSyncFileRead project = ReadRocketFile(kSyncProjectFileName);
    // Depends on the file being there, not on its being readable: a damaged project file does not
    // switch the demo over to single track files.
    fromTrackFiles_ = !project.Found;
    if (project.Found) {
        if (const TSyncFile* file = LastGood(kSyncProjectFileName, project, "the tracks")) {
            Source = kSyncProjectFileName;
            for (const TSyncTrack& track : file->Tracks) {
                // Add makes or finds the handle for the name, and the whole track with its keys is
                // then copied over that entry.
                Tracks.Track(Tracks.Add(track.Name())) = track;
            }
            // A Tempo command outranks the tempo in the file, which is why the commands are gone
            // through first.
            tempoFromFile_ = file->HasTempo && TempoLine == 0;
            if (tempoFromFile_) {
                Tracks.Tempo = file->Tempo;
            }
        }
    }

    // In an edit run every $NAME in a command becomes a track, with or without a file, so Check
    // then finds no unknown names.
    const bool everyNameIsATrack = EditRun();
    for (const TSite& site : sites) {
        for (const std::string& name : TrackNamesIn(ArgumentText(*site.Text))) {
            int32_t handle = Tracks.Find(name);
            if (handle == -1 && fromTrackFiles_) {
                // This read only tells whether the file exists; ReadTrackFileFor reads it again
                // and falls back on the last good keys. A damaged file therefore still makes a
                // track, possibly one without keys.
                const TSyncFileRead file = ReadTrackFile(name);
                if (file.Found || everyNameIsATrack) {
                    handle = Tracks.Add(name);
                    ReadTrackFileFor(handle);
                }
            } else if (handle == -1 && everyNameIsATrack) {
                handle = Tracks.Add(name);
            }
            if (handle != -1) {
                MarkUsed(handle);
            }
        }
    }
}

void TDemoSync::ReadTrackFileFor(int32_t handle) {
    TSyncTrack& track = Tracks.Track(handle);
    const TSyncFileRead file = ReadTrackFile(track.Name());
    if (!file.Found) {
        return;
    }
    // A read that counts as good is expected to hold a track, since front() needs one. With
    // neither a good read now nor an earlier one, the keys stay as they are.
    if (const TSyncFile* good = LastGood(TrackFileName(track.Name()), file, "the keys")) {
        track.SetKeys(good->Tracks.front().Keys());
        Source = "sync_NAME.track files";
    }
}

// The flags answer by handle and the list keeps the order of first use; testing the flag first
// puts each handle in the list once.
void TDemoSync::MarkUsed(int32_t handle) {
    if (usedFlags_.size() <= static_cast<size_t>(handle)) {
        usedFlags_.resize(static_cast<size_t>(handle) + 1, 0);
    }
    if (!usedFlags_[static_cast<size_t>(handle)]) {
        usedFlags_[static_cast<size_t>(handle)] = 1;
        used_.push_back(handle);
    }
}

// The flags grow only as far as the highest handle marked, so a handle past their end is a track
// nobody has used.
bool TDemoSync::IsUsed(int32_t handle) const {
    return handle >= 0 && static_cast<size_t>(handle) < usedFlags_.size() &&
           usedFlags_[static_cast<size_t>(handle)] != 0;
}

// Unlike a $NAME in a command, an unknown name asked for by a plug-in makes a track at once, in
// any kind of run. Only an empty name, or one with a byte that could not stand after a dollar
// sign, gives -1. The file is read just when the track is added, so later calls are lookups.
int32_t TDemoSync::FindForPlugin(const std::string& name) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTrackNameByte)) {
        return -1;
    }
    int32_t handle = Tracks.Find(name);
    if (handle == -1) {
        handle = Tracks.Add(name);
        if (fromTrackFiles_) {
            ReadTrackFileFor(handle);
        }
    }
    MarkUsed(handle);
    return handle;
}

std::string TDemoSync::Substitute(const std::string& text, double timeMs) const {
    std::string out;
    out.reserve(text.size() + 16);
    size_t from = 0;
    // Everything before from is already in the output. With fade at 0.5, cubes draw2 $fade,1
    // becomes cubes draw2 0.5,1. Inserted values are not searched again.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', from)) {
        size_t end = at + 1;
        while (end < text.size() && IsTrackNameByte(text[end])) {
            ++end;
        }
        out.append(text, from, at - from);
        // A lone dollar sign and an unknown name both give -1 and are copied as written, sign
        // included.
        const int32_t handle = end > at + 1 ? Tracks.Find(text.substr(at + 1, end - at - 1)) : -1;
        if (handle != -1) {
            out += FloatText(static_cast<float>(Tracks.ValueAt(handle, timeMs)));
        } else {
            out.append(text, at, end - at);
        }
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::vector<TDemoWarning> TDemoSync::Check(const TDemo& demo) const {
    std::vector<TDemoWarning> warnings;
    int32_t tempoSeen = 0;
    std::set<std::string> toldNames;
    for (const TSite& site : Sites(demo)) {
        const TCommandParts parts = SplitCommand(*site.Text);
        if (VerbOf(parts.FirstWord) == TVerb::Tempo) {
            TSyncTempo tempo;
            if (site.Layer != -1) {
                warnings.push_back({site.Line, "Tempo in a layer changes nothing: the tempo is "
                                               "read from the start-up commands"});
            } else if (!ParseTempo(parts.SecondWord + parts.Rest, tempo)) {
                warnings.push_back(
                    {site.Line, "\"" + *site.Text +
                                    "\" is no tempo: write Tempo BPM,ROWS (say Tempo 150,8: "
                                    "beats a minute above 0, whole rows a beat above 0), or "
                                    "Tempo module with a tracker module as the music"});
            } else if (tempoSeen != 0) {
                warnings.push_back({site.Line, "a second Tempo line: it replaces the one of line " +
                                                   std::to_string(tempoSeen)});
            }
            if (site.Layer == -1 && ParseTempo(parts.SecondWord + parts.Rest, tempo)) {
                tempoSeen = site.Line;
            }
            continue;
        }
        for (const std::string& name : TrackNamesIn(ArgumentText(*site.Text))) {
            // The key joins line and name, so a name used twice on one line is told once but told
            // again for another line.
            if (Tracks.Find(name) != -1 ||
                !toldNames.insert(std::to_string(site.Line) + " " + name).second) {
                continue;
            }
            const std::string from = !fromTrackFiles_
                                         ? std::string("sync.rocket has no such track")
                                         : "there is no sync.rocket and no " + TrackFileName(name);
            warnings.push_back({site.Line, "'$" + name + "' names no track (" + from +
                                               "): the text is passed on as written"});
        }
    }
    return warnings;
}

std::string TDemoSync::Summary() const {
    std::string line = "tempo " + TempoText(Tracks.Tempo) + " (" +
                       (TempoLine > 0    ? "Tempo, line " + std::to_string(TempoLine)
                        : tempoFromFile_ ? std::string("sync.rocket")
                                         : std::string("the default")) +
                       ")";
    if (Tracks.Count() == 0) {
        return line + "; no sync tracks";
    }
    line += "; " + std::to_string(Tracks.Count()) + (Tracks.Count() == 1 ? " track" : " tracks") +
            (Source.empty() ? std::string(" that no file gives") : " from " + Source) + ":";
    std::string unused;
    for (int32_t t = 0; t < Tracks.Count(); ++t) {
        const TSyncTrack& track = Tracks.Track(t);
        line += (t == 0 ? " " : ", ") + track.Name() + " (" + std::to_string(track.Keys().size()) +
                (track.Keys().size() == 1 ? " key)" : " keys)");
        // Plug-ins mark tracks as they ask for them, so a track that only a plug-in uses is listed
        // here until it has asked.
        if (!IsUsed(t)) {
            unused += (unused.empty() ? "" : ", ") + track.Name();
        }
    }
    if (!unused.empty()) {
        line += "; used by no line or plug-in: " + unused;
    }
    return line;
}

// The last object to call this answers the plug-ins. The functions capture this, so the object
// must stay at its address while bound.
void TDemoSync::BindHost() {
    if (g_hostTracks == this) {
        return;
    }
    g_hostTracks = this;
    TTrackProvider& host = HostState().Tracks;
    // Not a pure lookup: it may add a track and read its file while the demo runs.
    host.Find = [this](const std::string& name) { return FindForPlugin(name); };
    host.ValueAt = [this](int32_t track, double timeMs) { return Tracks.ValueAt(track, timeMs); };
    host.Tempo = [this](double& bpm, int32_t& rows) {
        bpm = Tracks.Tempo.BeatsPerMinute;
        rows = Tracks.Tempo.RowsPerBeat;
    };
    host.RowAt = [this](double timeMs) { return Tracks.Tempo.RowAt(timeMs); };
}
