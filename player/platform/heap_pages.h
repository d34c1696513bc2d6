#pragma once

// The player's heap in transparent huge pages.
//
// Mesa's software renderer allocates its vertex, bin and frame buffers on the heap, tens of
// megabytes in the first frames of a demo, and every 4 KB page touched for the first time is a
// page fault. Where the kernel gives huge pages only on request (the "madvise" setting), the
// player asks for them over a large part of its heap, so a fault brings 2 MB at once; where it
// gives them always or never, the request changes nothing.

// Grows the heap by one large reserve, asks for huge pages over it and keeps large blocks on the
// heap (not in mappings of their own) and the reserve in it when blocks are freed. Call first
// in main, before any thread starts. Returns false where the heap does not grow by the program
// break (another allocator, or a sanitizer's) or the reserve cannot be had; the C library's
// starting limits are then set back.
bool AdviseHugePagesForHeap();
