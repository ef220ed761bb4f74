// Warming the library's own machine code into the processor caches.
//
// The first notes after a load run code that has never been executed in this
// process: every line of it comes from memory, one fetch after another, since
// the processor cannot fetch past a code line it does not yet have. Fetching
// the library's code segment ahead of that, while no block runs, leaves it in
// the caches the audio thread reads from.
#pragma once

#include <cstddef>
#include <span>

namespace platform {

// The executable segment of the loaded object (library or program) that
// holds `address`; empty when the loader knows no such object.
std::span<const std::byte> CodeSegmentOf(const void* address);

// Maps every page of `code` and fetches every line of it into the caches.
// Reads and prefetches only: the code is never written, so this races with
// nothing. Not for the audio thread: a first touch of a page may fault.
void FetchCode(std::span<const std::byte> code);

}  // namespace platform
