// Splitting of command lines. The only separator is the space character; tabs and everything
// else are ordinary characters.
#pragma once

#include <string>

struct TCommandParts {
    std::string FirstWord;  // a verb or an instance name
    std::string SecondWord; // a layer, instance or method name
    std::string Rest;       // the arguments, with every space removed
};

// First word: up to the first space (the whole line when there is none). Second word: after the
// first space up to the next one or the end. Rest: everything after the space that ends the
// second word, spaces dropped.
TCommandParts SplitCommand(const std::string& line);
