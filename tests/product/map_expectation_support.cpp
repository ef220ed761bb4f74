/*
 * Builds the expected parameter map as a list of Want entries in index order, from hand-written
 * rows rather than from the product's table. Expectation appends entries, and At checks that the
 * next index matches where a row should start, so a miscounted row reports a failure at that row.
 * HostIndices, EffectIndices, LaterHostIndices and EditorIndices must run in that order, because
 * each continues at the index the one before stopped at. ExpectedMap builds the list once and
 * returns the same vector on every call.
 */
#include "tests/product/map_expectation_support.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace map_expect {
namespace {

// Builds the expected map row by row of the parameter lists; each row
// states the index it starts at.
class Expectation {
 public:
  // Compares the number of entries added so far with the stated start; it adds nothing, and on a
  // mismatch building continues after the failure is reported.
  void At(int32_t index) { EXPECT_EQ(static_cast<int32_t>(map_.size()), index) << "a row starts at " << index; }
  // Returns the stored entry so a caller can set fields such as readOnly right away; the reference
  // is only good until a later Add grows the vector.
  Want& Add(Want w) {
    map_.push_back(std::move(w));
    return map_.back();
  }
  // A global entry always has instance 0; readout defaults to 0.
  void G(const std::string& name, int32_t number, int32_t readout = 0) {
    Add({name, Owner::kGlobals, 0, number, readout});
  }
  // A placeholder row: owner kNone and number -1.
  void None(const std::string& name = "-") { Add({name, Owner::kNone, 0, -1, 0}); }
  // Four entries "<prefix> N <word>" of instances 0..3.
  void RunOfFour(const std::string& prefix, const std::string& word, Owner owner, int32_t number, int32_t readout) {
    // Names count from 1 while instances count from 0: prefix "Osc" with word "Wave" gives "Osc 1
    // Wave" at instance 0 through "Osc 4 Wave" at instance 3.
    for (int32_t n = 0; n < 4; ++n) Add({prefix + " " + std::to_string(n + 1) + " " + word, owner, n, number, readout});
  }
  // at throws when the index is past the entries added so far, so only existing entries can be
  // patched.
  Want& Entry(int32_t index) { return map_.at(static_cast<size_t>(index)); }
  const std::vector<Want>& Map() const { return map_; }

