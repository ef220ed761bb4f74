/*
 * Implements the cosine test synth and its helpers. Each CosineVoice adds a cosine at its note's
 * pitch into the shared stereo bus, and fades it out on release or kill. ToneSynth creates its
 * instruments and voices up front, but only places them in the shell's slots during open(), and it
 * starts the bus block before the base class renders. EventList builds a VstEvents block for a
 * single processEvents call. ToneFixture::Play feeds timed events block by block and collects the
 * output, which MeasureFrequency and Peak then analyse.
 */
#include "tests/shell/tonesynth_support.h"

#include <cmath>
#include <cstring>

#include "shell/AudioPorts.h"
#include "shell/InstrumentLink.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/NoteFreqTable.h"
#include "shell/SharedTables.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/VoiceDriver.h"
#include "shell/VoiceTable.h"

namespace tone_test {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// At 44100 Hz, BeginFade turns 5 ms into 220 frames and 1 ms into 44 frames.
constexpr float kReleaseMs = 5.0f;
constexpr float kKillMs = 1.0f;

}  // namespace

void CosineVoice::Attach(Synth* synth, InBuffer2_c* bus, int32_t index) {
  synth_ = synth;
  bus_ = bus;
  index_ = index;
  Bind(&synth->Parts().Link(), &synth->Parts().GetSynGloIns(), index, nullptr, nullptr, 0, 0);
}

void CosineVoice::StartVoice(int32_t instrument, NoteC_c note, bool flag, bool legato) {
  Tone_c::StartVoice(instrument, note, flag, legato);
  ++starts;
  lastLegato = legato;
  // The key is clamped to 0..127 so that it always indexes the frequency table in range.
  key_ = note.key < 0 ? 0 : (note.key > 127 ? 127 : note.key);
  const float* table = synth_->Parts().GetNoteFreqTable().GetFrequencyTable();
  // Without a table, pitch is equal-tempered from key 69 at 440 Hz, so key 81 gives 880 Hz.
  const double frequency = table != nullptr ? table[key_] : 440.0 * std::pow(2.0, (key_ - 69) / 12.0);
  const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : kRate;
  // This is the phase step in radians per frame: 440 Hz at 44100 Hz gives about 0.0627.
  increment_ = kTwoPi * frequency / rate;
  phase_ = 0.0;
  // Velocity 127 at layer gain 1 gives 0.25, and velocity 64 gives about 0.126.
  level_ = kFullLevel * static_cast<float>(note.velocity) / 127.0f * synth_->Parts().Voices().LayerGain(index_);
  fadeLeft_ = -1;
  sounding_ = true;
}

void CosineVoice::BeginFade(float milliseconds) {
  const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : kRate;
  const auto frames = static_cast<int32_t>(milliseconds * 0.001f * rate);
  fadeTotal_ = frames > 1 ? frames : 1;
  // A new fade only cuts a running one short and never lengthens it. For example, if a release has
  // 120 frames left and a kill arrives with a 44-frame total, fadeLeft becomes 44.
  if (fadeLeft_ < 0 || fadeLeft_ > fadeTotal_) fadeLeft_ = fadeTotal_;
}

void CosineVoice::NoteOff(int32_t /*set*/, Note_c /*note*/) {
  if (sounding_) BeginFade(kReleaseMs);
}

void CosineVoice::FastRelease() {
  if (sounding_) BeginFade(kKillMs);
}

void CosineVoice::Reset() {
  sounding_ = false;
  fadeLeft_ = -1;
}

