#include "product/DravoGraphTables.h"

#include "product/DravoGloIndex.h"

namespace dravo_graph {
namespace {

constexpr bool kProduct = false;
constexpr bool kVoice = true;

// In the order of registration, which is the order of the rows' blocks in a
// stored program: the product's modules, then the voice's (their column 0 is
// voice 0's module). (type id, index key) is unique across the rows.
constexpr Row kRows[] = {
    {0, 0, kProduct},  // global part, SYG2
    // Time-sampler stores (TM02); layer 1's store takes key 1, layer 2's key 0.
    {1, 1, kProduct},
    {2, 0, kProduct},
    {3, 2, kProduct},
    {4, 3, kProduct},
    // Wavetables (WWT0) and multisamples (TM04).
    {5, 0, kProduct},
    {6, 1, kProduct},
    {7, 2, kProduct},
    {8, 3, kProduct},
    {9, 0, kProduct},
    {10, 1, kProduct},
    // Rack 0: the effects take key 1, the LFOs inside chorus (ML02 8 to 10),
    // phaser (13) and filter (15) keys of their own.
    {100, 1, kProduct},
    {101, 1, kProduct},
    {102, 8, kProduct},
    {103, 9, kProduct},
    {104, 10, kProduct},
    {105, 1, kProduct},
    {106, 13, kProduct},
    {107, 1, kProduct},
    {108, 15, kProduct},
    {109, 1, kProduct},
    {110, 1, kProduct},
    {111, 1, kProduct},
    {112, 1, kProduct},
    {113, 1, kProduct},
    {114, 1, kProduct},
    {115, 1, kProduct},
    {116, 1, kProduct},
    // Rack 1: key 2; LFOs 16 to 18, 19, 24.
    {120, 2, kProduct},
    {121, 2, kProduct},
    {122, 16, kProduct},
    {123, 17, kProduct},
    {124, 18, kProduct},
    {125, 2, kProduct},
    {126, 19, kProduct},
    {127, 2, kProduct},
    {128, 24, kProduct},
    {129, 2, kProduct},
    {130, 2, kProduct},
    {131, 2, kProduct},
    {132, 2, kProduct},
    {133, 2, kProduct},
    {134, 2, kProduct},
    {135, 2, kProduct},
    {136, 2, kProduct},
    // Rack X: key 0; LFOs 4 to 6, 12, 14.
    {140, 0, kProduct},
    {141, 0, kProduct},
    {142, 4, kProduct},
    {143, 5, kProduct},
    {144, 6, kProduct},
    {145, 0, kProduct},
    {146, 12, kProduct},
    {147, 0, kProduct},
    {148, 14, kProduct},
    {149, 0, kProduct},
    {150, 0, kProduct},
    {151, 0, kProduct},
    {152, 0, kProduct},
    {153, 0, kProduct},
    {154, 0, kProduct},
    {155, 0, kProduct},
    {156, 0, kProduct},
    // Sequencer (SEQ1), chord memory (CMM1), effect-bus panners (VP51 4 to 6;
    // the voice's panners take 0 to 3).
    {160, 0, kProduct},
    {161, 0, kProduct},
    {162, 4, kProduct},
    {163, 5, kProduct},
    {164, 6, kProduct},
    // LFOs (ML01).
    {40, 0, kVoice},
    {41, 1, kVoice},
    {42, 2, kVoice},
    {43, 3, kVoice},
    // Envelopes (ME03) in member order: generator 1 and 2, modulation 1 and
    // 2, filter 1 and 2, amplifier.
    {44, 4, kVoice},
    {45, 5, kVoice},
    {46, 2, kVoice},
    {47, 3, kVoice},
    {48, 1, kVoice},
    {49, 6, kVoice},
    {50, 0, kVoice},
    {51, 0, kVoice},  // glide (MRG0)
    // Oscillators (GO02), time samplers (GS02: layer 1 key 1, layer 2 key 0),
    // wavetable generators (GWT0), loop samplers (GS03).
    {52, 0, kVoice},
    {53, 1, kVoice},
    {54, 2, kVoice},
    {55, 3, kVoice},
    {56, 1, kVoice},
    {57, 0, kVoice},
    {58, 2, kVoice},
    {59, 3, kVoice},
    {60, 0, kVoice},
    {61, 1, kVoice},
    {62, 2, kVoice},
    {63, 3, kVoice},
    {64, 0, kVoice},
    {65, 1, kVoice},
    // Classic (VF01) and alltype (VFF1) filters, saturation (VD01 0 and 1).
    {66, 0, kVoice},
    {67, 1, kVoice},
    {68, 0, kVoice},
    {69, 1, kVoice},
    {70, 0, kVoice},
    {71, 1, kVoice},
    // The LFOs' inner waves (ML02 20 to 23) and fades (ME06).
    {72, 20, kVoice},
    {73, 21, kVoice},
    {74, 22, kVoice},
    {75, 23, kVoice},
    {76, 0, kVoice},
    {77, 1, kVoice},
    {78, 2, kVoice},
    {79, 3, kVoice},
    // Balance panners (VP02), 5.1 panners (VP51), distortion (VD01 2),
    // amplifiers (VAM1).
    {80, 0, kVoice},
    {81, 1, kVoice},
    {82, 2, kVoice},
    {83, 3, kVoice},
    {84, 0, kVoice},
    {85, 1, kVoice},
    {86, 2, kVoice},
    {87, 3, kVoice},
    {88, 2, kVoice},
    {89, 0, kVoice},
    {90, 1, kVoice},
};

constexpr BusRow kBuses[kBusCount] = {
    {"XModBuf0", 1, Template::kUnity, true, false, false},  {"XModBuf1", 1, Template::kUnity, true, false, false},
    {"PanBuf0", 2, Template::kSilence, true, false, false}, {"PanBuf1", 2, Template::kSilence, true, false, false},
    {"PanBuf2", 2, Template::kSilence, true, false, false}, {"PanBuf3", 2, Template::kSilence, true, false, false},
    {"FilBuf0", 2, Template::kSilence, true, false, false}, {"FilBuf1", 2, Template::kSilence, true, false, false},
    {"EffBuf0", 2, Template::kSilence, false, true, false}, {"EffBuf1", 2, Template::kSilence, false, true, false},
    {"EffBufX", 6, Template::kSilence, false, true, false}, {"OutBuf", 6, Template::kSilence, false, false, true},
};

constexpr Connection kConnections[] = {
    // Layer 2 (layer 4) generators read what layer 1 (layer 3) modulates with.
    {kXModBuf0, 53},
    {kXModBuf1, 55},
    {kXModBuf0, 57},
    {kXModBuf1, 59},
    {kXModBuf0, 61},
    {kXModBuf1, 63},
    {kXModBuf0, 65},
    // Balance panners, then the layer 1 and 2 direct 5.1 panners.
    {kPanBuf0, 80},
    {kPanBuf1, 81},
    {kPanBuf2, 82},
    {kPanBuf3, 83},
    {kPanBuf0, 84},
    {kPanBuf1, 85},
    // The filter paths: saturation, both filters, amplifier.
    {kFilBuf0, 70},
    {kFilBuf1, 71},
    {kFilBuf0, 66},
    {kFilBuf1, 67},
    {kFilBuf0, 68},
    {kFilBuf1, 69},
    {kFilBuf0, 89},
    {kFilBuf1, 90},
    // Rack 0 and the path 1 5.1 panner.
    {kEffBuf0, 100},
    {kEffBuf0, 101},
    {kEffBuf0, 105},
    {kEffBuf0, 107},
    {kEffBuf0, 109},
    {kEffBuf0, 110},
    {kEffBuf0, 111},
    {kEffBuf0, 112},
    {kEffBuf0, 113},
    {kEffBuf0, 114},
    {kEffBuf0, 115},
    {kEffBuf0, 116},
    {kEffBuf0, 86},
    // Rack 1 and the path 2 5.1 panner.
    {kEffBuf1, 120},
    {kEffBuf1, 121},
    {kEffBuf1, 125},
    {kEffBuf1, 127},
    {kEffBuf1, 129},
    {kEffBuf1, 130},
    {kEffBuf1, 131},
    {kEffBuf1, 132},
    {kEffBuf1, 133},
    {kEffBuf1, 134},
    {kEffBuf1, 135},
    {kEffBuf1, 136},
    {kEffBuf1, 87},
    // Rack X and the effect-bus panners.
    {kEffBufX, 140},
    {kEffBufX, 141},
    {kEffBufX, 145},
    {kEffBufX, 147},
    {kEffBufX, 149},
    {kEffBufX, 150},
    {kEffBufX, 151},
    {kEffBufX, 152},
    {kEffBufX, 153},
    {kEffBufX, 154},
    {kEffBufX, 155},
    {kEffBufX, 156},
    {kEffBufX, 162},
    {kEffBufX, 163},
    {kEffBufX, 164},
};

constexpr int16_t kRouting0 = dravo_glo::kGen0Routing;
constexpr int16_t kRouting2 = dravo_glo::kGen2Routing;
constexpr int16_t kMix = dravo_glo::kRoutingMix;
constexpr int16_t kAm = dravo_glo::kRoutingAm;
constexpr int16_t kFm = dravo_glo::kRoutingFm;
constexpr int16_t kNone = kNoCondition;

// Layers 1 and 3 are heard through their pan bus with Mix and modulate the
// next layer through its modulation bus with AM or FM: exactly one of their
// three routes holds at a time. Layers 2 and 4 always write their pan bus.
constexpr Route kRoutes[] = {
    {"Osc A 0", 52, kPanBuf0, kNoBus, kRouting0, kMix},
    {"Osc A 0", 52, kXModBuf0, kNoBus, kRouting0, kAm},
    {"Osc A 0", 52, kXModBuf0, kNoBus, kRouting0, kFm},
    {"Osc A 1", 53, kPanBuf1, kNoBus, kNone, 0},
    {"Osc A 2", 54, kPanBuf2, kNoBus, kRouting2, kMix},
    {"Osc A 2", 54, kXModBuf1, kNoBus, kRouting2, kAm},
    {"Osc A 2", 54, kXModBuf1, kNoBus, kRouting2, kFm},
    {"Osc A 3", 55, kPanBuf3, kNoBus, kNone, 0},
    {"Tim 0", 56, kPanBuf0, kNoBus, kRouting0, kMix},
    {"Tim 0", 56, kXModBuf0, kNoBus, kRouting0, kAm},
    {"Tim 0", 56, kXModBuf0, kNoBus, kRouting0, kFm},
    {"Tim 1", 57, kPanBuf1, kNoBus, kNone, 0},
    {"Tim 2", 58, kPanBuf2, kNoBus, kRouting2, kMix},
    {"Tim 2", 58, kXModBuf1, kNoBus, kRouting2, kAm},
    {"Tim 2", 58, kXModBuf1, kNoBus, kRouting2, kFm},
    {"Tim 3", 59, kPanBuf3, kNoBus, kNone, 0},
    {"SamWT 0", 60, kPanBuf0, kNoBus, kRouting0, kMix},
    {"SamWT 0", 60, kXModBuf0, kNoBus, kRouting0, kAm},
    {"SamWT 0", 60, kXModBuf0, kNoBus, kRouting0, kFm},
    {"SamWT 1", 61, kPanBuf1, kNoBus, kNone, 0},
    {"SamWT 0", 62, kPanBuf2, kNoBus, kRouting2, kMix},
    {"SamWT 0", 62, kXModBuf1, kNoBus, kRouting2, kAm},
    {"SamWT 0", 62, kXModBuf1, kNoBus, kRouting2, kFm},
    {"SamWT 1", 63, kPanBuf3, kNoBus, kNone, 0},
    {"SamLoop0", 64, kPanBuf0, kNoBus, kRouting0, kMix},
    {"SamLoop0", 64, kXModBuf0, kNoBus, kRouting0, kAm},
    {"SamLoop0", 64, kXModBuf0, kNoBus, kRouting0, kFm},
    {"SamLoop1", 65, kPanBuf1, kNoBus, kNone, 0},
    // Balance panners split each layer between the two filter paths.
    {"Panner0", 80, kFilBuf0, kFilBuf1, kNone, 0},
    {"Panner1", 81, kFilBuf0, kFilBuf1, kNone, 0},
    {"Panner2", 82, kFilBuf0, kFilBuf1, kNone, 0},
    {"Panner3", 83, kFilBuf0, kFilBuf1, kNone, 0},
    {"Sat Filter 0", 70, kFilBuf0, kNoBus, kNone, 0},
    {"Sat Filter 1", 71, kFilBuf1, kNoBus, kNone, 0},
    {"Filter Moog 0", 66, kEffBuf0, kNoBus, kNone, 0},
    {"Filter Moog 1", 67, kEffBuf1, kNoBus, kNone, 0},
    {"Filter Free 0", 68, kEffBuf0, kNoBus, kNone, 0},
    {"Filter Free 1", 69, kEffBuf1, kNoBus, kNone, 0},
    {"Amp 0", 89, kEffBuf0, kNoBus, kNone, 0},
    {"Amp 1", 90, kEffBuf1, kNoBus, kNone, 0},
    {"Effect 0 Delay ", 100, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Chorus", 101, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Phaser", 105, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Filter", 107, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Reverb", 109, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 StDely", 110, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Flangr", 111, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 StEnh ", 112, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 EQ    ", 113, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Gator ", 114, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 Crush ", 115, kEffBufX, kNoBus, kNone, 0},
    {"Effect 0 PingPo", 116, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Delay ", 120, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Chorus", 121, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Phaser", 125, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Filter", 127, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Reverb", 129, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 StDely", 130, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Flangr", 131, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 StEnh ", 132, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 EQ    ", 133, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Gator ", 134, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 Crush ", 135, kEffBufX, kNoBus, kNone, 0},
    {"Effect 1 PingPo", 136, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Delay ", 140, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Chorus", 141, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Phaser", 145, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Filter", 147, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Reverb", 149, kEffBufX, kNoBus, kNone, 0},
    {"Effect X StDely", 150, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Flangr", 151, kEffBufX, kNoBus, kNone, 0},
    {"Effect X StEnh ", 152, kEffBufX, kNoBus, kNone, 0},
    {"Effect X EQ    ", 153, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Gator ", 154, kEffBufX, kNoBus, kNone, 0},
    {"Effect X Crush ", 155, kEffBufX, kNoBus, kNone, 0},
    {"Effect X PingPo", 156, kEffBufX, kNoBus, kNone, 0},
    {"Panner 51 G0", 84, kOutBuf, kNoBus, kNone, 0},
    {"Panner 51 G1", 85, kOutBuf, kNoBus, kNone, 0},
    {"Panner 51 F0", 86, kOutBuf, kNoBus, kNone, 0},
    {"Panner 51 F1", 87, kOutBuf, kNoBus, kNone, 0},
    {"Panner 51 FX0", 162, kOutBuf, kNoBus, kNone, 0},
    {"Panner 51 FX3", 163, kOutBuf, kNoBus, kNone, 0},
    {"Panner 51 FX5", 164, kOutBuf, kNoBus, kNone, 0},
};

}  // namespace

std::span<const Row> Rows() {
  return kRows;
}

std::span<const BusRow> Buses() {
  return kBuses;
}

std::span<const Connection> Connections() {
  return kConnections;
}

std::span<const Route> Routes() {
  return kRoutes;
}

}  // namespace dravo_graph
