// What a listener hears of a rendered signal's spectrum: the level of one
// frequency and the third-octave bands over a stretch.
#pragma once

#include <cstddef>
#include <vector>

namespace product_test {

// Magnitude of one frequency in a stretch of a signal (Goertzel, Hann
// window), normalised by the stretch's length.
double LevelAt(const std::vector<float>& signal, double sampleRate, std::size_t from, std::size_t length, double hz);

// Third-octave bands from 50 Hz to 16 kHz over a stretch, in decibels: each
// the mean power at three frequencies across the band.
std::vector<double> ThirdOctaveBandsDb(const std::vector<float>& signal, double sampleRate, std::size_t from,
                                       std::size_t length);

}  // namespace product_test
