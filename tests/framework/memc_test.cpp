// Chunk words: a reader never gets a word that is not wholly inside the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/MemC.h"

namespace {

TEST(MemC, OnlyWholeWordsAreHandedOut) {
  uint8_t bytes[10] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB};
  MemC_c mem(10, bytes);
  EXPECT_EQ(10, mem.GetSize());
  int32_t word = 7;
  ASSERT_TRUE(mem.GetWord(0, &word));
  EXPECT_EQ(0x04030201, word);  // little-endian
  ASSERT_TRUE(mem.GetWord(1, &word));
  EXPECT_EQ(-1, word);
  word = 7;
  EXPECT_FALSE(mem.GetWord(2, &word));
  EXPECT_EQ(7, word);  // left unchanged
  EXPECT_FALSE(mem.GetWord(-1, &word));

  uint32_t unsignedWord = 9;
  EXPECT_FALSE(mem.GetWordOrZero(-1, &unsignedWord));
  EXPECT_EQ(0u, unsignedWord);
  EXPECT_FALSE(mem.GetWordOrZero(0, nullptr));

  uint8_t* address = nullptr;
  ASSERT_TRUE(mem.GetWordAddress(1, &address));
  EXPECT_EQ(bytes + 4, address);
  EXPECT_FALSE(mem.GetWordAddress(2, &address));
}

TEST(MemC, FillZeroesWhatItDoesNotCopy) {
  MemC_c mem(8, nullptr);
  const uint8_t ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(mem.Fill(ones, 8));
  const uint8_t three[3] = {9, 8, 7};
  ASSERT_TRUE(mem.Fill(three, 3));
  int32_t word = 0;
  ASSERT_TRUE(mem.GetWord(0, &word));
  EXPECT_EQ(0x00070809, word);
  ASSERT_TRUE(mem.GetWord(1, &word));
  EXPECT_EQ(0, word);

  // A longer source is cut to the block; a negative length copies nothing.
  const std::vector<uint8_t> big(64, 0x11);
  ASSERT_TRUE(mem.Fill(big.data(), 64));
  ASSERT_TRUE(mem.GetWord(1, &word));
  EXPECT_EQ(0x11111111, word);
  ASSERT_TRUE(mem.Fill(big.data(), -5));
  ASSERT_TRUE(mem.GetWord(0, &word));
  EXPECT_EQ(0, word);
  EXPECT_FALSE(mem.Fill(nullptr, 4));
}

TEST(MemC, NegativeLengthGivesAnEmptyBlock) {
  MemC_c mem(-4, nullptr);
  EXPECT_EQ(0, mem.GetSize());
  int32_t word = 3;
  EXPECT_FALSE(mem.GetWord(0, &word));
}

TEST(MemC, ScrambledSizesRoundTrip) {
  const uint32_t sizes[] = {0u, 1u, 12u, 4096u, 3999999u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  for (uint32_t size : sizes) {
    const uint32_t stored = ScrambleChunkSize(size);
    EXPECT_EQ(size, UnscrambleChunkSize(stored)) << size;
    EXPECT_EQ(stored, ScrambleChunkSize(UnscrambleChunkSize(stored))) << size;
  }
  // The stored form really differs, or the readers would not need it.
  EXPECT_NE(4096u, ScrambleChunkSize(4096u));
  EXPECT_NE(ScrambleChunkSize(4096u), ScrambleChunkSize(4097u));
}

}  // namespace
