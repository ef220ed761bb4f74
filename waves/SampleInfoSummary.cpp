/*
 * Builds the part's summary by reading each sample's fields directly and keeping the largest of
 * each. Null entries and samples with no frames add nothing, so an empty or all-null array leaves
 * every field at 0.
 */
#include "waves/SampleInfoSummary.h"

#include "framework/SafeDivide.h"
#include "waves/WaveSample.h"

InstrumentSamplesInfo_c::InstrumentSamplesInfo_c(int32_t part, const WaveSample_c* const* samples, int32_t count)
    : partIndex(part) {
  if (samples == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const WaveSample_c* s = samples[i];
    if (s == nullptr || s->frameCount_ <= 0) continue;
    if (s->channelCount_ > maxChannels) maxChannels = s->channelCount_;
    if (s->bitsPerSample_ > maxBitsPerSample) maxBitsPerSample = s->bitsPerSample_;
    if (s->sampleRate_ > maxSampleRate) maxSampleRate = s->sampleRate_;
    // A sample without a known rate has no length to compare.
    if (s->sampleRate_ > 0) {
      // Example: 44100 frames at 22050 Hz gives 2.0 seconds.
      const float seconds = SafeDivide(static_cast<float>(s->frameCount_), static_cast<float>(s->sampleRate_));
      if (seconds > maxLengthSeconds) maxLengthSeconds = seconds;
    }
  }
}
