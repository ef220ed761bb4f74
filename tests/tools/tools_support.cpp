/*
 * Backs the tool tests with child processes that have captured output, scratch directories, raw
 * file reads and writes, and signal measures. It also provides Standard MIDI File byte builders
 * and an ELF word-size probe. RunProgram starts a child through Spawn, sends its stdout and stderr
 * to files in a temporary directory, waits for it and reads both files back; StartProgram discards
 * the output and leaves waiting to the caller. StrongestFrequency and FundamentalFrequency both go
 * through Analyse, which windows a slice and measures Goertzel magnitudes bin by bin. Both then
 * use PeakIn, which picks the loudest bin in a range and refines it by a parabola.
 */
#include "tools_support.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

extern char** environ;

namespace toolstest {
namespace {

// A file that cannot be opened yields an empty string, since the failed stream makes the two
// iterators start equal.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

namespace {

// args[0] is the program's path, taken as given with no PATH search, so args must not be empty.
// The child's descriptors 1 and 2 are opened on the two paths and truncated. Returns the pid, or
// -1 when the spawn fails.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra, const std::string& outPath,
            const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers; the strings stay owned by args.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  // The child gets the parent's whole environment, with the extra NAME=value entries appended
  // after it.
  for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
  for (const std::string& e : extra) envText.push_back(e);
  // Pointers are taken only after envText has stopped growing. A push_back that reallocates could
  // move the strings and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

// Returns at once without waiting; the caller owns the child and must reap it.
int StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  return Spawn(args, extra, "/dev/null", "/dev/null");
}

ProcessResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  ProcessResult result;
  TempDir dir;
  const std::string outPath = dir.File("stdout");
  const std::string errPath = dir.File("stderr");
  const pid_t pid = Spawn(args, extra, outPath, errPath);
  if (pid < 0) return result;
  int status = 0;
  // waitpid is retried until it reports the child, so an interrupted wait does not lose the
  // status.
  while (waitpid(pid, &status, 0) < 0) {}
  // A child ended by a signal reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  return result;
}

namespace {
// Empty when DRAVO_BUILD_DIR is unset, otherwise that directory with /tmp appended.
std::string BuildTmp() {
  const char* build = std::getenv("DRAVO_BUILD_DIR");
  return build != nullptr ? std::string(build) + "/tmp" : "";
}
}  // namespace

TempDir::TempDir() : testsupport::TempDir("vsthost", BuildTmp()) {}

// Write failures are not reported.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  return Slurp(path);
}

// Directories and other non-regular entries count as absent.
bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

struct Spectrum {
  std::vector<double> magnitude;  // by bin, bin 0 unused
  double binHz = 0.0;
};

// Returns an empty spectrum when start is past the end, or when fewer than 16 samples remain after
// length is clamped to the signal.
Spectrum Analyse(const std::vector<float>& signal, double sampleRate, std::size_t start, std::size_t length,
                 double maxHz) {
  Spectrum s;
  if (start >= signal.size()) return s;
  length = std::min(length, signal.size() - start);
  if (length < 16) return s;
  std::vector<double> windowed(length);
  for (std::size_t i = 0; i < length; ++i) {
    // A Hann window. length is at least 16 here, so length - 1 is never zero.
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (length - 1));
    windowed[i] = w * signal[start + i];
  }
  // For example, 4096 samples at 44100 Hz give bins about 10.77 Hz apart. With maxHz 2000, lastBin
  // is min(2048, 185 + 1) = 186.
  s.binHz = sampleRate / static_cast<double>(length);
  const auto lastBin = std::min<std::size_t>(length / 2, static_cast<std::size_t>(maxHz / s.binHz) + 1);
  s.magnitude.assign(lastBin + 1, 0.0);
  for (std::size_t k = 1; k <= lastBin; ++k) {
    // Goertzel: one bin at a time, enough for test signal lengths.
    const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / length);
    double s1 = 0.0, s2 = 0.0;
    for (double x : windowed) {
      const double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The Goertzel power is s1² + s2² − coeff·s1·s2. Clamping at zero keeps rounding from passing
    // sqrt a tiny negative.
    s.magnitude[k] = std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
  }
  return s;
}

