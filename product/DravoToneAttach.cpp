// Binding a voice to the shell: the matrix's buffers, the generators' streams
// and stores, the filters', amplifiers' and balance panners' streams.
#include "product/DravoGlo.h"
#include "product/DravoTone.h"
#include "shell/SharedTables.h"
#include "shell/SignalGraph.h"

void DravoTone_c::Attach(const DravoVoiceShell* shell, DravoGlo_c* globals, FrameBitSets* bitSets, int32_t index,
                         const DravoVoiceStores& stores) {
  if (shell == nullptr) return;
  Bind(shell->tone, globals, index, reinterpret_cast<uint8_t*>(snapshot_), reinterpret_cast<uint8_t*>(record_),
       kSnapshotBytes, kAmountBytes);
  instruments_ = shell->instruments;
  settings_ = shell->settings;
  globals_ = globals;
  parameterEpoch_ = &shell->graph->ParameterEpoch();

  for (int32_t n = 0; n < kLayers; ++n) {
    const float* amplitude = busTable_.Get(kStreamLayer + 3 * n);
    const float* pitch = busTable_.Get(kStreamLayer + 3 * n + 1);
    const float* aux = busTable_.Get(kStreamLayer + 3 * n + 2);
    oscillator_[n].AttachVoice(shell->graph, bitSets);
    oscillator_[n].SetControlStreams(amplitude, pitch, aux);
    if (amplitude == streams_[kStreamLayer + 3 * n])
      oscillator_[n].SetStreamHold(&hold_, HoldSlotOf(kStreamLayer + 3 * n));
    oscillator_[n].BuildEdgeTable();
    timeSampler_[n].SetControlStreams(amplitude, pitch, aux);
    timeSampler_[n].SetSamplePart(stores.timeSamples[n]);
    wavetable_[n].SetControlStreams(amplitude, pitch, aux);
    wavetable_[n].SetWavetablePart(stores.wavetables[n]);
    // Read in place of the previous layer when there is none to read.
    wavetable_[n].SetDefaultInput(UnityTable.data());
    if (n < kLoopLayers) {
      const float* loopEnd = busTable_.Get(kStreamLoopEnd + n);
      loopSampler_[n].SetControlStreams(amplitude, pitch, aux);
      loopSampler_[n].SetLoopEndStream(loopEnd, aux != nullptr && loopEnd != nullptr);
      loopSampler_[n].SetMultisamplePart(stores.multisamples[n]);
      loopSampler_[n].Update();
    }
  }

  // The ladder pair reads a voice's streams in place as its table's rows.
  static_assert(kStreamStride == FilterMoogSI_c::kPairRowStride && kStreamPathGain == kStreamPathCutoff + 4 &&
                kStreamPathPan == kStreamPathGain + 2);
  // The pair table's streams lie in its hold's slots as in the table.
  static_assert(HoldSlotOf(kStreamPathCutoff) == kHoldPair && HoldSlotOf(kStreamPathPan + 1) == kHoldPair + 7 &&
                FilterMoogSI_c::PairRow(1, FilterMoogSI_c::kPairPan) == 7);
  for (int32_t p = 0; p < kPaths; ++p) {
    const float* cutoff = busTable_.Get(kStreamPathCutoff + 2 * p);
    const float* resonance = busTable_.Get(kStreamPathCutoff + 2 * p + 1);
    const float* gain = busTable_.Get(kStreamPathGain + p);
    const float* pan = busTable_.Get(kStreamPathPan + p);
    classicFilter_[p].SetStreams(cutoff, resonance, gain, pan);
    // The hold speaks for the voice's own streams only.
    if (cutoff == streams_[kStreamPathCutoff + 2 * p]) classicFilter_[p].SetStreamHold(&hold_);
    // Only this voice's control half writes its streams, and a parked pair
    // is rendered within the piece (DravoInst_c::RenderEffects flushes it).
    classicFilter_[p].KeepStreamsWhileParked(true);
    classicFilter_[p].Update();
    alltypeFilter_[p].SetStreams(cutoff, resonance, gain, pan, busTable_.Get(kStreamPathAux + p));
    alltypeFilter_[p].Update();
    amplifier_[p].SetStreams(gain, pan);
  }

  for (int32_t n = 0; n < kLayers; ++n) {
    const float* balance = busTable_.Get(kStreamBalance + n);
    if (balance == nullptr) continue;
    balance_[n].SetPanStream(balance);
    if (balance == streams_[kStreamBalance + n]) balance_[n].SetStreamHold(&hold_, kHoldBalance + n);
  }
}
