#include "waves/SampleInfoSummary.h"

#include "framework/SafeDivide.h"
#include "waves/WaveSample.h"

InstrumentSamplesInfo_c::InstrumentSamplesInfo_c(int32_t part, const WaveSample_c* const* samples, int32_t count)
    : partIndex(part) {
  if (samples == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const WaveSample_c* s = samples[i];
    if (s == nullptr || s->m_frameCount <= 0) continue;
    if (s->m_channelCount > maxChannels) maxChannels = s->m_channelCount;
    if (s->m_bitsPerSample > maxBitsPerSample) maxBitsPerSample = s->m_bitsPerSample;
    if (s->m_sampleRate > maxSampleRate) maxSampleRate = s->m_sampleRate;
    // A sample without a known rate has no length to compare.
    if (s->m_sampleRate > 0) {
      const float seconds = SafeDivide(static_cast<float>(s->m_frameCount), static_cast<float>(s->m_sampleRate));
      if (seconds > maxLengthSeconds) maxLengthSeconds = seconds;
    }
  }
}
