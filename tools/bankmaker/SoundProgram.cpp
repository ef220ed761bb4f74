/*
 * Writes one sound's settings into in_, by parameter name, by raw index into the parameter map, or
 * by entry text. Each method turns one musical setting into the names or indices it touches,
 * numbering them by layer, filter path, slot or LFO; most names use the 1-based number, but the
 * type entries of layers and filters use it less one. Effect records each slot and type it sets so
 * that Verify, called afterwards, can read the shown types back and stop the program on a
 * mismatch. Zones alone goes past the parameters to the multisample store.
 */
#include "tools/bankmaker/SoundProgram.h"

#include <cstdio>
#include <cstdlib>

#include "shell/StepSeqPatternText.h"
#include "waves/WaveRAM2.h"

namespace bankmaker {
namespace {

// Editor-only entries of the parameter map (no host name): the file of each
// layer's time sampler and wavetable, the root of each wavetable, the route
// columns of the matrix, the arpeggiator and the velocity settings.
constexpr int32_t kTimeSampleFile = 702;
constexpr int32_t kWavetableRoot = 734;
constexpr int32_t kWavetableFile = 746;
constexpr int32_t kRouteSource = 660;
constexpr int32_t kRouteDestination = 670;
constexpr int32_t kRouteAmount = 680;
constexpr int32_t kArpPattern = 648;
constexpr int32_t kArpMode = 649;
constexpr int32_t kArpResolution = 650;
constexpr int32_t kArpLength = 651;
constexpr int32_t kArpNoteLength = 652;
constexpr int32_t kArpOctaves = 653;
constexpr int32_t kArpPlayedVelocity = 655;
constexpr int32_t kVoiceCount = 961;
constexpr int32_t kVelocityToVolume = 962;
constexpr int32_t kVelocityToCutoff[2] = {963, 964};
// The 5.1 switches: layer 1, layer 2, path 1, path 2, effect panners 1 to 3.
constexpr int32_t kPlacementSwitch = 510;

// Any printf pattern with one int; text past 63 characters is cut off.
std::string Name(const char* pattern, int n) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, n);
  return text;
}

}  // namespace

void SoundProgram::Layer(int n, const char* kind, double levelDb) {
  // The type entry counts from 0 ("Gen 0 Type" is layer 1) while the on/off switch and volume use
  // n itself.
  in_.SetEntry(Name("Gen %d Type", n - 1).c_str(), kind);
  in_.Set(Name("Gen %d OnOff", n).c_str(), 1);
  in_.Set(Name("Gen %d Volume", n).c_str(), levelDb);
}

void SoundProgram::LayerOff(int n) {
  in_.Set(Name("Gen %d OnOff", n).c_str(), 0);
}

void SoundProgram::Oscillator(int n, double wave, double width, int octave, int semitone, int cent) {
  in_.Set(Name("Osc %d Wave", n).c_str(), wave);
  in_.Set(Name("Osc %d Symm", n).c_str(), width);
  in_.Set(Name("Osc %d Oct", n).c_str(), octave);
  in_.Set(Name("Osc %d Semi", n).c_str(), semitone);
  in_.Set(Name("Osc %d Cent", n).c_str(), cent);
}

void SoundProgram::Spread(int n, const char* kind, double cents, bool freeRun) {
  const std::string k = kind;
  // kind is compared as text: oscillators also get a free-run switch, and any kind other than the
  // two named is treated as a wavetable.
  if (k == kOscillator) {
    in_.Set(Name("Osc %d Spread", n).c_str(), cents);
    in_.Set(Name("Osc %d Freerun", n).c_str(), freeRun ? 1 : 0);
  } else if (k == kTimeSampler) {
    in_.Set(Name("Gen-Tim %d Spread", n).c_str(), cents);
  } else {
    in_.Set(Name("Gen-WT %d Spread", n).c_str(), cents);
  }
}

