// Alltype filters in the test rig for the pair and batch tests: a filter
// with its buses and streams, and the cases of a voice's two filters.
#pragma once

#include <cstdint>
#include <ostream>

#include "tests/variators/variator_support.h"
#include "variators/FilterFree.h"

namespace fftest {

using namespace vartest;

class FilterFreeRig {
 public:
  explicit FilterFreeRig(float rate) : rig(rate) {
    MakeBus(in, "FilBuf0", 2);
    MakeBus(out, "PanBuf0", 2);
    rig.Add(filter, &in, &out);
    filter.SetStreams(cutoff, resonance, gain, pan, type);
    Fill(0.5f, 0.0f, -1.0f);
    for (float& g : gain) g = 1.0f;
  }
  void Fill(float c, float r, float t) {
    for (int32_t i = 0; i < kStreamValues; ++i) {
      cutoff[i] = c;
      resonance[i] = r;
      type[i] = t;
    }
  }
  void Start(int32_t slope = 1, bool flag = false) {
    filter.SetInt(0, FilterFree_c::kSlope, slope);
    filter.NoteOn(0, Note_c(60, 100), flag, false);
  }

  Rig rig;
  InBuffer2_c in, out;
  FilterFree_c filter;
  float cutoff[kStreamValues] = {};
  float resonance[kStreamValues] = {};
  float gain[kStreamValues] = {};
  float pan[kStreamValues] = {};
  float type[kStreamValues] = {};
  Driver drive{filter, in, out};
};

// A voice's two paths: one filter of the pair with its own streams and buses.
struct PairSide {
  float cutoff, resonance, type, pan;
  int32_t slope;
  bool stereo;
  // The output already holds mono content (another module's), which a
  // stereo write cannot take in place.
  bool outputHoldsMono = false;
};

struct PairCase {
  const char* name;
  PairSide a, b;
  double amplitude;  // of the sine input; past the 24 dB bound where large
  int32_t piece;
  // false: ProcessPair refuses and leaves both filters as they were; true
  // where it renders both, in one loop or (an output it cannot write in
  // place) one after the other.
  bool pairs;
};

inline void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

// The pairs both the pair test and the batch test run.
inline const PairCase kPairCases[] = {PairCase{"Slope12", {0.5f, 0.6f, -0.4f, 0.2f, 1, false}, {0.7f, 0.3f, 0.3f, -0.5f, 1, false},
                               0.5, kPiece, true},
                      PairCase{"Slope24PastItsBound",
                               {0.6f, 1.0f, -1.0f, 0.0f, 2, false},
                               {0.4f, 0.9f, 0.9f, 0.7f, 2, false},
                               50.0,
                               kPiece,
                               true},
                      PairCase{"OddPieces", {0.3f, 0.5f, 0.5f, 0.0f, 2, false}, {0.8f, 0.2f, -0.9f, 1.0f, 2, false},
                               0.5, 37, true},
                      PairCase{"SecondOutputHoldsMono",
                               {0.5f, 0.6f, -0.4f, 0.2f, 2, false},
                               {0.7f, 0.3f, 0.3f, -0.5f, 2, false, true},
                               0.5,
                               kPiece,
                               true},
                      PairCase{"SlopesDiffer", {0.5f, 0.5f, 0.0f, 0.0f, 1, false}, {0.5f, 0.5f, 0.0f, 0.0f, 2, false},
                               0.5, kPiece, false},
                      PairCase{"StereoInput", {0.5f, 0.5f, 0.0f, 0.0f, 2, false}, {0.5f, 0.5f, 0.0f, 0.0f, 2, true},
                               0.5, kPiece, false}};

}  // namespace fftest
