#include "platform/os/CodeCache.h"

#include <link.h>

#include <cstdint>

namespace platform {

namespace {

struct Search {
  uintptr_t address = 0;
  std::span<const std::byte> found;
};

int FindSegment(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (int k = 0; k < info->dlpi_phnum; ++k) {
    const ElfW(Phdr)& header = info->dlpi_phdr[k];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    if (search->address < begin || search->address - begin >= header.p_memsz) continue;
    search->found = {reinterpret_cast<const std::byte*>(begin), static_cast<size_t>(header.p_memsz)};
    return 1;
  }
  return 0;
}

}  // namespace

std::span<const std::byte> CodeSegmentOf(const void* address) {
  Search search;
  search.address = reinterpret_cast<uintptr_t>(address);
  dl_iterate_phdr(FindSegment, &search);
  return search.found;
}

void FetchCode(std::span<const std::byte> code) {
  constexpr size_t kPage = 4096;
  constexpr size_t kLine = 64;
  // A prefetch of a page that is not mapped yet is dropped, so each page is
  // read once first; the read goes through volatile so it is not left out.
  unsigned sum = 0;
  for (size_t at = 0; at < code.size(); at += kPage)
    sum += static_cast<unsigned>(*static_cast<const volatile std::byte*>(code.data() + at));
  static_cast<void>(sum);
  for (size_t at = 0; at < code.size(); at += kLine) __builtin_prefetch(code.data() + at, 0, 2);
}

}  // namespace platform
