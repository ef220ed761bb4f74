/*
 * Builds the factory sounds as recipe functions, each taking a fresh SoundProgram, calling Clean
 * first and then setting layers, filter paths, envelopes, modulation routes and effect slots. The
 * kBanks table pairs every recipe with the name it is saved under and the line printed beside it,
 * and Banks() hands that table to the bank builder. The builder runs each recipe on new instances
 * and moves Main Volume until the test chord peaks near its target, so the layer levels given here
 * only set the balance between layers; overall loudness is decided afterwards. One recipe may
 * build on another, as LoFiDrums does on SynthDrumKit.
 */
#include "tools/bankmaker/FactoryList.h"

namespace bankmaker {
namespace {

// Every sound starts from the instrument's defaults with the parts a new
// program has switched on but plays nothing useful through (the second
// layer's empty time sampler, the two delays) switched off.
void Clean(SoundProgram& p) {
  // Recipes that use layer 2 set it again with Layer(2, ...) after this call, so Clean has to run
  // before anything else in a recipe or it would undo that layer.
  p.LayerOff(2);
  // Effect slots 1 and 2 start empty of the default delays; a recipe that puts an effect in slot 1
  // or 2 does so after Clean, and slots 3 to 5 are used without being cleared here.
  p.EffectOff(1);
  p.EffectOff(2);
}

// Both filter paths alike, the layers split evenly between them.
void BothPaths(SoundProgram& p, const char* type, double cutoff, double resonance, double envDepth,
               const Envelope& env) {
  // Paths 1 and 2 inclusive get identical settings; where a recipe passes envDepth 0.0 it also
  // passes the flat {0.001, 0.1, 1.0, 0.1} envelope, since that envelope then has no effect on the
  // cutoff.
  for (int path = 1; path <= 2; ++path) {
    p.Classic(path, type, cutoff, resonance, envDepth);
    p.FilterEnvelope(path, env);
  }
}

// The white keys of the octave from middle C play the kit as well, so the
// drums answer a chord there too.
std::vector<SampleZone> KitWithMiddleOctave(const std::vector<SampleZone>& gm) {
  // Starts from a full copy, so every original zone stays in place and the middle-octave copies
  // are appended after them.
  std::vector<SampleZone> zones = gm;
  // Each pair maps a white key of the middle octave to the kit key whose zones it repeats; keys 60
  // to 72 are the ones the levelling chord plays, so the kit sounds on that chord.
  const struct {
    int key, gmKey;
  } extra[] = {{60, 36}, {62, 38}, {64, 42}, {65, 39}, {67, 46}, {69, 41}, {71, 37}, {72, 49}};
  // Every zone rooted on gmKey is copied, so a kit key with several zones yields several copies
  // and one with none adds nothing. Example: for {62, 38} each zone with root 38 is copied with
  // root, low and high all 62, so key 62 alone reaches the copy. The result holds gm.size() zones
  // plus one per match.
  for (const auto& e : extra) {
    for (const SampleZone& z : gm) {
      if (z.root != e.gmKey) continue;
      SampleZone copy = z;
      copy.root = e.key;
      copy.low = e.key;
      copy.high = e.key;
      zones.push_back(copy);
    }
  }
  // Returned by value; the caller's drum zones are left as they were.
  return zones;
}

// ---- pads and strings ----------------------------------------------------------

void GlassCathedral(SoundProgram& p) {
  Clean(p);
  // The third argument sets this layer's level against the other layer; the sound's final level
  // comes from the Main Volume the builder picks afterwards.
  p.Layer(1, kWavetable, -3.0);
  p.Wavetable(1, p.Samples().spectralSweep, 48, 0.25);
  p.Layer(2, kOscillator, -10.0);
  // Read against the bank lines, the arguments run: wave shape (0.0 here a saw), a shape amount,
  // an octave offset, a semitone offset and a detune, here 7 to detune the saw.
  p.Oscillator(2, 0.0, 1.0, 0, 0, 7);
  BothPaths(p, "LP24", 900.0, 20.0, 0.6, {2.5, 3.0, 0.4, 3.0});
  p.AmpEnvelope({1.2, 1.0, 1.0, 3.0});
  p.Effect(1, kReverb, 0.5);
  // Each SlotParam and SlotEntry here follows the Effect call that filled the same slot, and names
  // the parameter as "<effect> # <name>".
  p.SlotParam(1, "Reverb # Room", 8.0);
  p.Effect(2, kChorus, 0.4);
}

// The same shape as GlassCathedral but one layer thickened by Spread instead of a second detuned
// layer.
void WarmStrings(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0);
  // The trailing true appears only on the sounds whose bank lines say free-running detuned copies;
  // without it the copies are detuned but not described as free-running.
  p.Spread(1, kOscillator, 12.0, true);
  BothPaths(p, "LP24", 2500.0, 10.0, 0.3, {0.4, 1.5, 0.5, 1.0});
  p.AmpEnvelope({0.35, 1.0, 1.0, 0.9});
  p.Effect(1, kChorus, 0.5);
  // Slot 2 stays empty from Clean while slots 3 and 4 carry the enhancer and reverb after the
  // chorus in slot 1.
  p.Effect(3, kEnhancer, 0.5);
  p.Effect(4, kReverb, 0.25);
}

void GhostChoir(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kTimeSampler, -3.0);
  // Going by the bank line, 4.0 is the stretch factor; DarkDrone passes 32.0 for its 32-fold
  // stretch.
  p.TimeSample(1, p.Samples().choir, 4.0, true);
  // A fixed, wide-open filter: the choir is shaped by its own sample, not by a filter sweep.
  BothPaths(p, "LP12", 6000.0, 0.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.6, 1.0, 1.0, 2.5});
  p.Effect(1, kFlanger, 0.3);
  p.Effect(3, kReverb, 0.5);
}

