// Fuzz target: the check of a plug-in library's ELF headers before the loader maps it
// (CheckElfImage), over truncated and damaged libraries. The input is the whole file. Beyond not
// crashing and reading nothing outside the input, the verdict must be consistent:
// - no ELF magic is NotElf, and only that is;
// - a refusal gives its reason, and the others give none;
// - more bytes at the end never make a whole library cut or damaged;
// - read from its first bytes with the rest of the file beyond them, a verdict is the same.
#include "player/core/elf_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const TElfVerdict verdict = CheckElfImage(file, size);
    const bool magic = size >= 4 && std::memcmp(data,
                                                "\x7f"
                                                "ELF",
                                                4) == 0;
    Check((verdict.Status == TElfStatus::NotElf) == !magic);
    const bool refused =
        verdict.Status == TElfStatus::Cut || verdict.Status == TElfStatus::Malformed;
    Check(refused == !verdict.Reason.empty());

    if (verdict.Status == TElfStatus::Whole) {
        std::vector<uint8_t> longer(data, data + size);
        longer.resize(size + 4096, 0);
        Check(CheckElfImage(longer, longer.size()).Status == TElfStatus::Whole);
        // A caller reading a large library hands over its first bytes only.
        Check(CheckElfImage({longer.data(), size}, longer.size()).Status == TElfStatus::Whole);
    }
    return 0;
}
