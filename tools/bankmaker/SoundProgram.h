// SoundProgram: the settings of one factory sound in the words of the
// instrument's panels (layers, filter paths, envelopes, matrix routes,
// effect slots, 5.1 placement, arpeggiator), each a host parameter of the
// product set through BankInstrument. The product's own defaults stand for
// whatever a sound does not set: every sound starts where a new user does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankmaker/BankInstrument.h"
#include "tools/bankmaker/SampleSynth.h"

namespace bankmaker {

// Modulation sources and destinations by their value in the matrix lists.
enum class Source : int32_t {
  kNoteLog = 0,
  kVelocity = 2,
  kAftertouch = 3,
  kModWheel = 5,
  kLfo1 = 13,
  kLfo2 = 14,
  kLfo3 = 15,
  kLfo4 = 16,
  kModEnv1 = 19,
  kModEnv2 = 20,
  kFilterEnv1 = 21,
  kArpeggiator = 25,
  kAlternate = 26,
};
enum class Destination : int32_t {
  kGen1Amplitude = 0,
  kGen1Pitch = 1,
  kGen1Aux = 2,
  kGen1Balance = 3,
  kGen1SampleStart = 4,
  kGen2Amplitude = 5,
  kGen2Pitch = 6,
  kGen2Aux = 7,
  kGen3Pitch = 11,
  kGen3Aux = 12,
  kFilter1Cutoff = 18,
  kFilter1Resonance = 19,
  kFilter1Aux = 21,
  kFilter1Pan = 22,
  kFilter2Cutoff = 24,
  kFilter2Pan = 28,
  kMainAmplitude = 30,
  kMainPitch = 31,
  kRouteDepth4 = 35,
  kLfo1Speed = 36,
  kLoop1Start = 38,
};

// Generator kinds as the layer type lists name them.
inline constexpr const char* kOscillator = "Oscillator";
inline constexpr const char* kTimeSampler = "Time Sampler";
inline constexpr const char* kWavetable = "Tolvaren";
inline constexpr const char* kLoopSampler = "Loop Sampler";

// Effect types as the slot type lists name them.
inline constexpr const char* kDelay = "DELAY";
inline constexpr const char* kStereoDelay = "ST-DELAY";
inline constexpr const char* kPingPong = "PING PONG";
inline constexpr const char* kChorus = "CHORUS";
inline constexpr const char* kPhaser = "PHASER";
inline constexpr const char* kFilterFx = "FILTER";
inline constexpr const char* kReverb = "REVERB";
inline constexpr const char* kFlanger = "FLANGER";
inline constexpr const char* kGator = "GATOR";
inline constexpr const char* kEnhancer = "ST-ENHANC";
inline constexpr const char* kEqualiser = "PARAM-EQ";
inline constexpr const char* kCrusher = "CRUSHER";

struct Envelope {
  double attack, decay, sustain, release;
};

class SoundProgram {
 public:
  SoundProgram(BankInstrument& instrument, const FactorySamples& samples) : in_(instrument), samples_(samples) {}

  BankInstrument& In() { return in_; }
  const FactorySamples& Samples() const { return samples_; }

  // Layer n (1..4): its generator kind and level; the others are left as
  // they are. Off switches the layer off.
  void Layer(int n, const char* kind, double levelDb);
  void LayerOff(int n);
  // The analog oscillator of layer n: morph from falling saw (0) to pulse
  // (1), the pulse width (0.05..1), octave, semitone and cent.
  void Oscillator(int n, double wave, double width, int octave = 0, int semitone = 0, int cent = 0);
  // Detuned copies (cents) of layer n's generator, and their free phases.
  void Spread(int n, const char* kind, double cents, bool freeRun = false);
  // How layer 1 feeds layer 2 (pair 0) or layer 3 feeds layer 4 (pair 1):
  // "Mix", "AM", "FM".
  void Routing(int pair, const char* mode);
  // Layer n between filter path 1 (-1) and path 2 (+1).
  void Balance(int n, double balance);
  // The time sampler of layer n plays file, stretched to time (1: as
  // recorded), the whole sample repeated or not.
  void TimeSample(int n, const std::string& file, double time, bool fullLoop, bool reverse = false);
  // The wavetable of layer n, cut from file (root key), ridden at ride.
  void Wavetable(int n, const std::string& file, int root, double ride, double rideTrack = 0.0);
  // The loop sampler of layer n (1 or 2) plays these zones.
  void Zones(int n, const std::vector<SampleZone>& zones);

  // Filter path p (1 or 2): kind "Classic" (ladder, types LP12, LP24, BP,
  // HP) or "Alltype" (morph 0..1 through its responses, slope 12 or 24 dB),
  // cutoff, resonance (0..100), envelope depth (0..1) and key follow.
  void Classic(int p, const char* type, double cutoff, double resonance, double envDepth, double keyFollow = 0.0);
  void Alltype(int p, double morph, bool steep, double cutoff, double resonance, double envDepth);
  void Saturation(int p, double amount);
  void FilterEnvelope(int p, const Envelope& e);
  void AmpEnvelope(const Envelope& e);
  void ModEnvelope(int m, const Envelope& e);
  // Velocity to volume and to the cutoff of both paths (0..1).
  void Velocity(double volume, double cutoff);

  // LFO k (1..4): wave ("Sine", "Triang", "Sawtoo", "Square", "Noise",
  // "Sam&Ho"), rate in hertz, or synced to a note value when given.
  void Lfo(int k, const char* wave, double hz, const char* sync = nullptr, double delay = 0.0, double attack = 0.0);
  // Matrix route r (1..10).
  void Route(int r, Source source, Destination destination, double amount);

  // Effect slot s (1..6): type, mix, switched on. Slots 3 to 6 share one
  // rack and keep distinct types: Verify tells whether a later choice moved
  // an earlier one.
  void Effect(int s, const char* type, double wet);
  void EffectOff(int s);
  // A parameter of the module behind slot s: racks "1", "2" or "X" in the
  // host names ("Reverb 1 Room", "Reverb X Room").
  void SlotParam(int s, const char* nameWithRack, double value);
  void SlotEntry(int s, const char* nameWithRack, const char* entry);

  // Polyphony (1 mono .. 12, 13 all), glide time (seconds; 0 off).
  void Voices(int voices, double glide = 0.0);

  // The arpeggiator: mode ("Up", "Down", "Up/Down", "Random", "Chord",
  // "AsPlayed", "Mod-Only"), resolution ("1/16"), octaves, note length (%),
  // and a velocity pattern (0 rest, 128 tie) repeated to length steps.
  void Arpeggio(const char* mode, const char* resolution, int octaves, int noteLength,
                const std::vector<int>& velocities = {}, int playedVelocity = 0);

  // 5.1: switches the path panners or the effect-bus panners on and places
  // them (left -1..right 1, front -1..rear 1).
  void PlacePath(int p, double leftRight, double frontRear, double centreDb = -60.0);
  void PlaceEffects(int panner, double leftRight, double frontRear);

  // Stops the program when a setting made earlier was changed by a later
  // one (the effect types).
  void Verify();

 private:
  // Replaces "#" in the name by the rack of slot s.
  static std::string RackName(int s, const char* nameWithRack);

  BankInstrument& in_;
  const FactorySamples& samples_;
  std::vector<std::pair<int, std::string>> effects_;
};

}  // namespace bankmaker