void BowedEnsemble(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kLoopSampler, -3.0);
  // A loop sampler layer gets its notes from zones rather than from a single source, and no filter
  // call follows, so the filters stay where Clean left them.
  p.Zones(1, p.Samples().strings);
  p.AmpEnvelope({0.2, 1.0, 1.0, 1.2});
  p.Effect(3, kEqualiser, 1.0);
  // Two EQ bands: a cut of 4 dB near 250 Hz and a lift of 3 dB near 3500 Hz.
  p.SlotParam(3, "EQ # Freq 1", 250.0);
  p.SlotParam(3, "EQ # Gain 1", -4.0);
  p.SlotParam(3, "EQ # Freq 2", 3500.0);
  p.SlotParam(3, "EQ # Gain 2", 3.0);
  p.Effect(4, kReverb, 0.4);
}

void AlltypeSweepPad(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.3, 0.7);
  p.Spread(1, kOscillator, 8.0);
  p.Layer(2, kOscillator, -6.0);
  p.Oscillator(2, 0.0, 1.0, -1);
  for (int path = 1; path <= 2; ++path) {
    // Both paths get the same alltype settings; the opposite sweep the bank line names comes from
    // the two routes below, not from here.
    p.Alltype(path, 0.2, true, 700.0, 55.0, 0.0);
  }
  p.Lfo(1, "Sine", 0.15);
  // Depths of +0.25 and -0.25 from the same LFO move the two cutoffs in opposite directions, so
  // one opens while the other closes.
  p.Route(1, Source::kLfo1, Destination::kFilter1Cutoff, 0.25);
  p.Route(2, Source::kLfo1, Destination::kFilter2Cutoff, -0.25);
  p.AmpEnvelope({0.8, 1.0, 1.0, 2.0});
  p.Effect(1, kStereoDelay, 0.3);
  p.Effect(3, kReverb, 0.35);
}

void FormantVox(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kWavetable, -3.0);
  p.Wavetable(1, p.Samples().spectralSweep, 48, 0.6, 0.3);
  // Two alltype filters with different centres, 1100 Hz and 2400 Hz, one per path, give two
  // resonant peaks at once.
  p.Alltype(1, 0.5, false, 1100.0, 60.0, 0.3);
  p.Alltype(2, 0.5, false, 2400.0, 60.0, 0.3);
  p.FilterEnvelope(1, {0.3, 1.0, 0.5, 1.0});
  p.FilterEnvelope(2, {0.3, 1.0, 0.5, 1.0});
  // The two trailing values appear only on LFOs of sounds whose bank lines say delayed vibrato;
  // the nullptr leaves the LFO unsynced.
  p.Lfo(2, "Triang", 4.5, nullptr, 0.4, 0.6);
  // A pitch depth of 0.004 is a small fraction of the range, enough for vibrato rather than a
  // pitch swing.
  p.Route(1, Source::kLfo2, Destination::kMainPitch, 0.004);
  p.AmpEnvelope({0.15, 1.0, 1.0, 0.8});
  p.Effect(1, kChorus, 0.3);
  p.Effect(3, kReverb, 0.3);
}

void PhasingDrone(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kWavetable, -3.0);
  p.Wavetable(1, p.Samples().spectralSweep, 48, 0.05);
  p.Layer(2, kOscillator, -8.0);
  p.Oscillator(2, 0.0, 1.0, -1, 0, -5);
  BothPaths(p, "LP24", 1800.0, 25.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({1.5, 1.0, 1.0, 3.5});
  p.Effect(1, kPhaser, 0.6);
  // The phaser runs slowly with strong feedback, the deep phasing the bank line describes.
  p.SlotParam(1, "Phaser # Rate", 0.12);
  p.SlotParam(1, "Phaser # Feedback", 0.7);
  p.Effect(3, kReverb, 0.4);
}

