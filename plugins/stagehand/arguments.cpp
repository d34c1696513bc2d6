/*
 * Turns a method's argument text into a name and numbers, and tells of text it cannot use.
 * ReadArguments drives the work: SplitFields cuts the text, the name comes off the front, the
 * field count is checked, and then ReadNumber parses what is left. Its failures go through
 * ReportArgument to ReportOnce, which holds the one piece of lasting state, the set of lines
 * already written.
 */
#include "arguments.h"

#include "quorin_plugin.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace stagehand {

// The fields are views into `text`, so its characters must outlive them. The last field is pushed
// even when nothing follows the comma: "1," gives "1" and an empty field.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    if (text.empty()) {
        return fields;
    }
    size_t begin = 0;
    for (;;) {
        const size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) {
            fields.push_back(text.substr(begin));
            return fields;
        }
        fields.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
}

// `value` changes only on success.
bool ReadNumber(std::string_view field, double& value) {
    // from_chars takes no leading "+", which authors write now and then.
    if (field.size() > 1 && field[0] == '+' && field[1] != '-') {
        // "+-3" keeps its plus, so from_chars refuses it instead of reading -3; a lone "+" fails
        // the same way.
        field.remove_prefix(1);
    }
    const char* end = field.data() + field.size();
    double parsed = 0;
    const auto [stop, error] =
        std::from_chars(field.data(), end, parsed, std::chars_format::general);
    // from_chars succeeds on a valid prefix, so "1.5x" and "0x10" are caught by `stop` falling
    // short of `end`. It also accepts "inf" and "nan", which only the finite test turns away.
    if (error != std::errc{} || stop != end || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool ReportOnce(const std::string& line) {
    // Every line ever written; a demo has a fixed set of command lines, so this stays small.
    static std::unordered_set<std::string> written;
    // Lines are compared whole, so the same mistake with other argument text is a new line.
    if (!written.insert(line).second) {
        return false;
    }
    // Through the player, which names the demo line being run; on standard error without one.
    if (const QuorinHost* host = QuorinHostServices()) {
        host->report(line.c_str());
        return true;
    }
    std::fprintf(stderr, "quorin: stagehand: %s\n", line.c_str());
    std::fflush(stderr);
    return true;
}

void ReportArgument(const char* method, const char* text, const std::string& problem) {
    ReportOnce(std::string(method) + " \"" + text + "\": " + problem);
}

namespace {

// Words the counts that ReadArguments accepts. With 3 and 6 numbers the result is "3 or 6
// numbers", and for a numbered form "3, 4, 6 or 7 numbers".
std::string CountText(const TArgumentForm& form) {
    std::string count = std::to_string(form.fewestNumbers);
    if (form.numbered) {
        count += ", " + std::to_string(form.fewestNumbers + 1) + ", " +
                 std::to_string(form.mostNumbers) + " or " + std::to_string(form.mostNumbers + 1);
    } else if (form.mostNumbers != form.fewestNumbers) {
        count += " or " + std::to_string(form.mostNumbers);
    }
    const bool one = form.mostNumbers == 1;
    return form.named ? "a name and " + count + (one ? " number" : " numbers")
                      : count + (one ? " number" : " numbers");
}

} // namespace

bool ReadArguments(const TArgumentForm& form, const char* text, std::string& name,
                   std::vector<double>& numbers) {
    // Null text is read as empty, and `shown` gives the reports a C string in either case.
    const std::string_view all = text != nullptr ? text : "";
    const std::string shown(all);
    std::vector<std::string_view> fields = SplitFields(all);
    const auto expected = [&] {
        if (form.mostNumbers == 0 && !form.named) {
            return std::string("takes no arguments");
        }
        if (form.mostNumbers == 0) {
            return std::string("expects ") + form.form + " (a name)";
        }
        return std::string("expects ") + form.form + " (" + CountText(form) + ")";
    };

    name.clear();
    if (form.named) {
        if (fields.empty() || fields.front().empty()) {
            ReportArgument(form.method, shown.c_str(), "the name is missing; " + expected());
            return false;
        }
        name = std::string(fields.front());
        fields.erase(fields.begin());
    }
    const int count = static_cast<int>(fields.size());
    // The counts are alternatives, not a range: with 3 and 6, a numbered form takes 4 or 7 as
    // well, but never 5.
    const bool countFits =
        count == form.fewestNumbers || count == form.mostNumbers ||
        (form.numbered && (count == form.fewestNumbers + 1 || count == form.mostNumbers + 1));
    if (!countFits) {
        // "0 0 5" arrives as "005": a single field where several were wanted is most likely
        // numbers written with spaces or another separator.
        const bool oneForMany = count == 1 && form.fewestNumbers > 1;
        ReportArgument(form.method, shown.c_str(),
                       expected() + ", got " + std::to_string(count) +
                           (count == 1 ? " field" : " fields") +
                           (oneForMany ? " (separate the numbers with commas: the player "
                                         "removes spaces)"
                                       : ""));
        return false;
    }
    // Sized up front so that each field parses into its own slot. A bad field leaves the earlier
    // ones filled in.
    numbers.assign(fields.size(), 0.0);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!ReadNumber(fields[i], numbers[i])) {
            ReportArgument(form.method, shown.c_str(),
                           "\"" + std::string(fields[i]) + "\" is not a number; " + expected());
            return false;
        }
    }
    return true;
}

} // namespace stagehand
