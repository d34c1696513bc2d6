// The argument text of a stagehand method: comma-separated fields, decimal numbers read without
// the locale, and the plug-in's one report channel for arguments it cannot use.
//
// No GL here: this part is plain text in, plain data out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stagehand {

// The fields of `text` split at every comma. Empty text has no fields; "1,,2" has three, the
// middle one empty. The player has already removed every space.
std::vector<std::string_view> SplitFields(std::string_view text);

// `field` as a finite decimal number ("2", "-0.5", ".25", "+3", "1e3"); false for anything
// else, including an empty field, "inf", "nan", hexadecimal and trailing characters. Never
// depends on the locale.
bool ReadNumber(std::string_view field, double& value);

// Writes "quorin: stagehand: LINE" to standard error unless the same line was written before,
// so that a mistake in a layer that runs every frame is told once, not once a frame. Returns
// true when the line was written.
bool ReportOnce(const std::string& line);

// The shape of a method's argument text, for reading it and for naming it in a report.
struct TArgumentForm {
    const char* method; // "color"
    const char* form;   // "r,g,b[,a]"
    bool named;         // the first field is a name (a camera path), not a number
    int fewestNumbers;  // how many numbers follow the name, if any: either this many
    int mostNumbers;    // or this many, nothing between
    // The numbers may also come after one more, a number saying which one (light 2 of 8):
    // fewestNumbers + 1 and mostNumbers + 1 numbers are taken too.
    bool numbered = false;
};

// Reads `text` by `form`: the name (when the form has one) and the numbers. On any mistake -
// too few or too many fields, an empty name, a field that is not a number - reports one line
// naming the method and the text, and returns false with `numbers` unspecified.
bool ReadArguments(const TArgumentForm& form, const char* text, std::string& name,
                   std::vector<double>& numbers);

// Reports "METHOD "TEXT": PROBLEM" once; for mistakes found after reading, such as a zero axis.
void ReportArgument(const char* method, const char* text, const std::string& problem);

} // namespace stagehand