void FrozenSpectrum(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kWavetable, -3.0);
  p.Wavetable(1, p.Samples().spectralSweep, 48, 0.0);
  // Spread also works on a wavetable layer, here with 9.0 instead of the oscillator recipes' 12.0
  // to 25.0.
  p.Spread(1, kWavetable, 9.0);
  // The wave position walks back and forth under a slow LFO.
  p.Lfo(3, "Sine", 0.08);
  // kGen1Aux is the layer-1 generator's extra control: here the wave position of a wavetable,
  // while PwmBrass sends the same destination to a pulse and gets pulse-width modulation.
  p.Route(1, Source::kLfo3, Destination::kGen1Aux, 0.45);
  BothPaths(p, "LP12", 5000.0, 0.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.9, 1.0, 1.0, 2.5});
  p.Effect(1, kReverb, 0.45);
  p.Effect(2, kEnhancer, 0.5);
}

void GatedTrancePad(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0);
  // The widest spread of the pads, 18.0, before the gator chops the sound.
  p.Spread(1, kOscillator, 18.0, true);
  BothPaths(p, "LP24", 3500.0, 15.0, 0.2, {0.001, 0.5, 0.6, 0.5});
  p.AmpEnvelope({0.05, 1.0, 1.0, 0.6});
  p.Effect(3, kGator, 1.0);
  // The gator's sync is a list parameter, so it is set by the text of its entry rather than by a
  // number.
  p.SlotEntry(3, "Gator # Sync", "1/16");
  p.Effect(4, kReverb, 0.3);
}

void SurroundSwirl(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0, 0, 0, -6);
  p.Layer(2, kWavetable, -4.0);
  p.Wavetable(2, p.Samples().spectralSweep, 48, 0.3);
  // Going by the bank lines, -1.0 and 1.0 send layer 1 wholly to path 1 and layer 2 to path 2, so
  // placing the paths below places the layers.
  p.Balance(1, -1.0);
  p.Balance(2, 1.0);
  BothPaths(p, "LP24", 1500.0, 15.0, 0.4, {1.5, 2.0, 0.5, 2.0});
  // Path 1 front left, path 2 rear right; an LFO sweeps each across.
  p.PlacePath(1, -0.8, -0.8);
  p.PlacePath(2, 0.8, 0.8);
  p.Lfo(1, "Sine", 0.2);
  p.Route(1, Source::kLfo1, Destination::kFilter1Pan, 0.8);
  // The same LFO with opposite depths pans the two paths in opposite directions, keeping them
  // apart while they swirl.
  p.Route(2, Source::kLfo1, Destination::kFilter2Pan, -0.8);
  p.AmpEnvelope({1.0, 1.0, 1.0, 2.5});
  p.Effect(3, kReverb, 0.4);
  // The effects get a placement of their own in the surround field, separate from the two paths.
  p.PlaceEffects(1, 0.0, 0.5);
}

void AftertouchSwell(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 1.0, 0.5);
  p.Layer(2, kOscillator, -5.0);
  p.Oscillator(2, 0.0, 1.0, 1, 0, 4);
  BothPaths(p, "LP24", 600.0, 20.0, 0.3, {0.8, 2.0, 0.6, 1.5});
  // Pressing into the keys opens the filter and the mod wheel adds
  // vibrato.
  p.Route(1, Source::kAftertouch, Destination::kFilter1Cutoff, 0.35);
  p.Route(2, Source::kAftertouch, Destination::kFilter2Cutoff, 0.35);
  p.Lfo(1, "Sine", 5.0);
  // Route 4 starts with depth 0.0, so the LFO does not touch pitch until route 3 below raises that
  // depth from the mod wheel; route numbers need not follow the order of the calls.
  p.Route(4, Source::kLfo1, Destination::kMainPitch, 0.0);
  // kRouteDepth4 makes another route's depth a destination, here scaled by the mod wheel up to
  // 0.006.
  p.Route(3, Source::kModWheel, Destination::kRouteDepth4, 0.006);
  p.AmpEnvelope({0.7, 1.0, 1.0, 1.8});
  p.Effect(1, kChorus, 0.4);
  p.Effect(3, kReverb, 0.3);
}

// ---- keys and plucks -------------------------------------------------------------

void FmBellKeys(SoundProgram& p) {
  Clean(p);
  // Layer 1 (a sine: a wavetable without a source) modulates the
  // frequency of layer 2 (a sine an octave and a fifth above... a ratio
  // of 3.5 for the bell's clangour).
  p.Layer(1, kWavetable, -6.0);
  p.Layer(2, kWavetable, -3.0);
  // Set through the instrument by host parameter name; any name the map does not hold stops the
  // program at Index, so the names stand exactly as the map has them.
  p.In().Set("Gen-WT 1 Ocatve", 1);
  p.In().Set("Gen-WT 1 Semitone", 7);
  // With "FM" routing, layer 1 becomes the modulator of layer 2, as the comment above describes.
  p.Routing(0, "FM");
  p.ModEnvelope(1, {0.001, 1.2, 0.1, 1.0});
  // Full depth from mod envelope 1 on the layer-1 amplitude makes the FM amount fade with that
  // envelope, the envelope on the modulator that the bank line names.
  p.Route(1, Source::kModEnv1, Destination::kGen1Amplitude, 1.0);
  BothPaths(p, "LP12", 12000.0, 0.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.002, 2.5, 0.0, 1.2});
  p.Effect(1, kReverb, 0.35);
  p.Effect(2, kChorus, 0.2);
}

