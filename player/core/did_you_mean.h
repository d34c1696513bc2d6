// The names an author most likely meant: the same but for case, or one letter changed, added,
// left out or swapped with its neighbour. For the hints of messages ("did you mean 'x'?").
#pragma once

#include <string>
#include <vector>

bool EqualNoCase(const std::string& a, const std::string& b);
// `text` with its ASCII capitals made small.
std::string LowerAscii(std::string text);
// One letter changed, added or left out, or two neighbours swapped.
bool OneEditApart(const std::string& a, const std::string& b);
// "; did you mean 'x'?" for the first candidate that differs from `name` only in case, else
// for the first one letter away; empty when there is none.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);
