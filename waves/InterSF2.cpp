/*
 * Reads an SF2 file whole, parses it with sf2::Parse and writes each parsed zone into the
 * same-numbered zone of part_ through its setters. ReadOpenFile reads the file disk_ already has
 * open and drops any failure; ImportChecked opens, reads and closes the path itself and reports
 * why it refused. Both reach Apply only with at least one parsed zone.
 */
#include "waves/InterSF2.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/Lock.h"
#include "waves/WaveRAM2.h"

InterSF2_c::~InterSF2_c() = default;

namespace {

std::string SystemMessage(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

// bytes starts empty; failure must not be null, since every error path writes through it.
bool InterSF2_c::ReadOpen(std::vector<uint8_t>& bytes, std::string* failure) {
  bytes.clear();
  FILE* f = disk_.GetFile();
  if (f == nullptr || std::fseek(f, 0, SEEK_END) != 0) {
    *failure = SystemMessage(errno);
    return false;
  }
  const long size = std::ftell(f);
  if (size <= 0) {
    *failure = "the file is empty";
    return false;
  }
  if (size > kMaxFileBytes) {
    *failure = "the file is too large";
    return false;
  }
  if (std::fseek(f, 0, SEEK_SET) != 0) {
    *failure = SystemMessage(errno);
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  // A file that ends early is read as far as it goes.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  // fread stops short both at end of file and on error; ferror tells them apart, so only an error
  // fails.
  if (std::ferror(f) != 0) {
    *failure = SystemMessage(errno);
    return false;
  }
  return true;
}

// The reason of a failed read is dropped, and the part stays unchanged.
void InterSF2_c::ReadOpenFile() {
  std::vector<uint8_t> bytes;
  std::string failure;
  if (ReadOpen(bytes, &failure)) ImportBytes(bytes.data(), bytes.size());
}

void InterSF2_c::ImportBytes(const uint8_t* data, size_t size) {
  sf2::File file;
  if (!sf2::Parse(data, size, file) || file.zones.empty()) return;
  Apply(file);
}

void InterSF2_c::Apply(const sf2::File& file) {
  BuildZones(file);
  if (owner_ != nullptr) {
    // Zone 0 exists because both callers refuse a file without zones; envelope is a local, valid
    // only during the call.
    const ImportedEnvelope envelope = sf2::EnvelopeOf(file.zones[0]);
    owner_->ApplyImportedEnvelope(set_, &envelope);
  }
}

bool InterSF2_c::ImportChecked(const char* path, const std::function<void()>& beforeBuild, std::string* failure) {
  std::string why;
  std::vector<uint8_t> bytes;
  struct stat info {};
  bool read = false;
  // The checks run in order and the first that fails sets why; only a regular file that opens is
  // read, and disk_ is closed whether the read succeeded or not.
  if (path == nullptr || path[0] == 0) {
    why = "no file was named";
  } else if (::stat(path, &info) != 0) {
    why = SystemMessage(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "it is not a file";
  } else if (!disk_.OpenRead(path)) {
    why = disk_.Error() != 0 ? SystemMessage(disk_.Error()) : "the file cannot be opened";
  } else {
    read = ReadOpen(bytes, &why);
    disk_.Close();
  }
  sf2::File file;
  // Parsing runs only after a successful read, and beforeBuild only once the file is known to have
  // zones, so a refused file never empties the part.
  if (read && !sf2::Parse(bytes.data(), bytes.size(), file)) {
    why = "it is not a SoundFont 2 file";
  } else if (read && file.zones.empty()) {
    why = "it holds no instrument zone";
  } else if (read) {
    if (beforeBuild) beforeBuild();
    Apply(file);
    return true;
  }
  if (failure != nullptr) *failure = why;
  return false;
}

void InterSF2_c::BuildZones(const sf2::File& file) {
  // Without a part nothing is built; the flag read here is put back afterwards, whatever it was.
  if (part_ == nullptr) return;
  // Setting "Filename" must not load a file of that name.
  const bool loadFiles = part_->GetLoadFiles();
  part_->SetLoadFiles(false);
  // Import zones beyond the part's kZoneCount are dropped.
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(file.zones.size()), WaveRAM2_c::kZoneCount);
  for (int32_t j = 0; j < count; ++j) BuildZone(j, file.zones[static_cast<size_t>(j)], file);
  part_->SetLoadFiles(loadFiles);
}

namespace {

// Negative offsets become 0 and large ones kMaxFrameValue; a loop point 50 points before
// sampleStart gives -50, stored as 0.
int32_t ToFrame(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, WaveRAM2_c::kMaxFrameValue));
}

}  // namespace

void InterSF2_c::BuildZone(int32_t j, const sf2::ImportZone& z, const sf2::File& file) {
  WaveRAM2_c& part = *part_;
  const auto param = [j](int32_t field) { return WaveRAM2_c::ZoneParam(j, field); };
  part.SetText(set_, param(WaveRAM2_c::kFilename), z.sampleName);

  // The data only when the header's window lies inside the sample data; else
  // the zone stays empty, as one without a sample header.
  const bool inside = file.samples != nullptr && z.sampleStart >= 0 && z.sampleEnd > z.sampleStart &&
                      z.sampleEnd <= static_cast<int64_t>(file.samplePoints) &&
                      z.sampleEnd - z.sampleStart <= 0x7FFFFFFF;
  if (inside) {
    WaveSample_c& sample = part.GetZone(j);
    LockGuard_c guard(sample.lock_);
    // Each point is two bytes, so a sampleStart of 100 begins at byte 200 of the sample data.
    const uint8_t* from = file.samples + z.sampleStart * 2;
    if (sample.LoadPcm16(from, static_cast<int32_t>(z.sampleEnd - z.sampleStart))) {
      sample.sampleRate_ = z.sampleRate;
      // The zone is prepared only when the load succeeded.
      part.PrepareZone(set_, j, true);
    }
  }

  part.SetInt(set_, param(WaveRAM2_c::kRoot), sf2::FoldRoot(z.rootKey, z.tuningRatio));
  part.SetInt(set_, param(WaveRAM2_c::kZoneLo), z.keyLow);
  part.SetInt(set_, param(WaveRAM2_c::kZoneHi), z.keyHigh);
  part.SetInt(set_, param(WaveRAM2_c::kVeloLo), z.velocityLow);
  part.SetInt(set_, param(WaveRAM2_c::kVeloHi), z.velocityHigh);
  // "Volume" counts fifths of a decibel (100 log10 gain); no gain is its -oo end.
  const double gain = static_cast<double>(z.gain);
  // A gain of 0.5 gives 100 × log10(0.5) = -30.1, rounded to -30; a zero, negative or NaN gain
  // falls to -100000.
  const int32_t volume = gain > 0.0 ? static_cast<int32_t>(std::lround(100.0 * std::log10(gain))) : -100000;
  part.SetInt(set_, param(WaveRAM2_c::kVolume), volume);
  // "Panorama" counts hundredths of -1..1.
  part.SetInt(set_, param(WaveRAM2_c::kPanorama),
              static_cast<int32_t>(std::lround(std::clamp(z.pan, -1.0f, 1.0f) * 100.0f)));
  // The end first: the part keeps a loop start at or below the loop end it
  // has. A zone without a sample header gets them too (clamped to its 0 frames).
  part.SetInt(set_, param(WaveRAM2_c::kLoopEndFrame), ToFrame(z.loopEnd - z.sampleStart));
  // Loop points are stored relative to the sample's start: loopStart 300 with sampleStart 100
  // gives frame 200.
  part.SetInt(set_, param(WaveRAM2_c::kLoopStartFrame), ToFrame(z.loopStart - z.sampleStart));
}
