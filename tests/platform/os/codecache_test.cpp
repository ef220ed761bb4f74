// The code segment lookup must find the segment that runs a function, and
// only that: fetching a wrong range would warm nothing, or touch data.
#include "platform/os/CodeCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Doubled(int x) { return 2 * x; }

int writable_global = 1;

bool Holds(std::span<const std::byte> range, const void* address) {
  const auto* p = static_cast<const std::byte*>(address);
  return !range.empty() && p >= range.data() && p < range.data() + range.size();
}

TEST(CodeCache, FindsTheSegmentThatRunsAFunction) {
  const void* ours = reinterpret_cast<const void*>(&Doubled);
  const auto code = platform::CodeSegmentOf(ours);
  EXPECT_TRUE(Holds(code, ours));
  // A function of another loaded object lies in a segment of its own.
  const void* library = reinterpret_cast<const void*>(&std::puts);
  const auto other = platform::CodeSegmentOf(library);
  EXPECT_TRUE(Holds(other, library));
  EXPECT_FALSE(Holds(other, ours));
  EXPECT_FALSE(Holds(code, library));
}

TEST(CodeCache, DataIsNoCode) {
  const int local = 0;
  std::vector<int> heap(16);
  for (const void* address : {static_cast<const void*>(&writable_global), static_cast<const void*>(&local),
                              static_cast<const void*>(heap.data()), static_cast<const void*>(nullptr)})
    EXPECT_TRUE(platform::CodeSegmentOf(address).empty());
}

TEST(CodeCache, FetchingLeavesCodeAsItWas) {
  const auto code = platform::CodeSegmentOf(reinterpret_cast<const void*>(&Doubled));
  ASSERT_FALSE(code.empty());
  std::vector<std::byte> before(code.begin(), code.end());
  platform::FetchCode(code);
  platform::FetchCode({});
  EXPECT_EQ(0, std::memcmp(before.data(), code.data(), before.size()));
  EXPECT_EQ(14, Doubled(7));
}

}  // namespace
