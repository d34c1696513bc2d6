/*
 * Turns demo.toml text into a TProject, and a TProject back into demo.toml or demo.dmo text. On
 * reading, TTomlReader parses with toml++, refuses unknown keys and converts the values one
 * section at a time; the first error ends the read with a TIOError. On writing, TTomlWriter quotes
 * the texts and collects notes on what was changed or left out. The tempo travels as the first
 * line of the data stack: Read puts it there before the load lines, and WriteTomlProject looks for
 * it only there.
 */
#include "player/core/project_toml.h"

#include "player/core/text_file.h"

// Both settings must stand before the include to take effect. The formatters can be off because
// TTomlWriter builds the output text itself.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <set>

namespace {

// The tempo a `tempo` key gives, for times in beats and rows.
struct TTempo {
    double BeatsPerMinute = 0; // 0: no tempo
    int64_t RowsPerBeat = 8;
};

// Ticks in a second: a tick is 6.25 ms.
constexpr double kTicksPerSecond = 160.0;

int32_t LineOf(const toml::node& node) {
    return static_cast<int32_t>(node.source().begin.line);
}

int32_t LineOf(const toml::key& key) {
    return static_cast<int32_t>(key.source().begin.line);
}

// The shortest decimal text that reads back as `value` ("120", "128.5").
std::string ShortestText(double value) {
    // to_chars adds no closing null, so the string is built from the returned end. It also ignores
    // the locale, which keeps the decimal point a point. The shortest form of a double fits well
    // within 64 bytes.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Edit distance, for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
    // One row of the usual edit-distance table is enough: row[j] is the cost of turning the
    // letters of a read so far into the first j letters of b. Swapped letters count as two edits,
    // so "titel" is 2 away from "title".
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j - 1, which the loop has already overwritten
        // in row. It must be refreshed from above after each step, or the substitution cost would
        // be taken from the wrong row.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Holds only the name used in error messages, so its methods are const and hand their results on
// through return values or the TProject passed in. Read is the entry point; the others each
// convert one kind of node and call Fail when its type or value does not fit.
class TTomlReader {
public:
    explicit TTomlReader(std::string name) : name_(std::move(name)) {}

    // Never returns, so the callers may use a pointer right after the null check that led here. A
    // line of 0 or less means the place is unknown and is left out of the message.
    [[noreturn]] void Fail(int32_t line, const std::string& text) const {
        throw TIOError(kMalformedProject,
                       name_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + text);
    }

    // Every key of `table` must be one of `known`.
    void OnlyKnownKeys(const toml::table& table, std::initializer_list<const char*> known,
                       const std::string& where) const {
        for (auto&& [key, value] : table) {
            const std::string name(key.str());
            bool found = false;
            std::string nearest;
            size_t best = 3; // a suggestion differs by at most two letters
            for (const char* candidate : known) {
                if (name == candidate) {
                    found = true;
                    break;
                }
                const std::string full = candidate;
                // A name of three letters or more that begins a known key wins over any edit
                // distance, since no distance is below 0. "row" thus suggests "rows_per_beat",
                // though it is ten edits away. Where several keys share the beginning, the last
                // one listed is suggested.
                if (name.size() >= 3 && full.compare(0, name.size(), name) == 0) {
                    best = 0; // the start of a key
                    nearest = full;
                }
                const size_t distance = Distance(name, candidate);
                if (distance < best) {
                    best = distance;
                    nearest = candidate;
                }
            }
            // The search for a suggestion runs before it is certain that the key is unknown, so
            // nearest may be filled for a good key too; it counts only here. With nothing near
            // enough, the message lists all the keys instead.
            if (!found) {
                std::string known_list;
                for (const char* candidate : known) {
                    known_list += (known_list.empty() ? "" : ", ") + std::string(candidate);
                }
                Fail(LineOf(key), "unknown key '" + name + "'" + where +
                                      (nearest.empty() ? "; the keys are " + known_list
                                                       : "; did you mean '" + nearest + "'?"));
            }
        }
    }

    std::string Text(const toml::node& node, const std::string& what) const {
        const auto* text = node.as_string();
        if (text == nullptr) {
            Fail(LineOf(node), what + " must be a text in quotes");
        }
        return text->get();
    }

    // A text that becomes one line of the project: no line break, no end-of-file byte.
    std::string LineText(const toml::node& node, const std::string& what) const {
        std::string text = Text(node, what);
        // The check sees the text after TOML has resolved its escapes. "a\nb" in double quotes
        // holds a real line break and is refused, while 'a\nb' in single quotes holds a backslash
        // and an n and passes.
        if (text.find_first_of("\r\n\x1a") != std::string::npos) {
            Fail(LineOf(node), what + " holds a line break: each command is a text of its own");
        }
        return text;
    }

    std::vector<TProjectLine> Lines(const toml::node& node, const std::string& what) const {
        const auto* array = node.as_array();
        if (array == nullptr) {
            Fail(LineOf(node), what + " must be a list of texts: [\"...\", \"...\"]");
        }
        std::vector<TProjectLine> lines;
        for (const toml::node& element : *array) {
            // Each entry keeps its own line number, so a later message can point at the command
            // itself and not at the start of the list.
            lines.push_back({LineText(element, "each entry of " + what), LineOf(element)});
        }
        return lines;
    }

    // A time of the timeline in ticks.
    int32_t Time(const toml::node& node, const TTempo& tempo, const std::string& what) const {
        // A bare number counts as seconds; a text carries its own unit. Either way the amount
        // becomes ticks as a double, and only then is it tested for range and for the grid. For
        // example 1.5 gives 1.5 * 160 = 240 ticks, and "250 ms" gives 40.
        double amount = 0;
        std::string unit = "s";
        if (const auto* integer = node.as_integer()) {
            amount = static_cast<double>(integer->get());
        } else if (const auto* real = node.as_floating_point()) {
            amount = real->get();
        } else if (const auto* text = node.as_string()) {
            const std::string& written = text->get();
            const char* begin = written.c_str();
            char* end = nullptr;
            amount = std::strtod(begin, &end);
            // strtod also takes leading blanks and words such as "inf" and "nan"; the test of the
            // first character refuses those. "-inf" gets past it, as does a number too large for a
            // double, and the isfinite test below stops them.
            const bool number =
                end != begin && (written[0] == '-' || written[0] == '+' || written[0] == '.' ||
                                 (written[0] >= '0' && written[0] <= '9'));
            std::string rest(end != nullptr ? end : "");
            rest.erase(0, rest.find_first_not_of(' '));
            if (!number || !std::isfinite(amount)) {
                Fail(LineOf(node), what + " \"" + written +
                                       "\" is no time: write seconds (1.5), or a text such as "
                                       "\"1.5 s\", \"250 ms\", \"8 beats\", \"64 rows\"");
            }
            // Blanks between number and unit are optional, so "8beats" equals "8 beats". A text
            // must name its unit: "1.5" in quotes leaves an empty unit, which is refused further
            // down as unknown.
            unit = rest;
        } else {
            Fail(LineOf(node), what + " must be a time: seconds (1.5) or a text (\"8 beats\")");
        }
        double ticks = 0;
        if (unit == "s" || unit == "sec" || unit == "seconds" || unit == "second") {
            ticks = amount * kTicksPerSecond;
        } else if (unit == "ms") {
            ticks = amount * kTicksPerSecond / 1000.0;
        } else if (unit == "ticks" || unit == "tick") {
            ticks = amount;
        } else if (unit == "beats" || unit == "beat" || unit == "rows" || unit == "row") {
            // Without a tempo key BeatsPerMinute is still 0, and the division below would have no
            // meaning.
            if (tempo.BeatsPerMinute <= 0) {
                Fail(LineOf(node), what + " is in " + unit +
                                       ", which need a tempo: add tempo = { bpm = 120, "
                                       "rows_per_beat = 8 } at the top");
            }
            const bool rows = unit[0] == 'r';
            // Rows are first turned into beats. With bpm 120 and 8 rows a beat, "64 rows" is 8
            // beats, then 8 * 60 / 120 = 4 seconds, then 640 ticks.
            const double beats = rows ? amount / static_cast<double>(tempo.RowsPerBeat) : amount;
            ticks = beats * 60.0 / tempo.BeatsPerMinute * kTicksPerSecond;
        } else {
            Fail(LineOf(node), what + ": unknown unit '" + unit +
                                   "'; the units are s, ms, beats, rows and ticks");
        }
        const double whole = std::nearbyint(ticks);
        // The comparison is written as a negated "inside" so that a NaN, which TOML allows as a
        // number, fails it too. It must come before the casts to int32_t, which are undefined for
        // values out of range.
        if (!(whole >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
              whole <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
            Fail(LineOf(node), what + " lies beyond the timeline's end (about 155 days)");
        }
        // Rounding noise from the arithmetic is forgiven: a millionth of a tick, or a millionth of
        // the value once it exceeds one tick. A real miss is refused rather than rounded. One beat
        // at 125 bpm is 76.8 ticks, so the message offers ticks 76 and 77, as 0.475 s and 0.48125
        // s.
        if (std::fabs(ticks - whole) > 1e-6 * std::max(1.0, std::fabs(ticks))) {
            const double below = std::floor(ticks);
            Fail(LineOf(node),
                 what + " is not on the timeline's grid of 6.25 ms; the nearest times are " +
                     TicksAsSeconds(static_cast<int32_t>(below)) + " s and " +
                     TicksAsSeconds(static_cast<int32_t>(below + 1)) + " s");
        }
        return static_cast<int32_t>(whole);
    }

    // Has two results: the returned TTempo serves Time for beats and rows, and a Tempo line is
    // added to the project's data stack. Read must call it before it adds the load lines, so that
    // this line comes first.
    TTempo Tempo(const toml::node& node, TProject& project) const {
        const auto* table = node.as_table();
        if (table == nullptr) {
            Fail(LineOf(node), "tempo must be a table: tempo = { bpm = 120, rows_per_beat = 8 }");
        }
        OnlyKnownKeys(*table, {"bpm", "rows_per_beat"}, " in tempo");
        TTempo tempo;
        const toml::node* bpm = table->get("bpm");
        if (bpm == nullptr) {
            Fail(LineOf(node), "tempo needs its bpm: tempo = { bpm = 120, rows_per_beat = 8 }");
        }
        if (const auto* integer = bpm->as_integer()) {
            tempo.BeatsPerMinute = static_cast<double>(integer->get());
        } else if (const auto* real = bpm->as_floating_point()) {
            tempo.BeatsPerMinute = real->get();
        }
        // A bpm of another type, such as a text, has left the value at 0 and fails here as well.
        // The negated form also catches a NaN.
        if (!(tempo.BeatsPerMinute > 0 && tempo.BeatsPerMinute <= 100000)) {
            Fail(LineOf(*bpm), "tempo's bpm must be a number of beats a minute above 0");
        }
        if (const toml::node* rows = table->get("rows_per_beat")) {
            const auto* integer = rows->as_integer();
            if (integer == nullptr || integer->get() < 1 || integer->get() > 1000000) {
                Fail(LineOf(*rows), "tempo's rows_per_beat must be a whole number above 0");
            }
            tempo.RowsPerBeat = integer->get();
        }
        // The number is written afresh, not copied: bpm = 128.50 without rows_per_beat gives
        // "Tempo 128.5,8". TempoOf accepts only this spelling when the project is written back.
        project.DataStack.push_back({"Tempo " + ShortestText(tempo.BeatsPerMinute) + "," +
                                         std::to_string(tempo.RowsPerBeat),
                                     LineOf(node)});
        return tempo;
    }

    void Instances(const toml::node& node, TProject& project) const {
        const auto* table = node.as_table();
        if (table == nullptr) {
            Fail(LineOf(node), "instances must be a table: [instances] with name = \"plug-in\"");
        }
        for (auto&& [key, value] : *table) {
            TProjectInstance instance;
            instance.Name = std::string(key.str());
            instance.Line = LineOf(key);
            // The name goes into the message text, so it must be set before this call. Key and
            // value each keep their line, because WriteDmoProject checks them separately.
            instance.Plugin = LineText(value, "the plug-in of instance '" + instance.Name + "'");
            instance.PluginLine = LineOf(value);
            project.Instances.push_back(std::move(instance));
        }
        // A table keeps no order: the instances are made in the order they are written.
        std::stable_sort(
            project.Instances.begin(), project.Instances.end(),
            [](const TProjectInstance& a, const TProjectInstance& b) { return a.Line < b.Line; });
    }

    // index counts from 0 and serves only the message for a layer without a name, which counts
    // from 1. The tempo must be final by now, as blocks may be given in beats or rows.
    TProjectLayer Layer(const toml::node& node, const TTempo& tempo, size_t index) const {
        const auto* table = node.as_table();
        if (table == nullptr) {
            Fail(LineOf(node), "each layer is a table: [[layer]] with name, lines and blocks");
        }
        OnlyKnownKeys(*table, {"name", "lines", "blocks", "block_info"}, " in a [[layer]]");
        TProjectLayer layer;
        const toml::node* name = table->get("name");
        if (name == nullptr) {
            Fail(LineOf(node), "layer " + std::to_string(index + 1) + " has no name = \"...\"");
        }
        layer.Name = LineText(*name, "a layer's name");
        layer.Line = LineOf(*name);
        // Built once the name is known, so that every later message about this layer can say which
        // one it means.
        const std::string whose = " of layer '" + layer.Name + "'";
        if (const toml::node* lines = table->get("lines")) {
            layer.Content = Lines(*lines, "lines" + whose);
        }
        if (const toml::node* info = table->get("block_info")) {
            layer.BlockContent = Lines(*info, "block_info" + whose);
        }
        if (const toml::node* blocks = table->get("blocks")) {
            const auto* list = blocks->as_array();
            if (list == nullptr) {
                Fail(LineOf(*blocks), "blocks" + whose + " must be a list of [start, end] pairs");
            }
            for (const toml::node& element : *list) {
                const auto* pair = element.as_array();
                // The size test guards the two get calls below, which are dereferenced without a
                // check of their own.
                if (pair == nullptr || pair->size() != 2) {
                    Fail(LineOf(element),
                         "each block" + whose + " is a pair [start, end], in seconds or a time");
                }
                TProjectBlock block;
                // Start and end are converted apart, so a pair may mix forms: [1.5, "8 beats"] is
                // accepted when there is a tempo.
                block.StartPos = Time(*pair->get(0), tempo, "a block's start" + whose);
                block.EndPos = Time(*pair->get(1), tempo, "a block's end" + whose);
                block.Line = LineOf(element);
                layer.Blocks.push_back(block);
            }
        }
        return layer;
    }

    TProject Read(const std::string& text) const {
        toml::table root;
        try {
            root = toml::parse(std::string_view(text), std::string_view(name_));
        } catch (const toml::parse_error& error) {
            std::string description(error.description());
            // The hint depends on the wording of the toml++ message. Should that wording differ,
            // the error is still reported, only without the addition.
            if (description.find("cannot redefine existing") != std::string::npos) {
                description += " (a key, an instance or a table named twice)";
            }
            Fail(static_cast<int32_t>(error.source().begin.line), description);
        }
        OnlyKnownKeys(root,
                      {"title", "plugins", "tempo", "load", "instances", "layer", "header_flag",
                       "header_text1", "header_text3"},
                      "");
        TProject project;
        project.File = name_;
        // The flag is true unless the file says otherwise. WriteTomlProject relies on this and
        // writes header_flag only when it is false.
        project.HeaderFlag = true;
        if (const toml::node* flag = root.get("header_flag")) {
            const auto* value = flag->as_boolean();
            if (value == nullptr) {
                Fail(LineOf(*flag), "header_flag must be true or false");
            }
            project.HeaderFlag = value->get();
        }
        // An absent key leaves the field as TProject set it up; a key of the wrong type is an
        // error.
        const auto readText = [&](const char* key, std::string& into) {
            if (const toml::node* node = root.get(key)) {
                into = LineText(*node, key);
            }
        };
        readText("title", project.Title);
        readText("plugins", project.PluginPath);
        readText("header_text1", project.HeaderText1);
        readText("header_text3", project.HeaderText3);
        TTempo tempo;
        // This step must precede both the load lines and the layers: it puts the Tempo line at the
        // head of the data stack, and it supplies the tempo for block times.
        if (const toml::node* node = root.get("tempo")) {
            tempo = Tempo(*node, project);
        }
        if (const toml::node* load = root.get("load")) {
            for (TProjectLine& line : Lines(*load, "load")) {
                project.DataStack.push_back(std::move(line));
            }
        }
        if (const toml::node* instances = root.get("instances")) {
            Instances(*instances, project);
        }
        if (const toml::node* layers = root.get("layer")) {
            // A single [layer] table is not an array and is refused; [[layer]] gives an array even
            // when there is just one.
            const auto* list = layers->as_array();
            if (list == nullptr) {
                Fail(LineOf(*layers), "layers are written [[layer]], one table each");
            }
            std::set<std::string> named;
            for (size_t i = 0; i < list->size(); ++i) {
                TProjectLayer layer = Layer(*list->get(i), tempo, i);
                // A repeated name is only a warning and the layer is still added. The name is read
                // here, before the move below empties it.
                if (!named.insert(layer.Name).second) {
                    project.Warnings.push_back(
                        {layer.Line, "a second layer named '" + layer.Name +
                                         "': Call and DoStack find the first one only"});
                }
                project.Layers.push_back(std::move(layer));
            }
        }
        return project;
    }

private:
    std::string name_;
};

// Looks at the lead bytes and at the number of following bytes of the form 10xxxxxx. Bytes 0x80 to
// 0xC1 and those above 0xF4 cannot begin a character and are refused. An empty text passes.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // i + extra is the index of the character's last byte, so the loop below stays inside the
        // text. A lone 0xC3 at the end has extra 1 and fails here.
        if (i + extra >= text.size() && extra > 0) {
            return false; // cut short
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // A Latin-1 byte has the same number as its Unicode character, so two bytes hold it:
            // 0xE9 becomes 0xC3 0xA9. The conversion cannot fail, which makes it a fallback for
            // any byte sequence.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class TTomlWriter {
public:
    explicit TTomlWriter(std::vector<std::string>* said, std::string file)
        : said_(said), file_(std::move(file)) {}

    // A TOML string: a literal one ('...') when the text allows, which keeps backslashes as they
    // are; otherwise a basic one with escapes.
    std::string Quoted(const std::string& raw, int32_t line) {
        // Works on a copy, as the text may have to be converted before the choice of quotes. The
        // steps below can then treat it as UTF-8 and pass bytes from 0x80 upward through
        // unchanged.
        std::string text = raw;
        if (!IsValidUtf8(text)) {
            text = Latin1ToUtf8(text);
            Say(line, "a text that is not UTF-8 was read as Latin-1");
        }
        // A literal string has no escapes, so a single quote would end it early and control
        // characters other than a tab are not allowed in it.
        bool literal = text.find('\'') == std::string::npos;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                literal = false;
            }
        }
        if (literal && text.find('\\') != std::string::npos) {
            return "'" + text + "'";
        }
        std::string out = "\"";
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (ch == '"' || ch == '\\') {
                out += '\\';
                out += ch;
            } else if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", c);
                out += escape;
            } else {
                out += ch;
            }
        }
        return out + "\"";
    }

    std::string Key(const std::string& name, int32_t line) {
        // TOML allows only these characters in a key without quotes. A name such as "a.b" must be
        // quoted, or the dot would be read as a table within a table; an empty name needs quotes
        // as well.
        const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
        });
        return bare ? name : Quoted(name, line);
    }

    std::string List(const std::vector<TProjectLine>& lines) {
        // One entry stays on the key's line; several get a line each, and TOML allows the comma
        // after the last. WriteTomlProject leaves out empty lists before it comes here.
        if (lines.size() == 1) {
            return "[" + Quoted(lines[0].Text, lines[0].Line) + "]";
        }
        std::string out = "[\n";
        for (const TProjectLine& line : lines) {
            out += "    " + Quoted(line.Text, line.Line) + ",\n";
        }
        return out + "]";
    }

    void Say(int32_t line, const std::string& text) {
        // A null list means the caller wants no notes; the written text is the same either way.
        if (said_ != nullptr) {
            said_->push_back(file_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + text);
        }
    }

