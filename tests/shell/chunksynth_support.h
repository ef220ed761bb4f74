// A small product for the state-chunk tests: two instruments, each with a
// program slot; a per-program part of three values (a number, a list and a
// text) whose blocks are small enough to write by hand; a single-set part;
// optionally many large single-set parts that push a bank past its limit.
// The byte helpers build blocks exactly as the chunk layout says, without
// the code under test.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"
#include "tests/shell/mapsynth_support.h"

namespace chunk_test {

// Per program: "Level" 0..100 (50), "Shape" list of width 4, "Label" text.
class TinyPart : public Part_c {
 public:
  enum : int32_t { kLevel = 0, kShape = 1, kLabel = 2, kCount = 3 };
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TINY"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
};

// One set: "Amount" 0..1000 (0).
class OnePart : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("ONE1"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
};

// One set holding a float array of 32767 values (a block of 131 KB).
class BigPart : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("BIG1"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
};

class ChunkSynth : public Synth {
 public:
  static constexpr int32_t kInstruments = 2;
  static constexpr int32_t kTinyKey = 0;
  static constexpr int32_t kOneKey = 7;
  // The host index that tells the host its state changed.
  static constexpr int32_t kMarker = 7;

  static SynthConfig MakeConfig();
  // bigParts: how many BigPart rows (keys 100 on) the product registers.
  ChunkSynth(audioMasterCallback host, int32_t bigParts = 0);
  ~ChunkSynth() override;
  void open() override;
  int32_t LoadPresetFile(int32_t instrument, const char* path) override;

  TinyPart& Tiny() { return tiny_; }
  OnePart& One() { return one_; }
  Instrument_c& InstrumentAt(int32_t i) { return *instruments_[i]; }
  std::vector<std::string> presetLoads;

 private:
  TinyPart tiny_;
  OnePart one_;
  std::unique_ptr<BigPart[]> big_;
  int32_t bigParts_ = 0;
  std::unique_ptr<Instrument_c> instruments_[kInstruments];
};

// Little-endian words and blocks as stored.
void Word(std::vector<uint8_t>& out, uint32_t w);
// id as a four-letter name: stored with its first letter in the top byte.
void Id(std::vector<uint8_t>& out, const char* id);
// A text or list record: the length word, then the text, a zero and padding.
void TextRecord(std::vector<uint8_t>& out, const std::string& text);
// A block: id, size (patched), index, then the body.
std::vector<uint8_t> MakeBlock(const char* id, int32_t index, const std::vector<uint8_t>& body);
// A TINY block of the given values.
std::vector<uint8_t> TinyBlock(int32_t index, int32_t level, const std::string& shape, const std::string& label);
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);
uint32_t ReadWord(const uint8_t* p);

// The blocks of a chunk, by an independent walk: id as text, index, bytes.
struct WalkedBlock {
  std::string id;
  int32_t index;
  std::vector<uint8_t> bytes;
};
std::vector<WalkedBlock> WalkBlocks(const uint8_t* data, int32_t size);

class ChunkFixture : public map_test::MapFixture {
 protected:
  std::unique_ptr<ChunkSynth> MakeChunk(int32_t bigParts = 0);
  // The chunk as bytes (bank or preset).
  static std::vector<uint8_t> Save(Synth& synth, bool preset);
  static int32_t Load(Synth& synth, std::vector<uint8_t> bytes, bool preset);
  // Whether a block still runs and writes finite output.
  bool StillRuns(ChunkSynth& synth);
  std::vector<std::string> Boxes();
};

}  // namespace chunk_test
