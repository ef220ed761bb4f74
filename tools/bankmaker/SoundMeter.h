// What the bank maker hears of a rendered chord, as numbers: how loud, how
// fast it speaks, whether it holds, how long it rings, how bright it is.
#pragma once

#include <string>
#include <vector>

namespace bankmaker {

struct Meter {
  Meter() = default;
  // mono: the sum of the outputs; the chord was held for hold seconds.
  Meter(const std::vector<float>& mono, double rate, double hold);

  double peakDb = -200.0;
  double holdRmsDb = -200.0;
  // Seconds until the level first comes within 6 dB of its loudest.
  double onset = 0.0;
  // The last half second of the hold against the loudest moment (dB).
  double sustainDb = -200.0;
  // The last half second of the release tail against the loudest moment.
  double tailDb = -200.0;
  // Spectral centroid in the middle of the hold (Hz).
  double centroid = 0.0;

  std::string Summary() const;
};

}  // namespace bankmaker