private:
    std::vector<std::string>* said_;
    std::string file_;
};

// The tempo of a data-stack line that the `tempo` key gives back exactly, or none.
std::optional<std::pair<std::string, std::string>> TempoOf(const std::string& line) {
    const std::string prefix = "Tempo ";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string rest = line.substr(prefix.size());
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const std::string bpm = rest.substr(0, comma);
    const std::string rows = rest.substr(comma + 1);
    char* end = nullptr;
    const double beats = std::strtod(bpm.c_str(), &end);
    // The tests run from left to right, so rows[0] is read only after rows is known not to be
    // empty. *end must be the closing null, which refuses a number with text behind it. The space
    // in "Tempo 120, 8" fails the digit test.
    if (bpm.empty() || *end != '\0' || !(beats > 0 && beats <= 100000) || rows.empty() ||
        rows.size() > 7 || rows[0] == '0' ||
        !std::all_of(rows.begin(), rows.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // The key would give back the shortest spelling, which would change a line such as "Tempo
    // 120.0,8" to "Tempo 120,8". Such a line stays in load, where it is kept letter for letter.
    if (bpm != ShortestText(beats)) {
        return std::nullopt; // written another way: kept as a start-up line
    }
    return std::make_pair(bpm, rows);
}

// LineText already refuses these characters in a project read from demo.toml. This check covers
// every TProject, whatever filled it.
void CheckOneLine(const std::string& text, int32_t line, const std::string& file) {
    if (text.find_first_of("\r\n\x1a") != std::string::npos) {
        throw TIOError(kMalformedProject,
                       file + (line > 0 ? ":" + std::to_string(line) : "") +
                           ": a text with a line break cannot stand on one line of demo.dmo");
    }
}

} // namespace

bool IsTomlProjectName(const std::string& fileName) {
    const std::string ending = ".toml";
    // The length test comes first because the subtraction is unsigned and would wrap round for a
    // short name. Case matters: "DEMO.TOML" does not count as a TOML name, and ReadAnyProject
    // hands it to ReadProject.
    return fileName.size() >= ending.size() &&
           fileName.compare(fileName.size() - ending.size(), ending.size(), ending) == 0;
}

TProject ParseTomlProject(const std::string& text, const std::string& name) {
    return TTomlReader(name).Read(text);
}

TProject ReadTomlProject(const std::string& fileName) {
    std::unique_ptr<TTextFile> file = TTextFile::Open(fileName);
    std::string text;
    // The whole file is gathered first, as the parser takes one complete text. The file name is
    // then passed on as the name that error messages show.
    while (!file->AtEnd()) {
        text += static_cast<char>(file->Get());
    }
    return ParseTomlProject(text, fileName);
}

TProject ReadAnyProject(const std::string& fileName) {
    // The ending of the name alone decides; the content is not looked at.
    return IsTomlProjectName(fileName) ? ReadTomlProject(fileName) : ReadProject(fileName);
}

std::string ProjectFileInFolder() {
    struct stat st {};
    // Looks in the current folder. The kProjectFileName file wins when both are there, and its
    // name is also returned when neither is, so a result does not prove that the file exists.
    if (::stat(kProjectFileName, &st) != 0 && ::stat(kTomlProjectFileName, &st) == 0) {
        return kTomlProjectFileName;
    }
    return kProjectFileName;
}

std::string TicksAsSeconds(int32_t ticks) {
    // A tick is 0.00625 s: five decimals are always exact.
    const int64_t scaled = static_cast<int64_t>(ticks) * 625; // in 1e-5 s
    const int64_t magnitude = scaled < 0 ? -scaled : scaled;
    std::string text = std::to_string(magnitude / 100000);
    std::string fraction = std::to_string(magnitude % 100000);
    // The zeros lost from the front must come back: 1 tick leaves "625", which means 0.00625 and
    // not 0.625. Zeros at the end carry nothing and go, so 160 ticks become plain "1".
    fraction.insert(0, 5 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        text += "." + fraction;
    }
    // The sign is taken from scaled, because the whole part alone loses it for times between -1
    // and 0 seconds: -1 tick is "-0.00625".
    return (scaled < 0 ? "-" : "") + text;
}

// The order of the output matters to TOML: a key written after [instances] or [[layer]] would
// belong to that table, so the keys of the top level all come first. Fields that are empty, or
// equal to what the reader assumes, are left out, except title and plugins.
std::string WriteTomlProject(const TProject& project, std::vector<std::string>* said) {
    TTomlWriter out(said, project.File);
    std::string text = "# The demo's project. Times are in seconds; lines run as the player's "
                       "commands.\n";
    text += "title = " + out.Quoted(project.Title, 0) + "\n";
    text += "plugins = " + out.Quoted(project.PluginPath, 0) + "\n";
    if (!project.HeaderFlag) {
        text += "header_flag = false\n";
    }
    if (!project.HeaderText1.empty()) {
        text += "header_text1 = " + out.Quoted(project.HeaderText1, 0) + "\n";
    }
    if (!project.HeaderText3.empty()) {
        text += "header_text3 = " + out.Quoted(project.HeaderText3, 0) + "\n";
    }
    // A copy, because the Tempo line is taken out of it once it has become the tempo key. Left in
    // load as well, it would stand twice in the data stack after the next read.
    std::vector<TProjectLine> load = project.DataStack;
    if (!load.empty()) {
        // Only the first line qualifies, since the reader puts the key's line at the head. A Tempo
        // line further down stays a command at its place among the others.
        if (const auto tempo = TempoOf(load[0].Text)) {
            text +=
                "tempo = { bpm = " + tempo->first + ", rows_per_beat = " + tempo->second + " }\n";
            load.erase(load.begin());
        }
    }
    if (!load.empty()) {
        text += "# The start-up commands, run at the end of the load.\n";
        text += "load = " + out.List(load) + "\n";
    }
    if (!project.Instances.empty()) {
        text += "\n[instances]\n";
        std::set<std::string> taken;
        for (const TProjectInstance& instance : project.Instances) {
            // TOML refuses a file that names a key twice, so only the first record of a name is
            // written. The others are reported through Say.
            if (!taken.insert(instance.Name).second) {
                out.Say(instance.Line, "instance '" + instance.Name +
                                           "' is declared again; that record makes no instance "
                                           "and is left out");
                continue;
            }
            text += out.Key(instance.Name, instance.Line) + " = " +
                    out.Quoted(instance.Plugin, instance.PluginLine) + "\n";
        }
    }
    for (const TProjectLayer& layer : project.Layers) {
        text += "\n[[layer]]\nname = " + out.Quoted(layer.Name, layer.Line) + "\n";
        if (!layer.Content.empty()) {
            text += "lines = " + out.List(layer.Content) + "\n";
        }
        if (!layer.Blocks.empty()) {
            text += "blocks = [";
            for (size_t b = 0; b < layer.Blocks.size(); ++b) {
                // Times go out as plain seconds, so block times read back without a tempo even if
                // they were once given in beats. A block from 0 to 640 ticks is written [0, 4].
                text += (b == 0 ? "[" : ", [") + TicksAsSeconds(layer.Blocks[b].StartPos) + ", " +
                        TicksAsSeconds(layer.Blocks[b].EndPos) + "]";
            }
            text += "]\n";
        }
        if (!layer.BlockContent.empty()) {
            text += "block_info = " + out.List(layer.BlockContent) + "\n";
        }
    }
    if (project.FirstUnreadLine > 0) {
        out.Say(project.FirstUnreadLine,
                std::to_string(project.UnreadLines) +
                    " line(s) after the instance section, never read, are left out");
    }
    return text;
}

// Builds the text line by line in a fixed order, where each list is announced by its count
// beforehand. A text that cannot stand on one line throws, and the caller then gets no partial
// result.
std::string WriteDmoProject(const TProject& project) {
    const std::string& file = project.File;
    std::string text = "version2\n";
    // Takes the project's texts, each with its source line. The header fields pass 0, as no line
    // is known for them.
    const auto line = [&text, &file](const std::string& value, int32_t at) {
        CheckOneLine(value, at, file);
        text += value + "\n";
    };
    text += project.HeaderFlag ? "1\n" : "0\n";
    // The count is the index of the last entry, so an empty data stack gives -1. Signed arithmetic
    // is needed for that, as size() is unsigned.
    text += std::to_string(static_cast<int64_t>(project.DataStack.size()) - 1) + "\n0\n";
    for (const TProjectLine& entry : project.DataStack) {
        line(entry.Text, entry.Line);
    }
    text += "\n";
    line(project.HeaderText1, 0);
    line(project.PluginPath, 0);
    line(project.HeaderText3, 0);
    line(project.Title, 0);
    text += std::to_string(static_cast<int64_t>(project.Layers.size()) - 1) + "\n";
    for (const TProjectLayer& layer : project.Layers) {
        line(layer.Name, layer.Line);
        // For a layer with two lines, one block and no block info this writes 1, 0 and -1. The
        // lists below follow in the order of these counts.
        text += std::to_string(static_cast<int64_t>(layer.Content.size()) - 1) + "\n";
        text += std::to_string(static_cast<int64_t>(layer.Blocks.size()) - 1) + "\n";
        text += std::to_string(static_cast<int64_t>(layer.BlockContent.size()) - 1) + "\n";
        for (const TProjectLine& entry : layer.Content) {
            line(entry.Text, entry.Line);
        }
        for (const TProjectBlock& block : layer.Blocks) {
            // Unlike demo.toml, this format takes the raw ticks, so nothing is converted. The
            // block's count covers pairs, not lines.
            text += std::to_string(block.StartPos) + "\n" + std::to_string(block.EndPos) + "\n";
        }
        for (const TProjectLine& entry : layer.BlockContent) {
            line(entry.Text, entry.Line);
        }
    }
    // The instances close the file. Every record is written, even one with a repeated name, as
    // nothing here needs names to be unique.
    text += std::to_string(static_cast<int64_t>(project.Instances.size()) - 1) + "\n";
    for (const TProjectInstance& instance : project.Instances) {
        line(instance.Name, instance.Line);
        line(instance.Plugin, instance.PluginLine);
    }
    return text;
}