void RingModBells(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  // A pulse an octave up with a semitone offset of 2, which the AM routing below multiplies with
  // the tine.
  p.Oscillator(1, 1.0, 0.5, 1, 2);
  p.Layer(2, kTimeSampler, -3.0);
  p.TimeSample(2, p.Samples().tine, 1.0, false);
  // "AM" routing multiplies the two layers instead of adding them, the ring modulation of the bank
  // line.
  p.Routing(0, "AM");
  BothPaths(p, "HP", 300.0, 10.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.001, 1.8, 0.0, 1.5});
  p.Effect(1, kPingPong, 0.35);
  p.Effect(3, kReverb, 0.4);
}

void KalimbaDreams(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kTimeSampler, -3.0);
  p.TimeSample(1, p.Samples().tine, 1.0, false);
  // The bank line reads velocity to level and cutoff; the two values set how far velocity moves
  // each.
  p.Velocity(0.9, 0.4);
  BothPaths(p, "LP24", 3000.0, 10.0, 0.5, {0.001, 0.4, 0.3, 0.5});
  p.AmpEnvelope({0.001, 1.0, 1.0, 0.7});
  p.Effect(1, kReverb, 0.45);
  p.Effect(3, kStereoDelay, 0.25);
}

void NarrowPulseClav(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 1.0, 0.15);
  // Band-pass paths with high resonance, 35.0, and a strong envelope depth give the clav its nasal
  // attack.
  BothPaths(p, " BP ", 1400.0, 35.0, 0.5, {0.001, 0.25, 0.2, 0.2});
  p.Velocity(0.8, 0.5);
  p.AmpEnvelope({0.001, 0.6, 0.3, 0.15});
  p.Effect(1, kPhaser, 0.5);
  p.Effect(3, kEqualiser, 1.0);
  // The EQ cuts 6 dB near 120 Hz to thin the low end of the pulse.
  p.SlotParam(3, "EQ # Freq 1", 120.0);
  p.SlotParam(3, "EQ # Gain 1", -6.0);
}

void VelocityPluck(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0);
  p.Layer(2, kOscillator, -9.0);
  p.Oscillator(2, 1.0, 0.5, 1);
  BothPaths(p, "LP24", 250.0, 30.0, 0.85, {0.001, 0.35, 0.0, 0.3});
  // Harder strikes open the filter further and sound louder.
  p.Velocity(0.9, 0.8);
  p.AmpEnvelope({0.001, 1.2, 0.0, 0.4});
  p.Effect(1, kDelay, 0.25);
  p.Effect(3, kReverb, 0.25);
}

void TinePiano(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kTimeSampler, -3.0);
  p.TimeSample(1, p.Samples().tine, 1.0, false);
  p.Layer(2, kOscillator, -14.0);
  p.Oscillator(2, 0.5, 0.8);
  // "Mix" routing adds the layers, unlike the FM and AM recipes.
  p.Routing(0, "Mix");
  BothPaths(p, "LP24", 1200.0, 5.0, 0.6, {0.001, 0.8, 0.2, 0.6});
  p.Velocity(0.8, 0.6);
  p.AmpEnvelope({0.001, 2.0, 0.3, 0.5});
  p.Effect(1, kChorus, 0.35);
  p.Effect(3, kEnhancer, 0.4);
}

// ---- leads and basses --------------------------------------------------------------

void SquareGlideLead(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, 0.0);
  p.Oscillator(1, 1.0, 1.0);
  // Voices(1, ...) appears only on the sounds whose bank lines say mono; 0.12, the largest value
  // used, goes with the only line that also says glide.
  p.Voices(1, 0.12);
  BothPaths(p, "LP24", 2200.0, 20.0, 0.4, {0.001, 0.5, 0.5, 0.3});
  p.Lfo(1, "Sine", 5.5, nullptr, 0.5, 0.5);
  p.Route(1, Source::kLfo1, Destination::kMainPitch, 0.005);
  p.AmpEnvelope({0.005, 1.0, 1.0, 0.25});
  p.Effect(1, kDelay, 0.35);
  // The delay's sync is set by the text of a list entry, as the gator's is.
  p.SlotEntry(1, "Delay # Sync", " 1/8 ");
  p.SlotParam(1, "Delay # Feedback", 0.45);
}