 private:
  std::vector<Want> map_;
};

std::string N(int32_t n) {
  return std::to_string(n);
}

void HostIndices(Expectation& e) {
  // The same four numbers reappear as the "Gen N OnOff" entries in LaterHostIndices.
  const int32_t layerOn[4] = {92, 93, 104, 105};
  e.At(0);
  for (int32_t n = 0; n < 4; ++n) e.G("Osc " + N(n + 1) + " Operation", layerOn[n], 1);
  for (int32_t n = 0; n < 4; ++n) e.G("Gen " + N(n + 1) + " Volume", 181 + n);
  for (int32_t n = 0; n < 4; ++n) e.Add({"Gen " + N(n + 1) + " Balance", Owner::kBalance, n, 2, 0});
  // Operation, volume and balance rows are four entries each, so 12.
  e.At(12);
  const std::pair<const char*, int32_t> osc[] = {{"Wave", 2}, {"Symm", 3},  {"Oct", 5},     {"Semi", 6},
                                                 {"Cent", 8}, {"Track", 7}, {"Spread", 12}, {"Freerun", 13}};
  // Eight words, four entries each: 12 + 32 = 44.
  for (auto [word, number] : osc) e.RunOfFour("Osc", word, Owner::kOscillator, number, 1);
  e.At(44);
  const std::pair<const char*, int32_t> tim[] = {{"Timescale", 5},   {"Reverse", 11},   {"Looprse", 8},
                                                 {"Octave", 2},      {"Semitone", 3},   {"Cent", 4},
                                                 {"Pitch-Track", 6}, {"Time-Track", 7}, {"Spread", 9}};
  // Nine words of four: 44 + 36 = 80.
  for (auto [word, number] : tim) {
    // The reverse switch is the single-sample store's.
    const Owner owner = std::string(word) == "Reverse" ? Owner::kTimeSampleStore : Owner::kTimeSampler;
    e.RunOfFour("Gen-Tim", word, owner, number, 1);
  }
  e.At(80);
  const std::pair<const char*, int32_t> wt[] = {{"Ocatve", 2}, {"Semitone", 3},   {"Cent", 4},  {"Track", 5},
                                                {"Ride", 6},   {"Ride-Track", 7}, {"Spread", 8}};
  // Seven words of four: 80 + 28 = 108.
  for (auto [word, number] : wt) e.RunOfFour("Gen-WT", word, Owner::kWavetable, number, 1);
  e.At(108);
  e.G("Osc 1 Routing", 87, 1);
  e.G("Osc 3 Routing", 101, 1);
  e.Add({"Saturation 1", Owner::kSaturation, 0, 2, 0});
  e.Add({"Saturation 2", Owner::kSaturation, 1, 2, 0});
  e.G("Filter 0 On/Off", 116, 1);
  e.G("Filter 1 On/Off", 117, 1);
  // The six single entries above: 108 + 6 = 114.
  e.At(114);
  struct Pair {
    const char* name;
    Owner owner;
    int32_t number[2];
  };
  const Pair pairs[] = {
      {"Filter Cutoff", Owner::kLadderFilter, {3, 3}},   {"Filter Resonance", Owner::kLadderFilter, {4, 4}},
      {"Filter Type", Owner::kGlobals, {5, 120}},        {"Filter Track", Owner::kLadderFilter, {6, 6}},
      {"Filter Env Inverse", Owner::kGlobals, {7, 122}}, {"Filter Env-Depth", Owner::kGlobals, {6, 121}},
      {"Filter Type", Owner::kMultiFilter, {4, 4}},      {"Filter Slope", Owner::kMultiFilter, {5, 5}}};
  // Each row gives two entries, one per path. Global owners keep instance 0 and change only the
  // number, so "Filter Type" under kGlobals gives numbers 5 and 120. Other owners use the path as
  // the instance, so "Filter Cutoff" gives instances 0 and 1, both with number 3. Eight rows make
  // 114 + 16 = 130.
  for (const Pair& p : pairs) {
    for (int32_t path = 0; path < 2; ++path) {
      e.Add({p.name, p.owner, p.owner == Owner::kGlobals ? 0 : path, p.number[path], 1});
    }
  }
  e.At(130);
  e.G("Filter 1 Pan", 199);
  e.G("Filter 2 Pan", 200);
  e.G("Filter 1 Pan", 206);
  e.G("Filter 2 Pan", 207);
  e.G("Main Volume", 2, 1);
  // Four pans and the main volume: 130 + 5 = 135.
  e.At(135);
  const std::pair<const char*, int32_t> envelopes[] = {{"Amp", 6},   {"Filter 1", 4}, {"Filter 2", 5}, {"Gen 1", 0},
                                                       {"Gen 2", 1}, {"Mod 1", 2},    {"Mod 2", 3}};
  const std::pair<const char*, int32_t> stages[] = {{"Attack", 1}, {"Decay", 2},   {"Sustain", 3},
                                                    {"Fade", 4},   {"Release", 5}, {"Env-Log/Lin", 9}};
  for (auto [env, instance] : envelopes) {
    // The instance comes from the envelope's pair, not its position: "Gen 1 Attack" has instance 0
    // and "Amp Attack" has 6. Seven envelopes of six stages: 135 + 42 = 177.
    for (auto [stage, number] : stages) e.Add({std::string(env) + " " + stage, Owner::kEnvelope, instance, number, 1});
  }
  e.At(177);
  const std::pair<const char*, int32_t> lfo[] = {{"Delay", 6},     {"Atack", 7},     {"Decay", 8},  {"Wave", 2},
                                                 {"Frequency", 3}, {"Symmetry", 10}, {"Phase", 11}, {"Sync", 5}};
  // Eight words of four: 177 + 32 = 209.
  for (auto [word, number] : lfo) e.RunOfFour("LFO", word, Owner::kLfo, number, 0);
  e.At(209);
  for (int32_t n = 0; n < 4; ++n) e.G("LFO " + N(n + 1) + " Mono", 149 + n);
  const int32_t slotType[6] = {97, 99, 108, 110, 112, 114};
  const int32_t slotOn[6] = {98, 100, 109, 111, 113, 115};
  // Four mono entries plus two runs of six: 209 + 16 = 225, where EffectIndices starts.
  for (int32_t s = 0; s < 6; ++s) e.G("Effect " + N(s + 1) + " Type", slotType[s], 1);
  for (int32_t s = 0; s < 6; ++s) e.G("Effect " + N(s + 1) + " Operation", slotOn[s], 1);
}

void EffectIndices(Expectation& e) {
  struct Effect {
    const char* word;
    int32_t type;
    std::vector<std::pair<const char*, int32_t>> parameters;
    // When the set is not empty, only the parameters it names get readout 1.
    std::set<std::string> shown;  // empty: every parameter's entries have readout 1
  };
  using namespace dravo_glo;
  const Effect effects[] = {
      {"Delay",
       kDelay,
       {{"Time", 2}, {"Feedback", 3}, {"Filter", 10}, {"Rate", 6}, {"Depth", 7}, {"Sync", 9}, {"ModSync", 11}},
       {}},
      {"Chorus",
       kChorus,
       {{"Time", 2},
        {"Time Spread", 3},
        {"Rate", 4},
        {"Rate Spread", 5},
        {"Spread On/Off", 7},
        {"Inverse", 8},
        {"Dry", 9},
        {"Stereo", 10}},
       {}},
      {"Phaser",
       kPhaser,
       {{"Rate", 3},
        {"Depth", 5},
        {"Center", 4},
        {"Feedback", 6},
        {"Inverse", 7},
        {"Stages", 8},
        {"Stereo", 9},
        {"Sync", 10}},
       {}},
      {"Filter",
       kFilter,
       {{"Saturation", 4},
        {"Type", 3},
        {"Cutoff", 5},
        {"Resonance", 6},
        {"Mod Rate", 7},
        {"Mod Depth", 8},
        {"Level", 9},
        {"Sync", 10}},
       {}},
      {"Reverb", kReverb, {{"Room", 3}, {"Damp", 4}, {"Pre-Delay", 5}, {"Sync", 7}, {"Mod", 10}, {"Mod Op", 8}}, {}},
      {"StDelay",
       kStereoDelay,
       {{"Stereo", 10},
        {"Time Left", 2},
        {"Time Right", 4},
        {"Feedback", 6},
        {"Filter LP", 7},
        {"Filter HP", 8},
        {"Sync L", 3},
        {"Sync R", 5},
        {"Link", 11}},
       {}},
      {"PingPong",
       kPingPong,
       {{"Time Cen", 1},
        {"Sync Cen", 2},
        {"Balance", 10},
        {"Time Left", 3},
        {"Sync Left", 4},
        {"Time Right", 6},
        {"Sync Right", 7},
        {"Feedback", 9},
        {"Pan Left", 5},
        {"Pan Right", 8}},
       {}},
      {"St-Enhancer", kStereoEnhancer, {{"Room", 2}, {"Width", 3}}, {}},
      {"EQ", kParamEq, {{"Freq 1", 1}, {"Gain 1", 2}, {"Q 1", 3}, {"Freq 2", 4}, {"Gain 2", 5}, {"Q 2", 6}}, {}},
      {"Gator", kGator, {{"Smooth", 4}, {"Left", 1}, {"Right", 2}, {"Sync", 3}, {"Link", 5}}, {"Smooth"}},
      {"Crush",
       kCrusher,
       {{"Bits", 2},
        {"Divider", 4},
        {"Mode", 5},
        {"Filter", 6},
        {"Cutoff", 7},
        {"Reso", 8},
        {"Fil.Post", 9},
        {"Fil.Auto", 10}},
       {"Bits", "Divider", "Cutoff", "Reso"}},
      {"Flanger",
       kFlanger,
       {{"Time", 4},
        {"Feedback", 5},
        {"Inv. FB", 6},
        {"Stereo", 7},
        {"Rate", 8},
        {"Sync", 9},
        {"Depth", 10},
        {"Depth", 11}},
       {}},
  };
  // Each effect adds three entries per parameter, so each start is the one before plus three times
  // that parameter count: Delay's 7 give 225 + 21 = 246, and Flanger's 8 end at 456 + 24 = 480,
  // where LaterHostIndices starts.
  const int32_t starts[] = {225, 246, 270, 294, 318, 336, 363, 393, 399, 417, 432, 456};
  const std::pair<Owner, const char*> racks[] = {{Owner::kRack0, "1"}, {Owner::kRack1, "2"}, {Owner::kRackX, "X"}};
  for (int32_t k = 0; k < 12; ++k) {
    const Effect& fx = effects[k];
    e.At(starts[k]);
    for (auto [word, number] : fx.parameters) {
      // Crush's "Mode" is missing from its set, so its three entries get 0; Delay's empty set
      // gives 1 to every parameter.
      const int32_t readout = fx.shown.empty() || fx.shown.count(word) ? 1 : 0;
      // The racks are the inner loop, so each parameter's three rack entries sit next to each
      // other.
      for (auto [owner, mark] : racks) {
        // PingPong puts the rack mark after the word and ends with a space ("PingPong Time Cen 1
        // "); every other effect reads like "Delay 1 Time".
        const std::string name = fx.type == kPingPong ? std::string("PingPong ") + word + " " + mark + " "
                                                      : std::string(fx.word) + " " + mark + " " + word;
        // The effect's type constant is stored in the instance field.
        e.Add({name, owner, fx.type, number, readout});
      }
    }
  }
}

void LaterHostIndices(Expectation& e) {
  e.At(480);
  const std::pair<const char*, int32_t> glide[] = {
      {"Glide Time", 3}, {"Glide Mode", 1}, {"Glide Bend", 2}, {"Glide Time/Rate", 4}};
  for (auto [name, number] : glide) e.Add({name, Owner::kGlide, 0, number, 1});
  // Four glide, four detune and four filter entries: 480 + 12 = 492.
  for (int32_t n = 0; n < 4; ++n) e.G("Gen " + N(n + 1) + " Detune", 177 + n, 1);
  e.Add({"Fil 1 Cutoff", Owner::kLadderFilter, 0, 3, 1});
  e.Add({"Fil 2 Cutoff", Owner::kLadderFilter, 1, 3, 1});
  e.Add({"Fil 1 Reson.", Owner::kLadderFilter, 0, 4, 1});
  e.Add({"Fil 2 Reson.", Owner::kLadderFilter, 1, 4, 1});
  e.At(492);
  // Two identical passes of six wet entries, then four layer and two filter switches: 492 + 18 =
  // 510.
  for (int32_t twice = 0; twice < 2; ++twice) {
    for (int32_t s = 0; s < 6; ++s) e.G("Fx " + N(s + 1) + " Wet", 186 + s, 1);
  }
  const int32_t layerOn[4] = {92, 93, 104, 105};
  for (int32_t n = 0; n < 4; ++n) e.G("Gen " + N(n + 1) + " OnOff", layerOn[n], 1);
  e.G("Fil 1 OnOff", 116, 1);
  e.G("Fil 2 OnOff", 117, 1);
  e.At(510);
  // Seven entries share one name and take numbers 192 through 198; with six slot switches, 510 +
  // 13 = 523.
  for (int32_t k = 0; k < 7; ++k) e.G("51 1 OnOff", 192 + k, 1);
  const int32_t slotOn[6] = {98, 100, 109, 111, 113, 115};
  for (int32_t s = 0; s < 6; ++s) e.G("Fx " + N(s + 1) + " OnOff", slotOn[s], 1);
  e.At(523);
  const std::pair<const char*, int32_t> panner[] = {{"51Vol", 5},  {"51 LR", 1}, {"51 FR", 2}, {"51 Cen", 3},
                                                    {"51 LFE", 4}, {"51 LR", 1}, {"51 FR", 2}};
  const std::pair<const char*, Owner> sources[] = {{"Gen 1", Owner::kVoicePan51}, {"Gen 2", Owner::kVoicePan51},
                                                   {"Fil 1", Owner::kVoicePan51}, {"Fil 2", Owner::kVoicePan51},
                                                   {"Fx 1", Owner::kEffectPan51}, {"Fx 4", Owner::kEffectPan51},
                                                   {"Fx 6", Owner::kEffectPan51}};
  // The panner word is the outer loop and the source the inner one, so each word's seven sources
  // are adjacent: 7 × 7 = 49 entries, 523 to 572.
  for (auto [word, number] : panner) {
    for (int32_t s = 0; s < 7; ++s) {
      // Voice sources 0 to 3 keep their index as the instance, and effect sources restart at 0, so
      // "Fx 4" gets instance 1 and "Fx 6" instance 2.
      const int32_t instance = s < 4 ? s : s - 4;
      e.Add({std::string(word) + " " + sources[s].first, sources[s].second, instance, number, 1});
    }
  }
  // The LFE entry of the panner after slot 3 is named after the third slot.
  e.Entry(556).name = "51 LFE Fx 3";
  e.At(572);
  // readOnly is set through the reference Add returns; with the six type entries, 572 + 13 = 585.
  for (int32_t k = 0; k < 7; ++k) e.Add({"51 1 OnOff", Owner::kGlobals, 0, 192 + k, 1}).readOnly = true;
  const int32_t slotType[6] = {97, 99, 108, 110, 112, 114};
  for (int32_t s = 0; s < 6; ++s) e.G("Effect " + N(s + 1) + " Type", slotType[s], 1);
  e.At(585);
  // Balance and volume alternate per layer (8 entries), then two identical passes of four filter
  // entries: 585 + 16 = 601.
  for (int32_t n = 0; n < 4; ++n) {
    e.Add({"Gen " + N(n + 1) + " Balance", Owner::kBalance, n, 2, 0});
    e.G("Gen " + N(n + 1) + " Volume", 181 + n);
  }
  for (int32_t twice = 0; twice < 2; ++twice) {
    e.Add({"Filter 1 Cutoff", Owner::kLadderFilter, 0, 3, 1});
    e.Add({"Filter 1 Resonance", Owner::kLadderFilter, 0, 4, 1});
    e.Add({"Filter 2 Cutoff", Owner::kLadderFilter, 1, 3, 1});
    e.Add({"Filter 2 Resonance", Owner::kLadderFilter, 1, 4, 1});
  }
  e.At(601);
  // The sixth initializer sets instrument to 0; this single entry brings the count to 602.
  e.Add({"-", Owner::kSynGlo, 0, 5, 0, 0});
}

// Editor entries fixed to instrument 0, read-only or in a group.
Want Fixed(Want w) {
  w.instrument = 0;
  return w;
}

// Copies the entry and marks it read-only; combined with Fixed for editor rows that are both.
Want ReadOnly(Want w) {
  w.readOnly = true;
  return w;
}

void EditorIndices(Expectation& e) {
  e.At(602);
  e.None();
  e.Add(Fixed({"-", Owner::kSynGlo, 0, 25, 0}));
  e.G("-", 185, 1);
  e.G("-", 153);
  e.G("-", 154);
  e.None();
  e.Add({"-", Owner::kSynGlo, 0, 10, 0});
  e.Add(Fixed({"-", Owner::kSynGlo, 0, 8, 0}));
  e.Add(Fixed({"-", Owner::kControllers, 0, 2, 0}));
  e.Add(Fixed({"-", Owner::kControllers, 0, 1, 0}));
  e.Add({"-", Owner::kChordMem, 0, 2, 0});
  e.Add({"-", Owner::kChordMem, 0, 1, 0});
  e.G("Precision", 201);
  for (int32_t number : {80, 81, 82, 1}) e.G("-", number);
  e.Add({"-", Owner::kSynGloIns, 0, 15, 0});
  e.Add({"-", Owner::kSynGloIns, 0, 14, 0});
  e.None();
  e.None();
  // Row starting at 602: 21 entries, placeholders included, so 623.
  e.At(623);
  for (int32_t k = 0; k < 8; ++k) e.G("-", 212 + k);
  for (int32_t k = 0; k < 3; ++k) e.None();
  e.Add(Fixed({"-", Owner::kSynGlo, 0, 3, 0}));
  for (int32_t number : {18, 1, 12, 25}) e.Add({"-", Owner::kSynGloIns, 0, number, 0});
  // Eight globals, three placeholders, one fixed and four kSynGloIns entries: 623 + 16 = 639.
  e.At(639);
  for (int32_t number : {202, 203, 204, 205, 208, 209, 210, 211}) e.Add(Fixed({"-", Owner::kGlobals, 0, number, 0}));
  e.Add(Fixed({"-", Owner::kStepSeq, 0, 12, 0}));
  e.Add({"-", Owner::kStepSeq, 0, 10, 0});
  for (int32_t number : {2, 3, 4, 11, 5, 6, 7, 13}) e.Add({"-", Owner::kStepSeq, 0, number, 0});
  // Eight fixed globals, two step-sequencer entries and eight more: 639 + 18 = 657.
  e.At(657);
  e.Add(Fixed({"-", Owner::kSysGlo, 0, 2, 0}));
  e.Add(Fixed({"-", Owner::kSysGlo, 0, 6, 0}));
  e.Add(Fixed({"-", Owner::kGlobals, 0, 220, 0}));
  // Three fixed entries: 657 + 3 = 660.
  e.At(660);
  for (int32_t r = 0; r < 10; ++r) e.G("-", 8 + r);
  for (int32_t r = 0; r < 10; ++r) e.G("-", 56 + r);
  for (int32_t r = 0; r < 9; ++r) e.G("Mod Amount " + N(r + 1), 32 + r, 1);
  // The tenth amount has no space before its number.
  e.G("Mod Amount10", 41, 1);
  for (int32_t r = 0; r < 10; ++r) e.G("-", 125 + r);
  // Four runs of ten: 660 + 40 = 700.
  e.At(700);
  e.Add(ReadOnly(Fixed({"-", Owner::kTuning, 0, 3, 0})));
  e.Add(Fixed({"-", Owner::kTuning, 0, 4, 0}));
  for (int32_t n = 0; n < 4; ++n) e.Add({"-", Owner::kTimeSampleStore, n, 3, 0});
  for (int32_t n = 0; n < 4; ++n) e.Add({"Root Note", Owner::kTimeSampleStore, n, 6, 0});
  for (int32_t k = 0; k < 4; ++k) e.None();
  for (int32_t n = 0; n < 4; ++n) e.Add({"-", Owner::kTimeSampleStore, n, 14, 0});
  for (int32_t k = 0; k < 8; ++k) e.None();
  // 2 + 4 + 4 + 4 + 4 + 8 = 26 entries: 700 to 726.
  e.At(726);
  for (int32_t number : {17, 18}) {
    for (int32_t n = 0; n < 4; ++n) e.Add({"-", Owner::kTimeSampleStore, n, number, 0});
  }
  for (int32_t n = 0; n < 4; ++n) e.Add({"Root Note", Owner::kWavetableStore, n, 2, 0});
  for (int32_t n = 0; n < 4; ++n) e.Add(ReadOnly({"-", Owner::kWavetableStore, n, 1, 0}));
  for (int32_t k = 0; k < 4; ++k) e.None();
  for (int32_t n = 0; n < 4; ++n) e.Add({"-", Owner::kWavetableStore, n, 1, 0});
  for (int32_t k = 0; k < 8; ++k) e.None();
  // Two numbers of four, four root notes, four read-only, four placeholders, four more and eight
  // placeholders: 726 + 32 = 758.
  e.At(758);
  for (int32_t number : {3, 4}) {
    for (int32_t n = 0; n < 4; ++n) e.Add({"-", Owner::kWavetableStore, n, number, 0});
  }
  e.Add(ReadOnly(Fixed({"-", Owner::kSysGlo, 0, 12, 0})));
  e.None();
  e.None();
  // Eight store entries, one fixed read-only entry and two placeholders: 758 + 11 = 769.
  e.At(769);
  // k % 2 alternates the name and number, giving "Gen 0 Type" with 90 and "Gen 1 Type" with 91,
  // four times each; the next loop does the same with 2 and 3 and numbers 102 and 103.
  for (int32_t k = 0; k < 8; ++k) e.G("Gen " + N(k % 2) + " Type", 90 + k % 2);
  for (int32_t k = 0; k < 6; ++k) e.G("Gen " + N(2 + k % 2) + " Type", 102 + k % 2);
  e.G("Fil 0 Type", 106);
  e.G("Fil 1 Type", 107);
  for (int32_t k = 0; k < 11; ++k) e.None();
  // 8 + 6 + 2 + 11 = 27: 769 to 796.
  e.At(796);
  for (int32_t k = 0; k < 7; ++k) e.G("-", 167 + k);
  // The first of a pair belongs to the first multisample part with group 3,
  // the second to the second part with group 4.
  auto zonePair = [&e](const std::string& name, int32_t number, int32_t readout) {
    // Instance and group both come from m, and instrument stays at the default -1.
    for (int32_t m = 0; m < 2; ++m) e.Add({name, Owner::kMultisample, m, number, readout, -1, 3 + m});
  };
  zonePair("-", 9, 0);
  e.None();
  e.None();
  zonePair("-", 24, 0);
  for (int32_t k = 0; k < 4; ++k) e.None();
  // Seven globals, two pairs, two placeholders, a pair and four placeholders: 796 + 17 = 813.
  e.At(813);
  e.G("-", 123);
  e.G("-", 124);
  zonePair("-", 15, 0);
  const std::pair<const char*, int32_t> loop[] = {
      {"Loop Start", 20}, {"Loop End", 21}, {"Reverse", 19}, {"Snap", 26}, {"Root Note", 10}};
  for (auto [name, number] : loop) zonePair(name, number, 1);
  // Two globals and six pairs: 813 + 14 = 827.
  e.At(827);
  const std::pair<const char*, int32_t> tune[] = {{"Oct", 2}, {"Semi", 3}, {"Cent", 4}, {"Track", 5}};
  for (auto [word, number] : tune) {
    // These names end with a space, as in "Loop 0 Oct ".
    for (int32_t m = 0; m < 2; ++m) e.Add({"Loop " + N(m) + " " + word + " ", Owner::kLoopSampler, m, number, 1});
  }
  zonePair("-", 25, 0);
  for (int32_t m = 0; m < 2; ++m) e.Add({"Loop Smooth", Owner::kLoopSampler, m, 6, 1});
  for (int32_t m = 0; m < 2; ++m) e.Add({"Release Loop", Owner::kLoopSampler, m, 7, 0});
  // Eight tuning entries, a pair, and two each of smooth and release: 827 + 14 = 841.
  e.At(841);
  for (int32_t m = 0; m < 2; ++m) {
    for (int32_t k : {9, 11, 12, 13, 14, 17}) {
      // Numbers step by 20 per z, so part 0 with k 9 takes 9, 29, … 149; the group is 1 + m. Two
      // parts × six bases × eight = 96 entries: 841 to 937.
      for (int32_t z = 0; z < 8; ++z) e.Add({"", Owner::kMultisample, m, k + 20 * z, 0, -1, 1 + m});
    }
  }
  e.At(937);
  for (int32_t number : {155, 158, 156, 159, 157, 160}) e.G("", number);
  const std::pair<const char*, int32_t> display[] = {
      {"SD Zoom", 161}, {"SD Zoom", 162}, {"SD Scroll", 163}, {"SD Scroll", 164}};
  for (auto [name, number] : display) e.G(name, number);
  e.Add(ReadOnly({"Scrollbar Size", Owner::kGlobals, 0, 165, 0}));
  e.Add(ReadOnly({"Scrollbar Size", Owner::kGlobals, 0, 166, 0}));
  for (auto [name, number] : display) e.Add(ReadOnly({name, Owner::kGlobals, 0, number, 0}));
  // Six globals, four display entries, two scrollbar sizes and four read-only repeats: 937 + 16 =
  // 953.
  e.At(953);
  zonePair("-", 15, 0);
  zonePair("-", 20, 1);
  zonePair("-", 21, 1);
  zonePair("-", 25, 0);
  e.G("Voices", 96);
  for (int32_t number : {174, 175, 176}) e.G("-", number);
  e.Add(ReadOnly(Fixed({"-", Owner::kSysGlo, 0, 8, 0})));
  e.Add(Fixed({"-", Owner::kSysGlo, 0, 8, 0}));
  // Four pairs, "Voices", three globals and two entries: 953 + 14 = 967, the final count the
  // header states.
  e.At(967);
}

}  // namespace

const std::vector<Want>& ExpectedMap() {
  // The lambda runs once, on the first call, and the vector it copies out of the Expectation is
  // returned on every later call.
  static const std::vector<Want> kMap = [] {
    Expectation e;
    HostIndices(e);
    EffectIndices(e);
    LaterHostIndices(e);
    EditorIndices(e);
    return e.Map();
  }();
  return kMap;
}

}  // namespace map_expect