bool CosineVoice::Render(int32_t frames) {
  // Returning true reports the voice as finished.
  if (!sounding_) return true;
  const int32_t room = bus_->GetCapacity() - bus_->GetWriteOffset();
  // Frames beyond the bus's remaining room are not written, but they still advance the phase and
  // the fade, so timing is kept.
  const int32_t n = frames < room ? frames : room;
  float* left = nullptr;
  float* right = nullptr;
  // The left and right pointers are only used when this is true.
  const bool write = n > 0 && bus_->BeginStereoWrite(&left, &right);
  double phase = phase_;
  const double increment = increment_;
  int32_t fadeLeft = fadeLeft_;
  for (int32_t i = 0; i < frames; ++i) {
    float gain = level_;
    if (fadeLeft >= 0) {
      gain *= static_cast<float>(fadeLeft) / static_cast<float>(fadeTotal_);
      if (fadeLeft > 0) --fadeLeft;
    }
    if (write && i < n) {
      const auto sample = static_cast<float>(gain * std::cos(phase));
      // The sample is added rather than stored, so all voices mix into the same bus.
      left[i] += sample;
      right[i] += sample;
    }
    phase += increment;
    // Wrapping the phase keeps it small, which preserves double precision over long notes.
    if (phase >= kTwoPi) phase -= kTwoPi;
  }
  if (write) bus_->EndStereoWrite();
  phase_ = phase;
  fadeLeft_ = fadeLeft;
  // The fade stops at 0, so the last frame is silent and the voice then ends.
  if (fadeLeft_ == 0) sounding_ = false;
  return !sounding_;
}

void ToneInstrument::HandleMidiMessage(const uint8_t* midi, bool testZone) {
  // The status byte is recorded before the base class handles the message.
  if (midi != nullptr) applied.push_back(midi[0]);
  Instrument_c::HandleMidiMessage(midi, testZone);
}

SynthConfig ToneSynth::MakeConfig(int32_t instruments, int32_t voices) {
  SynthConfig c = synth_test::TestConfig();
  c.instruments = instruments;
  // The per-instrument settings keep one set per program slot.
  c.programSlots = instruments;
  c.voices = voices;
  c.stereoPairs = 1;
  c.monoOutputs = 0;
  return c;
}

ToneSynth::ToneSynth(audioMasterCallback host, int32_t instruments, int32_t voices)
    : Synth(host, MakeConfig(instruments, voices)) {
  outBus_.AttachExternal("OutBuf", Parts().Ports().GetBusFrames(), 2, SilenceTemplate.data());
  for (int32_t i = 0; i < instruments; ++i) instruments_.push_back(std::make_unique<ToneInstrument>(&outBus_));
  for (int32_t v = 0; v < voices; ++v) {
    voices_.push_back(std::make_unique<CosineVoice>());
    voices_.back()->Attach(this, &outBus_, v);
  }
}

ToneSynth::~ToneSynth() {
  // The idle side is stopped before close() runs.
  StopIdleSide();
  close();
}

void ToneSynth::open() {
  // A repeated open() does nothing. The second check returns if the base open failed, leaving the
  // slots unset.
  if (Parts().Life().IsOpened()) return;
  Synth::open();
  if (!Parts().Life().IsOpened()) return;
  for (int32_t i = 0; i < Parts().Config().instruments; ++i) {
    Parts().Instruments().Set(i, instruments_[static_cast<size_t>(i)].get());
    instruments_[static_cast<size_t>(i)]->Setup(Parts().ForInstruments(), i, Parts().Config().voices, false);
  }
  for (int32_t v = 0; v < Parts().Config().voices; ++v)
    Parts().VoiceSlots().Set(v, voices_[static_cast<size_t>(v)].get());
  // Notes are reset only after every instrument and voice is in its slot, and only then can
  // processing be enabled.
  ResetAllNotes();
  UpdateCanProcess();
}

void ToneSynth::OnBlockSizeChanged(int32_t frames) {
  outBus_.Resize(frames);
}

void ToneSynth::OnOutputBuffersChanged() {
  outBus_.SetChannelPointers(Parts().Ports().Layout().Cache());
}

void ToneSynth::ProcessBlock(int32_t frames) {
  // The bus block starts before the voices render into it.
  outBus_.BeginBlock(frames);
  Synth::ProcessBlock(frames);
}