void PwmBrass(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 1.0, 0.5);
  p.Layer(2, kOscillator, -6.0);
  p.Oscillator(2, 0.0, 1.0, 0, 0, 8);
  // Pulse-width modulation through the matrix, and an envelope on the
  // cutoff for the brass bite.
  p.Lfo(1, "Triang", 0.7);
  p.Route(1, Source::kLfo1, Destination::kGen1Aux, 0.35);
  BothPaths(p, "LP24", 700.0, 10.0, 0.7, {0.08, 0.6, 0.5, 0.4});
  p.AmpEnvelope({0.04, 1.0, 1.0, 0.35});
  p.Effect(1, kChorus, 0.3);
  p.Effect(3, kReverb, 0.25);
}

void SupersawAnthem(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0);
  p.Spread(1, kOscillator, 25.0, true);
  p.Layer(2, kOscillator, -6.0);
  p.Oscillator(2, 0.0, 1.0, 1);
  p.Spread(2, kOscillator, 20.0, true);
  BothPaths(p, "LP24", 6000.0, 10.0, 0.2, {0.001, 0.8, 0.6, 0.5});
  p.AmpEnvelope({0.01, 1.0, 1.0, 0.5});
  p.Effect(1, kStereoDelay, 0.3);
  p.Effect(3, kReverb, 0.3);
}

void DistortedLead(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.2, 1.0);
  p.Voices(1, 0.04);
  // Saturation is set per path, so both paths get it before their filters.
  p.Saturation(1, 0.8);
  p.Saturation(2, 0.8);
  BothPaths(p, "LP24", 3000.0, 25.0, 0.3, {0.001, 0.4, 0.5, 0.3});
  p.AmpEnvelope({0.005, 1.0, 1.0, 0.3});
  // The filter effect's drive as distortion after the saturation.
  p.Effect(3, kFilterFx, 1.0);
  p.SlotParam(3, "Filter # Saturation", 0.7);
  p.SlotParam(3, "Filter # Cutoff", 5000.0);
  // A mod depth of 0.0 holds the filter effect at its fixed cutoff, so it adds only its drive.
  p.SlotParam(3, "Filter # Mod Depth", 0.0);
  p.Effect(4, kDelay, 0.3);
}

void CrushedDigitalLead(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, 0.0);
  p.Oscillator(1, 0.6, 0.4);
  p.Voices(1, 0.05);
  BothPaths(p, "LP12", 4000.0, 10.0, 0.2, {0.001, 0.3, 0.7, 0.2});
  p.AmpEnvelope({0.003, 1.0, 1.0, 0.2});
  p.Effect(3, kCrusher, 1.0);
  // Six bits and a sample-rate divider of 3 give the coarse, aliased tone.
  p.SlotParam(3, "Crush # Bits", 6.0);
  p.SlotParam(3, "Crush # Divider", 3.0);
  p.Effect(4, kPingPong, 0.3);
}

void SubBass(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, 0.0);
  // With the bank line square two octaves down under a saw, the fourth argument, -2 here and -1
  // below, reads as an octave offset.
  p.Oscillator(1, 1.0, 1.0, -2);
  p.Layer(2, kOscillator, -3.0);
  p.Oscillator(2, 0.0, 1.0, -1);
  p.Voices(1, 0.03);
  BothPaths(p, "LP24", 350.0, 15.0, 0.35, {0.001, 0.3, 0.2, 0.2});
  p.AmpEnvelope({0.003, 1.0, 1.0, 0.15});
  p.Effect(3, kEqualiser, 1.0);
  p.SlotParam(3, "EQ # Freq 1", 60.0);
  p.SlotParam(3, "EQ # Gain 1", 4.0);
}

void FmGrowlBass(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -6.0);
  p.Oscillator(1, 0.0, 1.0, -1);
  p.Layer(2, kOscillator, -3.0);
  p.Oscillator(2, 1.0, 0.6, -2);
  p.Routing(0, "FM");
  p.Lfo(1, "Sine", 3.0);
  // In FM routing layer 1 is the modulator, so wobbling its amplitude by the LFO wobbles the
  // modulation depth as the bank line says.
  p.Route(1, Source::kLfo1, Destination::kGen1Amplitude, 0.5);
  p.Voices(1, 0.02);
  BothPaths(p, "LP24", 900.0, 30.0, 0.3, {0.001, 0.3, 0.5, 0.2});
  p.Saturation(1, 0.4);
  p.Saturation(2, 0.4);
  p.AmpEnvelope({0.003, 1.0, 1.0, 0.2});
  p.Effect(3, kFlanger, 0.3);
}

// ---- sequences and rhythms -----------------------------------------------------------

void CrystalArp(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kTimeSampler, -3.0);
  p.TimeSample(1, p.Samples().tine, 1.0, false);
  p.AmpEnvelope({0.001, 1.0, 1.0, 0.4});
  // Going by the bank line, 2 is the octave range the arpeggio climbs and falls through.
  p.Arpeggio("Up/Down", "1/16", 2, 60);
  p.Effect(1, kPingPong, 0.4);
  p.Effect(3, kReverb, 0.3);
}

