// Helpers of the host tests: running vsthost as a subprocess, reading what it
// wrote, measuring pitch and level, and writing small MIDI files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace toolstest {

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;    // standard output
  std::string err;    // standard error
};

// Runs a program with arguments; extra holds "NAME=value" entries added to
// the environment.
ProcessResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extra = {});

// Starts a program with arguments (standard output and error to /dev/null)
// and returns its process id without waiting; -1 when it cannot start.
int StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& extra = {});

// A fresh folder under the build or temp folder, removed by the destructor.
// Inside the build folder's tmp/ when the tests run under CTest.
class TempDir : public testsupport::TempDir {
 public:
  TempDir();
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);

// Strongest frequency of a signal (Hann window, DFT bins up to maxHz,
// parabolic refinement) and its RMS level.
double StrongestFrequency(const std::vector<float>& signal, double sampleRate, std::size_t start, std::size_t length,
                          double maxHz = 5000.0);
// The lowest partial of a harmonic sound: the strongest peak, or a
// sub-multiple of it whose own peak holds a tenth of its strength (a plucked
// string can give its octave five times the fundamental's level).
double FundamentalFrequency(const std::vector<float>& signal, double sampleRate, std::size_t start, std::size_t length,
                            double maxHz = 5000.0);
double Rms(const std::vector<float>& signal, std::size_t start, std::size_t length);

// Standard MIDI File building blocks.
std::vector<uint8_t> MidiHeader(uint16_t format, uint16_t tracks, uint16_t division);
// A track chunk around the given event bytes (delta times included).
std::vector<uint8_t> MidiTrack(const std::vector<uint8_t>& events);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

// 32 or 64 for an ELF file of that class; 0 for a missing or other file.
int ElfWordBits(const std::string& path);

// A plug-in file that a host of this process's word size can load (a host
// cannot load a library of the other word size).
bool PluginInstalled(const std::string& path);

}  // namespace toolstest