void SoundProgram::Routing(int pair, const char* mode) {
  // Pair 0 sets "Osc 1 Routing"; any other value sets "Osc 3 Routing".
  in_.SetEntry(pair == 0 ? "Osc 1 Routing" : "Osc 3 Routing", mode);
}

void SoundProgram::Balance(int n, double balance) {
  in_.Set(Name("Gen %d Balance", n).c_str(), balance);
}

void SoundProgram::TimeSample(int n, const std::string& file, double time, bool fullLoop, bool reverse) {
  // Layer 1's file sits at index 702 and layer 2's at 703.
  in_.SetIndexText(kTimeSampleFile + n - 1, file.c_str());
  in_.Set(Name("Gen-Tim %d Timescale", n).c_str(), time);
  in_.Set(Name("Gen-Tim %d Looprse", n).c_str(), fullLoop ? 1 : 0);
  in_.Set(Name("Gen-Tim %d Reverse", n).c_str(), reverse ? 1 : 0);
}

void SoundProgram::Wavetable(int n, const std::string& file, int root, double ride, double rideTrack) {
  // Layer 2 uses root index 735 and file index 747.
  in_.SetIndex(kWavetableRoot + n - 1, root);
  in_.SetIndexText(kWavetableFile + n - 1, file.c_str());
  in_.Set(Name("Gen-WT %d Ride", n).c_str(), ride);
  in_.Set(Name("Gen-WT %d Ride-Track", n).c_str(), rideTrack);
}

void SoundProgram::Zones(int n, const std::vector<SampleZone>& zones) {
  // The zones are no host parameters: the product's own calls on the
  // multisample part, as its editor panel makes them.
  WaveRAM2_c& part = in_.Object().GetMultisampleStore(n - 1);
  for (size_t z = 0; z < zones.size(); ++z) {
    const SampleZone& zone = zones[z];
    const auto field = [&](int32_t f) { return WaveRAM2_c::ZoneParam(static_cast<int32_t>(z), f); };
    // The file is set first and the zone read back: a zone whose sample has no data stops the
    // program rather than leaving a silent zone.
    part.SetText(0, field(WaveRAM2_c::kFilename), zone.path.c_str());
    const WaveSample_c& sample = part.GetZone(static_cast<int32_t>(z));
    if (!sample.HasData()) {
      std::fprintf(stderr, "bankmaker: the zone does not load: %s\n", zone.path.c_str());
      std::exit(1);
    }
    part.SetInt(0, field(WaveRAM2_c::kRoot), zone.root);
    part.SetInt(0, field(WaveRAM2_c::kZoneLo), zone.low);
    part.SetInt(0, field(WaveRAM2_c::kZoneHi), zone.high);
    // The loops hold whole cycles already: no snapping to zero crossings.
    part.SetInt(0, field(WaveRAM2_c::kSuppressAutoXCross), 1);
    // The end frame is the last frame of the loaded file; loopEnd 0, as the drums keep it, leaves
    // a one-shot.
    part.SetInt(0, field(WaveRAM2_c::kEndFrame), sample.frameCount_ - 1);
    part.SetInt(0, field(WaveRAM2_c::kLoopEndFrame), zone.loopEnd);
    part.SetInt(0, field(WaveRAM2_c::kLoopStartFrame), zone.loopStart);
  }
}

void SoundProgram::Classic(int p, const char* type, double cutoff, double resonance, double envDepth,
                           double keyFollow) {
  in_.SetEntry(Name("Fil %d Type", p - 1).c_str(), "Classic");
  in_.Set(Name("Fil %d OnOff", p).c_str(), 1);
  // Index p-1 picks the path; Alltype writes its morph at index 2 + p - 1, 2 for path 1.
  in_.SetEntry("Filter Type", type, p - 1);
  in_.Set(Name("Fil %d Cutoff", p).c_str(), cutoff);
  in_.Set(Name("Fil %d Reson.", p).c_str(), resonance);
  in_.Set("Filter Env-Depth", envDepth, p - 1);
  in_.Set("Filter Track", keyFollow, p - 1);
}

