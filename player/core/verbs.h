// The verbs of command lines, in one table: the interpreter runs them and the check knows them
// (a first word that is a verb names no instance; one in the wrong case is told). Verbs are
// compared exactly, case included.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

enum class TVerb { None, SelectPlugin, Create, Exit, Call, SendBlockInfo, DoStack, Tempo };

struct RVerb {
    const char* Name;
    TVerb Verb;
};

inline constexpr RVerb kVerbTable[] = {
    {"SelectPlugin", TVerb::SelectPlugin}, {"Create", TVerb::Create},
    {"Exit", TVerb::Exit},                 {"Call", TVerb::Call},
    {"SendBlockInfo", TVerb::SendBlockInfo}, {"DoStack", TVerb::DoStack},
    {"Tempo", TVerb::Tempo},
};

// The verb `word` is, or TVerb::None for an instance name.
inline TVerb VerbOf(const std::string& word) {
    const auto found = std::find_if(std::begin(kVerbTable), std::end(kVerbTable),
                                    [&](const RVerb& verb) { return word == verb.Name; });
    return found != std::end(kVerbTable) ? found->Verb : TVerb::None;
}

inline bool IsVerb(const std::string& word) {
    return VerbOf(word) != TVerb::None;
}
