// The product's signal graph as data: the module rows in the order of their
// blocks in a stored program, the twelve buses, which rows read which bus,
// and the patch routes that decide where each row writes. BuildSignalGraph
// (DravoGraph.cpp) walks these tables once, at open.
//
// Modules are named by graph id: 0 the global part, 1 to 10 the sample and
// wave stores, 40 to 90 the voice's modules (one row of 32 columns each),
// 100 to 116, 120 to 136 and 140 to 156 racks 0, 1 and X, 160 to 164 the
// instrument's sequencer, chord memory and effect-bus panners.
#pragma once

#include <cstdint>
#include <span>

namespace dravo_graph {

inline constexpr int32_t kGraphIds = 256;
inline constexpr int32_t kVoices = 32;

struct Row {
  int16_t graphId;
  int16_t indexKey;
  bool perVoice;  // a column per voice; otherwise one module of the product
};

enum Bus : int8_t {
  kXModBuf0,
  kXModBuf1,
  kPanBuf0,
  kPanBuf1,
  kPanBuf2,
  kPanBuf3,
  kFilBuf0,
  kFilBuf1,
  kEffBuf0,
  kEffBuf1,
  kEffBufX,
  kOutBuf,
  kBusCount,
  kNoBus = -1,
};

enum class Template : uint8_t { kUnity, kSilence };

struct BusRow {
  const char* name;
  int32_t channels;
  Template fill;
  bool clearPerVoice;  // flag A: the voice's private scratch
  bool clearPerPiece;  // flag B: every voice of the piece adds into it
  bool external;       // channel memory from the host's outputs
};

// A row that reads a bus as its first input.
struct Connection {
  Bus bus;
  int16_t graphId;
};

// No condition: a fixed route, applied at once to every module of the row.
inline constexpr int32_t kNoCondition = -1;

struct Route {
  const char* label;
  int16_t graphId;
  Bus target;
  Bus secondTarget;
  int16_t conditionParameter;  // of the global part, or kNoCondition
  int16_t conditionValue;
};

inline constexpr int32_t kBusCapacity = 256;

std::span<const Row> Rows();
std::span<const BusRow> Buses();
std::span<const Connection> Connections();
std::span<const Route> Routes();

}  // namespace dravo_graph