void SoundProgram::Alltype(int p, double morph, bool steep, double cutoff, double resonance, double envDepth) {
  in_.SetEntry(Name("Fil %d Type", p - 1).c_str(), "Alltype");
  in_.Set(Name("Fil %d OnOff", p).c_str(), 1);
  in_.Set("Filter Type", morph, 2 + p - 1);
  in_.SetEntry("Filter Slope", steep ? "24 dB" : "12 dB", p - 1);
  in_.Set(Name("Fil %d Cutoff", p).c_str(), cutoff);
  in_.Set(Name("Fil %d Reson.", p).c_str(), resonance);
  in_.Set("Filter Env-Depth", envDepth, p - 1);
}

void SoundProgram::Saturation(int p, double amount) {
  in_.Set(Name("Saturation %d", p).c_str(), amount);
}

void SoundProgram::FilterEnvelope(int p, const Envelope& e) {
  in_.Set(Name("Filter %d Attack", p).c_str(), e.attack);
  in_.Set(Name("Filter %d Decay", p).c_str(), e.decay);
  in_.Set(Name("Filter %d Sustain", p).c_str(), e.sustain);
  in_.Set(Name("Filter %d Release", p).c_str(), e.release);
}

void SoundProgram::AmpEnvelope(const Envelope& e) {
  in_.Set("Amp Attack", e.attack);
  in_.Set("Amp Decay", e.decay);
  in_.Set("Amp Sustain", e.sustain);
  in_.Set("Amp Release", e.release);
}

void SoundProgram::ModEnvelope(int m, const Envelope& e) {
  in_.Set(Name("Mod %d Attack", m).c_str(), e.attack);
  in_.Set(Name("Mod %d Decay", m).c_str(), e.decay);
  in_.Set(Name("Mod %d Sustain", m).c_str(), e.sustain);
  in_.Set(Name("Mod %d Release", m).c_str(), e.release);
}

void SoundProgram::Velocity(double volume, double cutoff) {
  in_.SetIndex(kVelocityToVolume, volume);
  // The one cutoff amount goes to both 963 and 964.
  for (int32_t index : kVelocityToCutoff) in_.SetIndex(index, cutoff);
}

void SoundProgram::Lfo(int k, const char* wave, double hz, const char* sync, double delay, double attack) {
  in_.SetEntry(Name("LFO %d Wave", k).c_str(), wave);
  in_.Set(Name("LFO %d Frequency", k).c_str(), hz);
  // A null sync selects the entry " Off ", spaces included.
  in_.SetEntry(Name("LFO %d Sync", k).c_str(), sync != nullptr ? sync : " Off ");
  in_.Set(Name("LFO %d Delay", k).c_str(), delay);
  in_.Set(Name("LFO %d Atack", k).c_str(), attack);
}

void SoundProgram::Route(int r, Source source, Destination destination, double amount) {
  // Route r writes its three columns at 660, 670 and 680 plus r-1; the enums go in as their
  // integer values.
  in_.SetIndex(kRouteSource + r - 1, static_cast<int32_t>(source));
  in_.SetIndex(kRouteDestination + r - 1, static_cast<int32_t>(destination));
  in_.SetIndex(kRouteAmount + r - 1, amount);
}

void SoundProgram::Effect(int s, const char* type, double wet) {
  in_.SetEntry(Name("Effect %d Type", s).c_str(), type);
  // Recorded so Verify can check the slot later.
  effects_.emplace_back(s, type);
  in_.Set(Name("Effect %d Operation", s).c_str(), 1);
  in_.Set(Name("Fx %d Wet", s).c_str(), wet);
}

void SoundProgram::EffectOff(int s) {
  in_.Set(Name("Effect %d Operation", s).c_str(), 0);
}

