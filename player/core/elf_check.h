// Whether a plug-in library is whole enough to be handed to the dynamic loader.
//
// The loader maps a library's segments straight from the file. A file cut short (a copy that
// stopped, a linker still writing) maps without complaint, and the process dies of SIGBUS at the
// first touch of a page past the end, inside dlopen or later. So the ELF header and the program
// header table are read first, and a file whose headers, or whose segments' file contents
// (p_offset + p_filesz), reach past its end is refused with the reason.
//
// Both classes (32 and 64 bit) and both byte orders are read. What is not ELF at all is left to
// the loader, which reads a header with read() and refuses it with its own message. Sections,
// symbols and the contents of the segments are not looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class TElfStatus {
    NotElf,    // no ELF magic: the loader tells what it is
    Whole,     // headers and segments lie inside the file
    Cut,       // the file ends before its headers or a segment do
    Malformed, // the headers contradict themselves (sizes, counts, overflowing offsets)
};

struct TElfVerdict {
    TElfStatus Status = TElfStatus::NotElf;
    std::string Reason; // for Cut and Malformed: why, after the file's name ("is cut short: ...")
};

// The bytes of a library's start that CheckElfImage needs at most: a program header table that
// does not end within them is refused.
inline constexpr size_t kElfHeadBytes = 1u << 20;

// Judges a library from its first bytes `head` (the whole file, or at least its first
// kElfHeadBytes) and the size of the whole file, `fileSize` (>= head.size()). Pure: no I/O.
TElfVerdict CheckElfImage(std::span<const uint8_t> head, uint64_t fileSize);
