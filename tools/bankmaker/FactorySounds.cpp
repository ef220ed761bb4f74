#include "tools/bankmaker/FactorySounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/os/Clock.h"
#include "tools/bankmaker/FactoryList.h"
#include "tools/bankmaker/SoundMeter.h"

namespace bankmaker {
namespace {

namespace fs = std::filesystem;

// Every sound is levelled on the chord a new user plays first: C, E, G and
// the octave above middle C at velocity 100, held, then released. Its
// loudest sample lands near kTargetDb in the stereo build, well under full
// scale, so sounds can be swapped without jumps in level and layered
// without clipping.
const std::vector<int> kChord = {60, 64, 67, 72};
constexpr int kVelocity = 100;
constexpr double kHold = 2.0;
constexpr double kTail = 2.5;
constexpr double kTargetDb = -4.5;
constexpr double kToleranceDb = 0.6;
// Below this the sound is taken for silent (a setting went wrong).
constexpr double kSilentDb = -50.0;
// A sound in random order (the random arpeggio) peaks a little differently
// on every render, so one round can land just outside the window: rounds
// are cheap, and a sound that is truly off still fails them all.
constexpr int kLevelRounds = 8;
constexpr int kTakes = 3;
constexpr uint32_t kTakeSeed = 0x5eed;

// "Main Volume": the last level on the way out, -30..0 dB in 0.2 dB steps.
constexpr const char* kMainVolume = "Main Volume";
constexpr int32_t kProgramName = 618;

struct Measured {
  double mainDb = 0.0;
  Meter meter;
};

// An instance seeds its random sequence (free-running phases, noise, the
// LFOs' random tables, random orders) from the clock while it is created:
// each take reads a clock of its own fixed stamp then, so a level found once
// is found on every build and the bank comes out the same on every machine.
uint32_t gTakeStamp = 0;
uint32_t TakeStamp() {
  return gTakeStamp;
}

std::unique_ptr<BankInstrument> NewTake(int take) {
  gTakeStamp = kTakeSeed + static_cast<uint32_t>(take);
  const platform::ClockSource previous = platform::SetClockSource(&TakeStamp);
  auto instrument = std::make_unique<BankInstrument>();
  platform::SetClockSource(previous);
  return instrument;
}

// Fresh instances with the sound set at the given main volume (none: the
// sound's own), its chord rendered. Phases, noise and random orders differ
// from one take to the next: the loudest take counts.
Measured Play(const Sound& sound, const FactorySamples& samples, const double* mainDb) {
  Measured m;
  for (int take = 0; take < kTakes; ++take) {
    const std::unique_ptr<BankInstrument> made = NewTake(take);
    BankInstrument& instrument = *made;
    SoundProgram program(instrument, samples);
    sound.make(program);
    program.Verify();
    if (mainDb != nullptr) instrument.Set(kMainVolume, *mainDb);
    m.mainDb = instrument.StoredInt(instrument.Index(kMainVolume)) / 5.0;
    instrument.PlayChord(kChord, kVelocity, kHold, kTail);
    const double peakDb = 20.0 * std::log10(std::max(instrument.Peak(), 1e-9f));
    if (take == 0 || peakDb > m.meter.peakDb) {
      m.meter = Meter(instrument.Rendered(), BankInstrument::kRate, kHold);
      m.meter.peakDb = peakDb;
    }
  }
  return m;
}

// The main volume that puts the chord's peak at the target.
bool Level(const Sound& sound, const FactorySamples& samples, Measured& result) {
  result = Play(sound, samples, nullptr);
  for (int round = 0; round < kLevelRounds; ++round) {
    if (result.meter.peakDb < kSilentDb) return false;
    if (std::fabs(result.meter.peakDb - kTargetDb) <= kToleranceDb) return true;
    double wanted = std::round((result.mainDb + kTargetDb - result.meter.peakDb) * 5.0) / 5.0;
    wanted = std::clamp(wanted, -30.0, 0.0);
    if (wanted == result.mainDb) return result.meter.peakDb < kTargetDb + kToleranceDb;
    result = Play(sound, samples, &wanted);
  }
  return result.meter.peakDb < kTargetDb + kToleranceDb;
}

}  // namespace

bool MakeFactoryBanks(const std::string& dataFolder, const std::string& scratch) {
  // Saving below works in each bank folder, so a relative argument is taken
  // from where the program started.
  const fs::path data = fs::absolute(dataFolder);
  const std::string sources = scratch + "/sources";
  fs::create_directories(sources);
  const FactorySamples samples = MakeSamples(sources);
  bool ok = true;
  for (const Bank& bank : Banks()) {
    const fs::path folder = data / "Velmot 3 Banks" / bank.name;
    fs::create_directories(folder);
    for (const Sound& sound : bank.sounds) {
      Measured m;
      if (!Level(sound, samples, m)) {
        std::fprintf(stderr, "bankmaker: %s: level %.1f dBFS cannot be set (main volume %.1f dB)\n", sound.name,
                     m.meter.peakDb, m.mainDb);
        ok = false;
        continue;
      }
      // The levelled sound once more, saved as the editor saves it.
      BankInstrument instrument;
      SoundProgram program(instrument, samples);
      sound.make(program);
      instrument.Set(kMainVolume, m.mainDb);
      instrument.SetIndexText(kProgramName, sound.name);
      // Saved from inside the bank folder, the preset names its samples
      // relative to itself ("./Metal Tine.Q9X"): a loaded preset looks for
      // its samples beside it by file name, so the bank plays wherever it is
      // installed and names no folder of the build tree.
      fs::current_path(folder);
      instrument.Save(std::string("./") + sound.name + ".fxp");
      std::printf("%-24s main %5.1f dB  peak %5.1f dBFS  %s  | %s\n", sound.name, m.mainDb, m.meter.peakDb,
                  m.meter.Summary().c_str(), sound.shows);
    }
  }
  return ok;
}

}  // namespace bankmaker
