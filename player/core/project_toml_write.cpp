// A TProject written as demo.toml: texts quoted as TOML wants them, times in seconds, and what
// the form cannot hold said to the caller.
#include "player/core/project_toml.h"

#include "player/core/project_tempo_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// The lead byte says how many continuation bytes must follow: none below 0x80, then one, two or
// three. 0x80 to 0xC1 and 0xF5 upwards cannot start a character, so a lone Latin-1 accent usually
// ends here as false. Empty text is valid.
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
        // The test on extra lets a plain last byte through; a lead byte whose followers would lie
        // past the end fails before the loop below reads them.
        if (i + extra >= text.size() && extra > 0) {
            return false; // cut short
        }
        for (size_t k = 1; k <= extra; ++k) {
            // A continuation byte has the bits 10xxxxxx, so shifting away the low six leaves 2.
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// Latin-1 byte values are the code points themselves, so each byte from 0x80 up becomes two: 0xE9
// gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Makes the TOML pieces that can raise a remark, so it carries the place remarks go to and the
// file name put before them. The vector stays the caller's and must outlive the writer; with null
// the remarks are dropped.
class TTomlWriter {
public:
    explicit TTomlWriter(std::vector<std::string>* said, std::string file)
        : said_(said), file_(std::move(file)) {}

    // A TOML string: a literal one ('...') when the text allows, which keeps backslashes as they
    // are; otherwise a basic one with escapes.
    std::string Quoted(const std::string& raw, int32_t line) {
        std::string text = raw;
        if (!IsValidUtf8(text)) {
            text = Latin1ToUtf8(text);
            Say(line, "a text that is not UTF-8 was read as Latin-1");
        }
        // A literal string has no escapes, so an apostrophe would end it early and control
        // characters other than tab could not be written at all.
        bool literal = text.find('\'') == std::string::npos;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                literal = false;
            }
        }
        // Only a backslash makes the literal form worth using: data\ship.3ds becomes
        // 'data\ship.3ds', while plain text without one goes on to the double-quoted form.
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

    // A bare key may hold only these characters and may not be empty. Anything else is quoted; an
    // unquoted dot, as in cube.left, would make TOML read a nested table.
    std::string Key(const std::string& name, int32_t line) {
        const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
        });
        return bare ? name : Quoted(name, line);
    }

    // One line stays beside its key; several stand one to a row, each with a trailing comma, which
    // TOML arrays allow. Callers leave out the key for an empty list.
    std::string List(const std::vector<TProjectLine>& lines) {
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
        if (said_ != nullptr) {
            said_->push_back(file_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + text);
        }
    }

private:
    std::vector<std::string>* said_;
    std::string file_;
};

} // namespace

std::string TicksAsSeconds(int32_t ticks) {
    // A tick is 0.00625 s: five decimals are always exact.
    const int64_t scaled = static_cast<int64_t>(ticks) * 625; // in 1e-5 s
    // The sign is taken off first because dividing a small negative number gives a plain 0 and
    // would lose it: -1 tick is -625, split into 0 and 625, and ends as -0.00625.
    const int64_t magnitude = scaled < 0 ? -scaled : scaled;
    std::string text = std::to_string(magnitude / 100000);
    std::string fraction = std::to_string(magnitude % 100000);
    // The remainder has lost its leading zeros: 625 must become 00625 before it can stand after
    // the point. For 5120 ticks the remainder is 0, all five zeros are then stripped, and the text
    // is just 32.
    fraction.insert(0, 5 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        text += "." + fraction;
    }
    return (scaled < 0 ? "-" : "") + text;
}

// The order of the sections matters: in TOML a key belongs to the table opened last, so every
// top-level key has to be written before [instances] and the first [[layer]].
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
    // A copy, since the first command may move into the tempo key. Only that first one is tried; a
    // tempo command further down stays in the list at its place.
    std::vector<TProjectLine> load = project.DataStack;
    if (!load.empty()) {
        if (const auto tempo = TempoKeyOf(load[0].Text)) {
            text += "tempo = { bpm = " + tempo->Bpm + ", rows_per_beat = " + tempo->RowsPerBeat +
                    " }\n";
            load.erase(load.begin());
        }
    }
    // Asked again because the tempo may have been the only command, and then no load key is
    // written.
    if (!load.empty()) {
        text += "# The start-up commands, run at the end of the load.\n";
        text += "load = " + out.List(load) + "\n";
    }
    if (!project.Instances.empty()) {
        text += "\n[instances]\n";
        // TOML refuses the same key twice in one table, so the first record of a name is written
        // and later ones are only reported.
        std::set<std::string> taken;
        for (const TProjectInstance& instance : project.Instances) {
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
        // Each [[layer]] header adds one element to an array, so the timeline order is kept and
        // two layers may share a name.
        text += "\n[[layer]]\nname = " + out.Quoted(layer.Name, layer.Line) + "\n";
        if (!layer.Content.empty()) {
            text += "lines = " + out.List(layer.Content) + "\n";
        }
        if (!layer.Blocks.empty()) {
            text += "blocks = [";
            for (size_t b = 0; b < layer.Blocks.size(); ++b) {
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