void AcidSequence(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0, -1);
  p.Voices(1, 0.06);
  BothPaths(p, "LP24", 220.0, 68.0, 0.5, {0.001, 0.18, 0.0, 0.1});
  p.Saturation(1, 0.2);
  p.Saturation(2, 0.2);
  p.Velocity(0.5, 0.9);
  p.AmpEnvelope({0.004, 0.3, 0.6, 0.08});
  // Accents, rests and a tie in a sixteen-step pattern.
  p.Arpeggio("Up", "1/16", 2, 55, {127, 60, 90, 0, 127, 60, 128, 70, 127, 0, 90, 60, 127, 70, 0, 100}, 0);
  p.Effect(3, kDelay, 0.25);
}

void StepChordStabs(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0);
  p.Spread(1, kOscillator, 10.0);
  BothPaths(p, "LP24", 1200.0, 20.0, 0.6, {0.001, 0.2, 0.1, 0.15});
  p.AmpEnvelope({0.001, 0.4, 0.4, 0.2});
  // The held chord on every step the pattern sounds.
  p.Arpeggio("Chord", "1/8 ", 1, 40, {127, 0, 80, 127, 0, 100, 0, 90}, 0);
  p.Effect(1, kStereoDelay, 0.35);
  p.Effect(3, kReverb, 0.3);
}

void SteppedFilter(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.0, 1.0);
  p.Layer(2, kOscillator, -5.0);
  p.Oscillator(2, 1.0, 0.4, -1);
  BothPaths(p, "LP24", 400.0, 45.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  // The sequencer as a modulation source only: its step values move the
  // cutoff while the chord holds.
  p.Arpeggio("Mod-Only", "1/16", 1, 50, {127, 30, 80, 50, 110, 20, 64, 96}, 0);
  p.Route(1, Source::kArpeggiator, Destination::kFilter1Cutoff, 0.35);
  p.Route(2, Source::kArpeggiator, Destination::kFilter2Cutoff, 0.35);
  p.AmpEnvelope({0.01, 1.0, 1.0, 0.4});
  p.Effect(3, kChorus, 0.3);
}

void SampleHoldBleeps(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kOscillator, -3.0);
  p.Oscillator(1, 0.5, 0.6);
  BothPaths(p, "LP24", 900.0, 70.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  // The sample-and-hold LFO takes a rate of 8.0 and a sync entry of "1/16"; the bank line names it
  // synced to sixteenths.
  p.Lfo(1, "Sam&Ho", 8.0, "1/16");
  p.Route(1, Source::kLfo1, Destination::kFilter1Cutoff, 0.3);
  p.Route(2, Source::kLfo1, Destination::kFilter2Cutoff, 0.3);
  p.AmpEnvelope({0.005, 1.0, 1.0, 0.3});
  p.Effect(1, kPingPong, 0.4);
  p.Effect(3, kReverb, 0.2);
}

void RandomArpBells(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kWavetable, -3.0);
  p.Layer(2, kWavetable, -6.0);
  // No Wavetable call is made, so both layers are sines; layer 1, the modulator under "FM", sits
  // two octaves above layer 2.
  p.In().Set("Gen-WT 1 Ocatve", 2);
  p.Routing(0, "FM");
  BothPaths(p, "LP12", 9000.0, 0.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.001, 0.9, 0.0, 0.6});
  p.Arpeggio("Random", "1/8T", 2, 80);
  p.Effect(1, kDelay, 0.35);
  p.Effect(3, kReverb, 0.35);
  // The effects, delay included, are placed behind in the surround field, as the bank line says.
  p.PlaceEffects(1, 0.0, 0.6);
}

void SynthDrumKit(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kLoopSampler, 0.0);
  // The drum zones are widened with the middle octave before they reach the layer, so the
  // levelling chord plays four kit sounds.
  p.Zones(1, KitWithMiddleOctave(p.Samples().drums));
  p.AmpEnvelope({0.001, 1.0, 1.0, 1.0});
  // The second value 0.0 leaves the one velocity setting that a drum kit should not follow at
  // zero.
  p.Velocity(0.9, 0.0);
  p.Effect(3, kEqualiser, 1.0);
  p.SlotParam(3, "EQ # Freq 1", 70.0);
  p.SlotParam(3, "EQ # Gain 1", 3.0);
}

void LoFiDrums(SoundProgram& p) {
  // Builds on the whole drum kit, Clean included, and only adds effects in slots 4 and 5 after its
  // EQ in slot 3.
  SynthDrumKit(p);
  p.Effect(4, kCrusher, 1.0);
  p.SlotParam(4, "Crush # Bits", 5.0);
  p.SlotParam(4, "Crush # Divider", 4.0);
  p.SlotParam(4, "Crush # Cutoff", 5000.0);
  p.Effect(5, kDelay, 0.15);
}

