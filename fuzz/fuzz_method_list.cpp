// Fuzz target: the method list of a plug-in (the file beside its library, NAME.inf), read from
// memory with ReadMethodNames, the reader TPlugin uses. Reading text lines from memory has no
// failure: a TIOError escaping here is a bug, which libFuzzer reports.
#include "player/core/plugin.h"
#include "player/core/text_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TTextFile> file = TTextFile::FromBytes(bytes);
    const std::vector<std::string> names = ReadMethodNames(*file);
    Check(file->AtEnd());
    size_t total = 0;
    for (const std::string& name : names) {
        Check(!name.empty() && name != " ");
        Check(name.find('\n') == std::string::npos && name.find('\r') == std::string::npos);
        total += name.size();
    }
    Check(total <= size);
    return 0;
}