void EventList::Add(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
  auto event = std::make_unique<VstMidiEvent>();
  // The whole event is zeroed so that any field not set below stays 0.
  std::memset(event.get(), 0, sizeof(VstMidiEvent));
  event->type = kVstMidiType;
  event->byteSize = sizeof(VstMidiEvent);
  event->deltaFrames = frame;
  event->midiData[0] = static_cast<char>(status);
  event->midiData[1] = static_cast<char>(data1);
  event->midiData[2] = static_cast<char>(data2);
  // Pointers are kept separately from the owning events, so AddNull can insert null entries.
  pointers_.push_back(reinterpret_cast<VstEvent*>(event.get()));
  events_.push_back(std::move(event));
}

VstEvents* EventList::Get() {
  const size_t count = pointers_.size();
  // The storage is rebuilt on each call, which invalidates any earlier result.
  storage_.assign(sizeof(VstEvents) + count * sizeof(VstEvent*), 0);
  auto* list = reinterpret_cast<VstEvents*>(storage_.data());
  list->numEvents = static_cast<VstInt32>(count);
  for (size_t i = 0; i < count; ++i) list->events[i] = pointers_[i];
  return list;
}

std::unique_ptr<ToneSynth> ToneFixture::MakeTone(int32_t instruments, int32_t blockSize, int32_t voices) {
  auto synth = std::make_unique<ToneSynth>(&synth_test::HostCallback, instruments, voices);
  synth->open();
  synth->setSampleRate(kRate);
  synth->setBlockSize(blockSize);
  synth->resume();
  return synth;
}

std::vector<float> ToneFixture::Play(ToneSynth& synth, int32_t frames, int32_t blockSize,
                                     const std::vector<TimedEvent>& events, std::vector<float>* right) {
  std::vector<float> left(static_cast<size_t>(frames), 0.0f);
  if (right != nullptr) right->assign(static_cast<size_t>(frames), 0.0f);
  for (int32_t start = 0; start < frames; start += blockSize) {
    // The last block may be short: 600 frames in blocks of 256 gives 256, 256 and 88.
    const int32_t n = frames - start < blockSize ? frames - start : blockSize;
    EventList list;
    for (const TimedEvent& e : events) {
      // Only events inside this block are kept, and their frames are re-based to the block start.
      if (e.frame >= start && e.frame < start + n) list.Add(e.frame - start, e.status, e.data1, e.data2);
    }
    if (list.Get()->numEvents > 0) synth.processEvents(list.Get());
    synth_test::Outputs out(2, n);
    synth.processReplacing(nullptr, out.Pointers(), n);
    std::copy(out.data[0].begin(), out.data[0].end(), left.begin() + start);
    if (right != nullptr) std::copy(out.data[1].begin(), out.data[1].end(), right->begin() + start);
  }
  return left;
}

double MeasureFrequency(const std::vector<float>& signal, size_t first, size_t last, float rate) {
  double firstCrossing = -1.0;
  double lastCrossing = -1.0;
  int crossings = 0;
  // Only rising crossings are counted, meaning a negative sample followed by a non-negative one.
  for (size_t i = first + 1; i < last && i < signal.size(); ++i) {
    if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
      // Linear interpolation between the two samples.
      const double t = (i - 1) + signal[i - 1] / static_cast<double>(signal[i - 1] - signal[i]);
      if (firstCrossing < 0.0) firstCrossing = t;
      lastCrossing = t;
      ++crossings;
    }
  }
  // At least two crossings are needed to span one period.
  if (crossings < 2) return 0.0;
  // The result is periods divided by span: for example, 11 crossings spanning 1002.27 frames at
  // 44100 Hz gives 10*44100/1002.27, about 440 Hz.
  return (crossings - 1) * rate / (lastCrossing - firstCrossing);
}

float Peak(const std::vector<float>& signal, size_t first, size_t last) {
  float peak = 0.0f;
  // The range is clipped to the signal's size, and an empty range gives 0.
  for (size_t i = first; i < last && i < signal.size(); ++i) peak = std::max(peak, std::fabs(signal[i]));
  return peak;
}

}  // namespace tone_test