// ---- textures ------------------------------------------------------------------------

void ReverseChoir(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kTimeSampler, -3.0);
  // Going by the bank line, the fifth argument true plays the choir backwards.
  p.TimeSample(1, p.Samples().choir, 1.5, false, true);
  BothPaths(p, "LP24", 3000.0, 10.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.3, 1.0, 1.0, 1.5});
  p.Effect(1, kReverb, 0.5);
  p.Effect(3, kFlanger, 0.25);
}

void DarkDrone(SoundProgram& p) {
  Clean(p);
  // All four layers: a low saw, the choir stretched 32 times, the
  // wavetable, and a pulse an octave down.
  p.Layer(1, kOscillator, -6.0);
  p.Oscillator(1, 0.0, 1.0, -1);
  p.Layer(2, kTimeSampler, -4.0);
  // The choir stretched 32 times, where GhostChoir uses 4.
  p.TimeSample(2, p.Samples().choir, 32.0, true);
  p.Layer(3, kWavetable, -6.0);
  p.Wavetable(3, p.Samples().spectralSweep, 48, 0.03);
  p.Layer(4, kOscillator, -9.0);
  // Layers 3 and 4 are used only here and in OrganSweep; Clean touches neither of them.
  p.Oscillator(4, 1.0, 0.3, -2);
  BothPaths(p, "LP24", 700.0, 30.0, 0.2, {3.0, 4.0, 0.5, 4.0});
  p.AmpEnvelope({2.0, 1.0, 1.0, 4.0});
  p.Effect(1, kReverb, 0.5);
  p.Effect(3, kPhaser, 0.4);
}

void FlangedJetStrings(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kLoopSampler, -3.0);
  p.Zones(1, p.Samples().strings);
  p.Layer(2, kOscillator, -10.0);
  p.Oscillator(2, 0.0, 1.0);
  p.AmpEnvelope({0.3, 1.0, 1.0, 1.5});
  p.Effect(1, kFlanger, 0.6);
  p.SlotParam(1, "Flanger # Feedback", 0.7);
  p.SlotParam(1, "Flanger # Rate", 0.15);
  p.Effect(3, kReverb, 0.3);
}

