/*
 * Decides from a library's first bytes and its total size whether the headers and every segment's
 * file contents lie inside the file. CheckElfImage picks a TElfLayout by the class byte and a byte
 * order for TElfReader, then checks the header, the program header table and each entry in turn.
 * The order matters: TElfReader does no range checks, so each step proves the bounds that the next
 * reads need. The first problem found ends the check and supplies the reason.
 */
#include "player/core/elf_check.h"

namespace {

// The fields CheckElfImage reads, at their places in the two classes.
struct TElfLayout {
    uint64_t headerBytes;
    uint64_t phoffAt, phoffBytes;
    uint64_t phentsizeAt, phnumAt;
    uint64_t entryBytes; // of one program header
    uint64_t typeAt, offsetAt, fileszAt, fieldBytes;
};

constexpr TElfLayout kElf32 = {52, 28, 4, 42, 44, 32, 0, 4, 16, 4};
// Wider fields are not the only difference: the 64-bit entry keeps its flags right after the type,
// so the offset field starts at 8, not 4.
constexpr TElfLayout kElf64 = {64, 32, 8, 54, 56, 56, 0, 8, 32, 8};

constexpr uint16_t kManyHeaders = 0xffff; // PN_XNUM: the count is kept in section header 0

// Unsigned numbers of 1 to 8 bytes from a span, in the file's byte order. Every read is at an
// offset the caller has checked to lie inside.
class TElfReader {
public:
    TElfReader(std::span<const uint8_t> bytes, bool bigEndian)
        : bytes_(bytes), bigEndian_(bigEndian) {}

    // Goes from the most significant byte to the least, whichever end of the field that is. The
    // little-endian bytes 34 12 are taken as 12, then 34, and give 0x1234; a big-endian file
    // stores 12 34 for the same value.
    uint64_t Read(uint64_t at, uint64_t width) const {
        uint64_t value = 0;
        for (uint64_t i = 0; i < width; ++i) {
            const uint64_t byte =
                bytes_[static_cast<size_t>(at + (bigEndian_ ? i : width - 1 - i))];
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::span<const uint8_t> bytes_;
    bool bigEndian_;
};

// Serves the messages only: segments of all types are checked alike, and an unlisted type is just
// called a segment.
std::string SegmentKind(uint64_t type) {
    switch (type) {
    case 1:
        return "loadable segment";
    case 2:
        return "dynamic section";
    case 3:
        return "interpreter name";
    case 4:
        return "note segment";
    case 7:
        return "thread-local data";
    default:
        return "segment";
    }
}

TElfVerdict Cut(std::string why) {
    return {TElfStatus::Cut, "cut short: " + std::move(why)};
}

TElfVerdict Malformed(std::string why) {
    return {TElfStatus::Malformed, "a damaged library: " + std::move(why)};
}

std::string Bytes(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

} // namespace

TElfVerdict CheckElfImage(std::span<const uint8_t> head, uint64_t fileSize) {
    if (head.size() < 4 || head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') {
        // The default verdict is NotElf; files shorter than the four magic bytes end here too.
        return {};
    }
    if (head.size() < 6) {
        return Cut("it ends inside its ELF header, after " + Bytes(fileSize));
    }
    if (head[4] != 1 && head[4] != 2) {
        return Malformed("its ELF class is " + std::to_string(head[4]) + " (1 or 2 are known)");
    }
    if (head[5] != 1 && head[5] != 2) {
        return Malformed("its ELF byte order is " + std::to_string(head[5]) +
                         " (1 or 2 are known)");
    }
    const TElfLayout& layout = head[4] == 1 ? kElf32 : kElf64;
    // The file size decides whether the header is complete, and the head's size whether the reads
    // below stay inside the span.
    if (fileSize < layout.headerBytes || head.size() < layout.headerBytes) {
        return Cut("its ELF header takes " + Bytes(layout.headerBytes) + ", the file has " +
                   Bytes(fileSize));
    }
    const TElfReader read(head, head[5] == 2);
    const uint64_t phoff = read.Read(layout.phoffAt, layout.phoffBytes);
    const uint64_t entryBytes = read.Read(layout.phentsizeAt, 2);
    const uint64_t count = read.Read(layout.phnumAt, 2);
    if (count == 0) {
        return Malformed("it has no program headers, so nothing to load");
    }
    if (count == kManyHeaders) {
        return Malformed("it keeps its program header count elsewhere (65535 headers or more)");
    }
    // The layout's field offsets hold only for entries of exactly this size.
    if (entryBytes != layout.entryBytes) {
        return Malformed("its program headers are " + Bytes(entryBytes) + " each where " +
                         Bytes(layout.entryBytes) + " are due");
    }
    // count * entryBytes is below 2^22: no overflow, nor in the sum once phoff is in the file.
    const uint64_t tableBytes = count * entryBytes;
    // Comparing with the space left after phoff avoids a sum that could wrap for a huge phoff.
    // With phoff 64 and ten entries of 56 bytes, a 600-byte file has 536 bytes left for 560, so it
    // is cut.
    if (phoff > fileSize || tableBytes > fileSize - phoff) {
        return Cut("its program headers take bytes " + std::to_string(phoff) + " to " +
                   std::to_string(phoff + tableBytes) + ", the file has " + Bytes(fileSize));
    }
    // The table lies in the file but not wholly in `head`; past this test the loop can read every
    // entry.
    if (phoff + tableBytes > head.size()) {
        return Malformed("its program headers start at byte " + std::to_string(phoff) +
                         ", beyond the first " + Bytes(head.size()) + " where they belong");
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = phoff + i * entryBytes;
        const uint64_t type = read.Read(at + layout.typeAt, 4);
        const uint64_t offset = read.Read(at + layout.offsetAt, layout.fieldBytes);
        const uint64_t filesz = read.Read(at + layout.fileszAt, layout.fieldBytes);
        if (filesz == 0) {
            continue; // nothing of it is in the file (the stack's flags, for one)
        }
        uint64_t end = 0;
        // Both fields can be 64 bits wide, and a wrapped sum would look like a small end that
        // fits.
        if (__builtin_add_overflow(offset, filesz, &end)) {
            return Malformed("program header " + std::to_string(i) + " (" + SegmentKind(type) +
                             ") places its bytes beyond any file size");
        }
        // `end` is one past the last byte, so a segment may end exactly at the file's end: offset
        // 4096 with 512 bytes needs a file of at least 4608.
        if (end > fileSize) {
            return Cut("its " + SegmentKind(type) + " (program header " + std::to_string(i) +
                       ") takes bytes " + std::to_string(offset) + " to " + std::to_string(end) +
                       ", the file has " + Bytes(fileSize));
        }
    }
    return {TElfStatus::Whole, ""};
}