std::string SoundProgram::RackName(int s, const char* nameWithRack) {
  std::string name = nameWithRack;
  const size_t at = name.find('#');
  // Only the first '#' is replaced: slot 1 gives '1', slot 2 gives '2', any other slot 'X'; a name
  // without '#' passes unchanged.
  if (at != std::string::npos) name[at] = s == 1 ? '1' : (s == 2 ? '2' : 'X');
  return name;
}

void SoundProgram::SlotParam(int s, const char* nameWithRack, double value) {
  in_.Set(RackName(s, nameWithRack).c_str(), value);
}

void SoundProgram::SlotEntry(int s, const char* nameWithRack, const char* entry) {
  in_.SetEntry(RackName(s, nameWithRack).c_str(), entry);
}

void SoundProgram::Voices(int voices, double glide) {
  in_.SetIndex(kVoiceCount, voices);
  // A glide of zero or less leaves the glide settings untouched.
  if (glide > 0.0) {
    in_.SetEntry("Glide Mode", "On");
    in_.Set("Glide Time", glide);
  }
}

void SoundProgram::Arpeggio(const char* mode, const char* resolution, int octaves, int noteLength,
                            const std::vector<int>& velocities, int playedVelocity) {
  in_.SetIndexEntry(kArpMode, mode);
  in_.SetIndexEntry(kArpResolution, resolution);
  in_.SetIndex(kArpOctaves, octaves);
  in_.SetIndex(kArpNoteLength, noteLength);
  in_.SetIndex(kArpPlayedVelocity, playedVelocity);
  // With no velocities the mode, resolution, octaves, note length and played velocity are still
  // set, but the pattern and length are left as they were.
  if (velocities.empty()) return;
  // The pattern repeats over every step; the length plays the first ones.
  StepSeqPatternText pattern;
  // The velocities repeat over every step at note 60: {100, 60, 80} fills 100, 60, 80, 100, ...
  // and sets the length to 3.
  for (int32_t i = 0; i < StepSeqPatternText::kSteps; ++i) {
    pattern.SetStep(i, StepSeqStep{60, static_cast<uint8_t>(velocities[static_cast<size_t>(i) % velocities.size()])});
  }
  pattern.SetLength(static_cast<int32_t>(velocities.size()));
  in_.SetIndex(kArpLength, static_cast<double>(velocities.size()));
  in_.SetIndexText(kArpPattern, pattern.GetText());
}

void SoundProgram::PlacePath(int p, double leftRight, double frontRear, double centreDb) {
  // Path switches follow the two layer switches: path 1 is 512, path 2 is 513.
  in_.SetIndex(kPlacementSwitch + 2 + p - 1, 1);
  in_.Set(Name("51 LR Fil %d", p).c_str(), leftRight);
  in_.Set(Name("51 FR Fil %d", p).c_str(), frontRear);
  in_.Set(Name("51 Cen Fil %d", p).c_str(), centreDb);
}

void SoundProgram::PlaceEffects(int panner, double leftRight, double frontRear) {
  static const char* const kNames[] = {"Fx 1", "Fx 4", "Fx 6"};
  // panner counts from 0 here: 0, 1, 2 switch 514, 515, 516 and name "Fx 1", "Fx 4", "Fx 6".
  in_.SetIndex(kPlacementSwitch + 4 + panner, 1);
  in_.Set((std::string("51 LR ") + kNames[panner]).c_str(), leftRight);
  in_.Set((std::string("51 FR ") + kNames[panner]).c_str(), frontRear);
}

void SoundProgram::Verify() {
  for (const auto& [slot, type] : effects_) {
    const std::string shown = in_.Display(in_.Index(Name("Effect %d Type", slot).c_str()));
    // A prefix test, so the shown text may carry more after the type name.
    if (shown.rfind(type, 0) != 0) {
      std::fprintf(stderr, "bankmaker: effect slot %d holds %s, not %s\n", slot, shown.c_str(), type.c_str());
      std::exit(1);
    }
  }
}

}  // namespace bankmaker