void SurroundRainBells(SoundProgram& p) {
  Clean(p);
  p.Layer(1, kTimeSampler, -3.0);
  p.TimeSample(1, p.Samples().tine, 1.0, false);
  p.Layer(2, kWavetable, -8.0);
  // Layer 2 has no Wavetable call, so it is a sine, set an octave up by host parameter name.
  p.In().Set("Gen-WT 2 Ocatve", 1);
  p.Balance(1, -1.0);
  p.Balance(2, 1.0);
  BothPaths(p, "LP24", 6000.0, 0.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  p.AmpEnvelope({0.001, 1.5, 0.0, 1.2});
  // Each path in its own corner, the echoes behind the listener.
  p.PlacePath(1, -1.0, -1.0);
  p.PlacePath(2, 1.0, 1.0);
  p.Effect(1, kPingPong, 0.4);
  p.Effect(3, kReverb, 0.4);
  // A placement of 1.0, the largest used, against 0.5 and 0.6 elsewhere for the effects placed
  // behind the listener.
  p.PlaceEffects(1, 0.0, 1.0);
}

void OrganSweep(SoundProgram& p) {
  Clean(p);
  // Three pulses in octaves and a fifth as drawbars, a rotating feel from
  // the chorus and a slow leslie-like phaser.
  p.Layer(1, kOscillator, -4.0);
  p.Oscillator(1, 1.0, 1.0);
  p.Layer(2, kOscillator, -7.0);
  p.Oscillator(2, 1.0, 1.0, 1);
  p.Layer(3, kOscillator, -10.0);
  // The fifth argument 7, a semitone offset of a fifth, together with octave 1 gives the third
  // drawbar.
  p.Oscillator(3, 1.0, 1.0, 1, 7);
  BothPaths(p, "LP12", 5000.0, 0.0, 0.0, {0.001, 0.1, 1.0, 0.1});
  // A release of 0.08 stops each note almost at once, as organ keys do.
  p.AmpEnvelope({0.005, 1.0, 1.0, 0.08});
  p.Effect(1, kChorus, 0.5);
  p.Effect(3, kPhaser, 0.4);
  p.Effect(4, kReverb, 0.2);
}

// One bank holds all 37 sounds. Each sound's name becomes the saved file name and the program
// name, so it must be valid as a file name, and its number prefix keeps the files in list order.
// Each shows line is printed beside the sound's measured levels.
const std::vector<Bank> kBanks = {
    {"Ambient Sounds",
     {
         {"01 Glass Cathedral Pad", "wavetable over a synthesised spectrum with a detuned saw, slow filter swell, "
                                    "reverb, chorus",
          GlassCathedral},
         {"02 Warm Analog Strings", "sawtooth with free-running detuned copies, chorus, stereo enhancer, reverb",
          WarmStrings},
         {"03 Choir of Ghosts", "time sampler stretching a synthesised choir four times, flanger, reverb",
          GhostChoir},
         {"04 Bowed Ensemble", "loop sampler over five looped zones, parametric EQ, reverb", BowedEnsemble},
         {"05 Alltype Sweep Pad", "alltype filters (24 dB) swept in opposite directions by an LFO, stereo delay",
          AlltypeSweepPad},
         {"06 Formant Vox", "wavetable riding with the key into two resonant alltype filters, delayed vibrato",
          FormantVox},
         {"07 Phasing Drone", "slow wavetable and detuned saw through a deep phaser", PhasingDrone},
         {"08 Frozen Spectrum", "wavetable position held and moved by an LFO through the matrix, stereo enhancer",
          FrozenSpectrum},
         {"09 Gated Trance Pad", "free-running supersaw chopped in sixteenths by the gator", GatedTrancePad},
         {"10 Surround Swirl", "5.1: the two filter paths placed front left and rear right and swept round by "
                               "an LFO",
          SurroundSwirl},
         {"11 Aftertouch Swell", "aftertouch opens the filters, the mod wheel adds vibrato through the matrix",
          AftertouchSwell},
         {"12 FM Bell Keys", "frequency modulation of one sine layer by another, envelope on the modulator",
          FmBellKeys},
         {"13 Ring Mod Bells", "amplitude (ring) modulation of a struck tine by a pulse, high-pass filters",
          RingModBells},
         {"14 Kalimba Dreams", "time sampler playing a struck tine, velocity to level and cutoff, reverb",
          KalimbaDreams},
         {"15 Narrow Pulse Clav", "narrow pulse through band-pass filters, phaser, EQ", NarrowPulseClav},
         {"16 Velocity Pluck", "filter envelope plucks harder with velocity, delay", VelocityPluck},
         {"17 Tine Electric Piano", "time-sampled tine over a soft oscillator, chorus, stereo enhancer", TinePiano},
         {"18 Square Glide Lead", "square wave, mono with glide, delayed vibrato, synced delay", SquareGlideLead},
         {"19 PWM Brass", "pulse-width modulation from an LFO through the matrix, brassy filter envelope",
          PwmBrass},
         {"20 Supersaw Anthem", "two layers of free-running detuned saws an octave apart, stereo delay",
          SupersawAnthem},
         {"21 Distorted Lead", "saturation before the filters and the filter effect's distortion after them",
          DistortedLead},
         {"22 Crushed Digital Lead", "bit crusher and sample-rate divider on a mono lead, ping-pong delay",
          CrushedDigitalLead},
         {"23 Deep Sub Bass", "square two octaves down under a saw, mono, EQ on the low end", SubBass},
         {"24 FM Growl Bass", "saw frequency-modulating a pulse, the modulation depth wobbled by an LFO",
          FmGrowlBass},
         {"25 Crystal Arpeggio", "arpeggiator up and down two octaves over a struck tine, ping-pong delay",
          CrystalArp},
         {"26 Acid Sequence", "arpeggiator with a step pattern of accents, rests and a tie into a resonant ladder",
          AcidSequence},
         {"27 Step Chord Stabs", "step sequencer playing the held chord on the steps of its pattern", StepChordStabs},
         {"28 Stepped Filter", "the step sequencer as a modulation source stepping the cutoff", SteppedFilter},
         {"29 Sample Hold Bleeps", "sample-and-hold LFO synced to sixteenths on a resonant cutoff", SampleHoldBleeps},
         {"30 Random FM Arpeggio", "arpeggiator in random order over FM sines, delay placed behind in 5.1",
          RandomArpBells},
         {"31 Synthesised Drum Kit", "loop sampler zones as a drum kit (General MIDI keys and the middle octave)",
          SynthDrumKit},
         {"32 Lo-Fi Drum Machine", "the drum kit through the bit crusher and a short delay", LoFiDrums},
         {"33 Reverse Choir Swell", "the choir sample played backwards by the time sampler", ReverseChoir},
         {"34 Dark Drone Textures", "all four layers: saw, choir stretched 32 times, wavetable and pulse",
          DarkDrone},
         {"35 Flanged Jet Strings", "looped ensemble and saw through a deep, slow flanger", FlangedJetStrings},
         {"36 Surround Rain Bells", "5.1: tine and sine layers in opposite corners, echoes from behind",
          SurroundRainBells},
         {"37 Drawbar Organ", "three pulse layers in octaves and a fifth, chorus, phaser", OrganSweep},
     }},
};

}  // namespace

// Returns the one table at namespace scope; it lives for the whole program, and its order is the
// order in which the banks and sounds are built and printed.
const std::vector<Bank>& Banks() {
  return kBanks;
}

}  // namespace bankmaker