// The peak bin within [from, to], refined by a parabola through its neighbours.
double PeakIn(const Spectrum& s, std::size_t from, std::size_t to, double* strength) {
  // Both callers pass spectra of at least three entries, so last is at least 2.
  const std::size_t last = s.magnitude.size() - 1;
  from = std::max<std::size_t>(from, 1);
  to = std::min(to, last);
  std::size_t best = from;
  for (std::size_t k = from; k <= to; ++k) {
    if (s.magnitude[k] > s.magnitude[best]) best = k;
  }
  if (strength != nullptr) *strength = s.magnitude[best];
  double offset = 0.0;
  // Bin 0 is unused, so refinement needs best above 1 and a right neighbour within last. With
  // magnitudes 1, 3, 2 the offset is 0.5·(1−2)/(1−6+2) = 1/6 of a bin, toward the louder
  // neighbour.
  if (best > 1 && best < last) {
    const double a = s.magnitude[best - 1], b = s.magnitude[best], c = s.magnitude[best + 1];
    const double denominator = a - 2.0 * b + c;
    if (denominator != 0.0) offset = 0.5 * (a - c) / denominator;
  }
  return (static_cast<double>(best) + offset) * s.binHz;
}

}  // namespace

double StrongestFrequency(const std::vector<float>& signal, double sampleRate, std::size_t start, std::size_t length,
                          double maxHz) {
  const Spectrum s = Analyse(signal, sampleRate, start, length, maxHz);
  // Fewer than three entries means the slice was too short or maxHz too low; 0 stands for no
  // answer.
  if (s.magnitude.size() < 3) return 0.0;
  return PeakIn(s, 1, s.magnitude.size() - 1, nullptr);
}

double FundamentalFrequency(const std::vector<float>& signal, double sampleRate, std::size_t start, std::size_t length,
                            double maxHz) {
  const Spectrum s = Analyse(signal, sampleRate, start, length, maxHz);
  if (s.magnitude.size() < 3) return 0.0;
  double peak = 0.0;
  const double strongest = PeakIn(s, 1, s.magnitude.size() - 1, &peak);
  // Divisors are tried from 6 down, so the lowest subharmonic holding at least a tenth of the
  // strongest peak wins. A 600 Hz peak over a 200 Hz fundamental passes over 100, 120 and 150 Hz
  // if they are quiet and returns the peak near 200 Hz.
  for (int divisor = 6; divisor >= 2; --divisor) {
    const double candidate = strongest / divisor;
    const auto centre = static_cast<std::size_t>(std::lround(candidate / s.binHz));
    // A centre below 2 would put the three-bin search on bin 0.
    if (centre < 2) continue;
    double strength = 0.0;
    const double found = PeakIn(s, centre - 1, centre + 1, &strength);
    if (strength >= 0.1 * peak) return found;
  }
  // When no candidate is strong enough, the strongest peak is taken as the fundamental.
  return strongest;
}

// Clamps the slice to the signal; an empty slice gives 0.
double Rms(const std::vector<float>& signal, std::size_t start, std::size_t length) {
  if (start >= signal.size()) return 0.0;
  length = std::min(length, signal.size() - start);
  double sum = 0.0;
  for (std::size_t i = 0; i < length; ++i) sum += static_cast<double>(signal[start + i]) * signal[start + i];
  return length > 0 ? std::sqrt(sum / static_cast<double>(length)) : 0.0;
}

// The 14-byte MThd chunk: length 6, then format, track count and division, each as two big-endian
// bytes.
std::vector<uint8_t> MidiHeader(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          static_cast<uint8_t>(format >> 8),
          static_cast<uint8_t>(format),
          static_cast<uint8_t>(tracks >> 8),
          static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8),
          static_cast<uint8_t>(division)};
}

// An MTrk chunk whose 32-bit big-endian length is the body size. The body is copied unchanged, so
// a missing end-of-track event stays missing.
std::vector<uint8_t> MidiTrack(const std::vector<uint8_t>& events) {
  const auto n = static_cast<uint32_t>(events.size());
  std::vector<uint8_t> track = {'M',
                                'T',
                                'r',
                                'k',
                                static_cast<uint8_t>(n >> 24),
                                static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 8),
                                static_cast<uint8_t>(n)};
  // Element by element: gcc 12 misreads a range insert here as out of bounds.
  track.reserve(track.size() + events.size());
  for (uint8_t b : events) track.push_back(b);
  return track;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) {
    for (uint8_t b : p) all.push_back(b);
  }
  return all;
}

// Returns 0 for a file shorter than five bytes, without the ELF magic, or with a class byte other
// than 1 or 2.
int ElfWordBits(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char ident[5] = {};
  if (!in.read(ident, sizeof ident) || std::memcmp(ident, "\177ELF", 4) != 0) return 0;
  // e_ident[EI_CLASS]: 1 for 32-bit, 2 for 64-bit objects.
  return ident[4] == 1 ? 32 : ident[4] == 2 ? 64 : 0;
}

// True only for a regular file built for this process's pointer width, which is 64 bits in a
// 64-bit test binary.
bool PluginInstalled(const std::string& path) {
  return FileExists(path) && ElfWordBits(path) == static_cast<int>(sizeof(void*) * 8);
}

}  // namespace toolstest
