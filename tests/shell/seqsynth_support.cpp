/*
 * Builds the chord-and-arpeggiator test product and the harness that drives it. A scripted host
 * callback answers time queries from whichever SeqHost is installed and passes every other opcode
 * to the plain test callback. SeqSynth creates its output bus, instruments and cosine voices when
 * constructed, and on open registers the per-instrument sequencer and chord modules, binds
 * instruments and voices to the shell and maps the host parameters from kRows. NoteLogShell sits
 * in front of the Synth's note path and logs each note with the frame it lands on. The fixture
 * installs the host before a synth is made, plays events in host blocks and sets parameters
 * normalised over each row's range.
 */
#include "tests/shell/seqsynth_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "shell/AudioGate.h"
#include "shell/AudioPorts.h"
#include "shell/InstrumentShell.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleTable.h"
#include "shell/ParameterMap.h"
#include "shell/PolyNoteTable.h"
#include "shell/SharedTables.h"
#include "shell/ShellSideEffects.h"
#include "shell/SignalGraph.h"
#include "shell/StepSeqPatternText.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/VoiceDriver.h"
#include "shell/VoiceTable.h"

namespace seqsynth_test {
namespace {

// The host the callback consults; while null, every opcode, time queries included, goes to the
// plain test callback.
std::atomic<SeqHost*> gSeqHost{nullptr};

enum Owner { kSequencer, kChord, kSettings };

// The map: name, the module, its parameter number and range as the host
// sees them.
struct Row {
  int32_t m;
  const char* name;
  Owner owner;
  int32_t number;
  int32_t lo;
  int32_t hi;
};
// Row m must sit at position m, because Set looks a row up by its map index and asserts the match;
// a row with lo equal to hi, as the step data has, is not reachable through Set.
const Row kRows[] = {
    {kSeqMode, "Arp Mode", kSequencer, StepSeq_c::kOpMode, 0, 10},
    {kSeqResolution, "Arp Resolution", kSequencer, StepSeq_c::kResolution, 1, 18},
    {kSeqLength, "Arp Length", kSequencer, StepSeq_c::kLength, 2, InstrumentWithSeq_c::kSequencerSteps},
    {kSeqOctaves, "Arp Octaves", kSequencer, StepSeq_c::kOctaves, 1, 4},
    {kSeqSwing, "Arp Swing", kSequencer, StepSeq_c::kSwing, 0, 100},
    {kSeqPlayedVeloc, "Arp Played Veloc", kSequencer, StepSeq_c::kPlayedVeloc, 0, 100},
    {kSeqNoteLength, "Arp Note Length", kSequencer, StepSeq_c::kNoteLength, 0, 100},
    {kSeqRestart, "Arp Restart", kSequencer, StepSeq_c::kRestart, 0, 1},
    {kSeqFileIO, "Arp File IO", kSequencer, StepSeq_c::kFileIO, 0, 4},
    {kChordOnOff, "Chord On/Off", kChord, ChordMem_c::kOnOff, 0, 1},
    {kChordMode, "Chord Mode", kChord, ChordMem_c::kOpMode, 0, 2},
    {kChordPolyphony, "Chord Polyphony", kChord, ChordMem_c::kPolyphony, 0, 8},
    {kChordNote0, "Chord Note 0", kChord, ChordMem_c::kNote0, 0, 127},
    {kChordVelo0, "Chord Velo 0", kChord, ChordMem_c::kVelo0, 0, 127},
    {kChordNote1, "Chord Note 1", kChord, ChordMem_c::kNote0 + 2, 0, 127},
    {kChordVelo1, "Chord Velo 1", kChord, ChordMem_c::kVelo0 + 2, 0, 127},
    {kChordNote2, "Chord Note 2", kChord, ChordMem_c::kNote0 + 4, 0, 127},
    {kChordVelo2, "Chord Velo 2", kChord, ChordMem_c::kVelo0 + 4, 0, 127},
    {kChannel, "Channel", kSettings, SynGloIns_c::kInsChIdx, 0, 16},
    {kSeqStepData, "Arp Steps", kSequencer, StepSeq_c::kStepData, 0, 0},
};
// One row per map index up to kTotal, so indexing kRows by a MapIndex never runs past the table.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kTotal);

}  // namespace

void SeqHost::SetTransport(double bpm, double ppq, bool playing) {
  // Clearing the whole struct first keeps fields this setter does not write at zero instead of
  // left from an earlier transport.
  std::memset(&time, 0, sizeof(time));
  time.sampleRate = kRate;
  time.tempo = bpm;
  time.ppqPos = ppq;
  time.timeSigNumerator = 4;
  time.timeSigDenominator = 4;
  time.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | (playing ? kVstTransportPlaying : 0);
  // From now on the callback hands out this time info.
  giveTime = true;
}

void InstallSeqHost(SeqHost* host) {
  gSeqHost.store(host);
}

VstIntPtr SeqHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  SeqHost* host = gSeqHost.load();
  // Each time query is counted even while giveTime is false; the answer is then 0, meaning no time
  // info.
  if (host != nullptr && opcode == audioMasterGetTime) {
    ++host->timeAsks;
    return host->giveTime ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
  }
  return synth_test::HostCallback(effect, opcode, index, value, ptr, opt);
}

SynthConfig SeqSynth::MakeConfig() {
  SynthConfig c = synth_test::TestConfig();
  c.instruments = kInstruments;
  // One set of every per-instrument module per instrument.
  c.programSlots = kInstruments;
  c.voices = kVoices;
  c.stereoPairs = 1;
  c.monoOutputs = 0;
  c.parameterTotal = kTotal;
  c.hostParameters = kHostParameters;
  c.stride = kStride;
  return c;
}

SeqSynth::SeqSynth(audioMasterCallback host) : Synth(host, MakeConfig()) {
  // Two channels sized to the ports' bus frames, starting from the silence template.
  outBus_.AttachExternal("OutBuf", Parts().Ports().GetBusFrames(), 2, SilenceTemplate.data());
  for (int32_t i = 0; i < kInstruments; ++i) instruments_.push_back(std::make_unique<SeqInstrument>(&outBus_));
  for (int32_t v = 0; v < kVoices; ++v) {
    voices_.push_back(std::make_unique<tone_test::CosineVoice>());
    voices_.back()->Attach(this, &outBus_, v);
  }
}

SeqSynth::~SeqSynth() {
  StopIdleSide();
  close();
}

void SeqSynth::open() {
  // A second open does nothing; the check after Synth::open skips all wiring if the base open left
  // the instance unopened.
  if (Parts().Life().IsOpened()) return;
  Synth::open();
  if (!Parts().Life().IsOpened()) return;
  // The modules take their shared sets before the instruments bind them.
  Parts().Graph().Table().RegisterModuleRow(&seqRow_, &Seq(0), 0, kInstruments, 0);
  Parts().Graph().Table().RegisterModuleRow(&chordRow_, &Instrument(0).GetChordMem(), 0, kInstruments, 0);
  for (int32_t i = 1; i < kInstruments; ++i) {
    Parts().Graph().Table().SetModuleRowEntry(seqRow_, i, &Seq(i));
    Parts().Graph().Table().SetModuleRowEntry(chordRow_, i, &Instrument(i).GetChordMem());
  }
  for (int32_t i = 0; i < kInstruments; ++i) {
    Parts().Instruments().Set(i, instruments_[static_cast<size_t>(i)].get());
    // Setup gets the logging shell's links, so every note an instrument starts or ends passes
    // through NoteLogShell.
    instruments_[static_cast<size_t>(i)]->Setup(shell_.Links(), i, kVoices, false);
  }
  for (int32_t v = 0; v < kVoices; ++v) Parts().VoiceSlots().Set(v, voices_[static_cast<size_t>(v)].get());

  ParameterMap& map = Parts().GetParameterMap();
  for (const Row& r : kRows) {
    // Settings rows belong to the global-instrument part; sequencer and chord rows name instrument
    // 0's modules, and which instrument a host value reaches comes from its index, instrument
    // times kStride plus m.
    Part_c* owner = &Parts().GetSynGloIns();
    if (r.owner == kSequencer) owner = &Seq(0);
    if (r.owner == kChord) owner = &Instrument(0).GetChordMem();
    map.Set(r.m, r.name, true, -1, 0, owner, r.number);
  }
  map.SetStepDisplayIndex(kSeqStepData);
  InitInstrumentPrograms(0, kInstruments);
  // Instrument i listens on channel index i, so instrument 0 hears channel index 0 and instrument
  // 1 channel index 1.
  for (int32_t i = 0; i < kInstruments; ++i) Parts().GetSynGloIns().SetInt(i, SynGloIns_c::kInsChIdx, i);
  ResetAllNotes();
  UpdateCanProcess();
}

void SeqSynth::OnBlockSizeChanged(int32_t frames) {
  outBus_.Resize(frames);
}

void SeqSynth::OnOutputBuffersChanged() {
  outBus_.SetChannelPointers(Parts().Ports().Layout().Cache());
}

void SeqSynth::ProcessBlock(int32_t frames) {
  // The bus write offset restarts before the shell renders, and rendered_ grows only afterwards,
  // so NoteFrame inside a block is block start plus offset: offset 10 in the second 256-frame
  // block gives frame 266.
  outBus_.BeginBlock(frames);
  Synth::ProcessBlock(frames);
  rendered_ += frames;
}

InstrumentShell NoteLogShell::Links() {
  // A copy of the Synth's instrument links with only the notes and voices replaced by this shell.
  InstrumentShell links = synth_.Parts().ForInstruments();
  links.notes = this;
  links.voices = this;
  return links;
}

InstrumentNotes_i& NoteLogShell::Notes() const {
  // Reads the Synth's own links rather than Links(), so forwarded calls do not come back into this
  // shell.
  return *synth_.Parts().ForInstruments().notes;
}

VoiceDriver& NoteLogShell::Voices() const {
  return synth_.Parts().Voices();
}

void NoteLogShell::Log(bool on, int32_t instrument, const NoteC_c& note) {
  synth_.notes.push_back({on, instrument, synth_.NoteFrame(), note.key, note.velocity, note.channel});
}

int32_t NoteLogShell::NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  Log(true, instrument, note);
  return Notes().NoteOn(instrument, note, played);
}

void NoteLogShell::NoteOff(int32_t instrument, const NoteC_c& note) {
  Log(false, instrument, note);
  Notes().NoteOff(instrument, note);
}

void NoteLogShell::TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) {
  Log(true, instrument, note);
  Notes().TriggerNote(instrument, note, played);
}

void NoteLogShell::ReleaseInstrumentNotes(int32_t instrument) {
  // The note-off of every note the release ends, as the voice table holds it.
  PolyNoteTable_c& table = synth_.Parts().Voices().NoteTable();
  for (int32_t v = 0; v < table.GetSlotCount(); ++v) {
    int32_t owner = -1;
    int32_t key = -1;
    NoteC_c note;
    if (table.GetHeldSlot(v, owner, key) && owner == instrument && table.GetSlotNote(v, note)) Log(false, owner, note);
  }
  Voices().ReleaseInstrumentNotes(instrument);
}

int32_t SeqSynth::SoundingVoices() {
  int32_t n = 0;
  for (const auto& v : voices_) n += v->IsSounding() ? 1 : 0;
  return n;
}

void SeqSynthFixture::SetUp() {
  synth_test::SynthFixture::SetUp();
  // Installed after the base SetUp, and cleared before the base TearDown, so the callback never
  // reaches a host outside the test's lifetime.
  InstallSeqHost(&seqHost_);
}

void SeqSynthFixture::TearDown() {
  InstallSeqHost(nullptr);
  synth_test::SynthFixture::TearDown();
}

std::unique_ptr<SeqSynth> SeqSynthFixture::MakeSeq(int32_t blockSize) {
  auto synth = std::make_unique<SeqSynth>(&SeqHostCallback);
  synth->Parts().Gate().SetPollMs(1);
  // Opened first, then rate and block size, then resumed, so the synth can process when MakeSeq
  // returns.
  synth->open();
  synth->setSampleRate(kRate);
  synth->setBlockSize(blockSize);
  synth->resume();
  return synth;
}

std::vector<float> SeqSynthFixture::Play(SeqSynth& synth, int64_t frames, int32_t blockSize,
                                         const std::vector<Event>& events, const Transport& transport) {
  std::vector<float> left(static_cast<size_t>(frames), 0.0f);
  for (int64_t start = 0; start < frames; start += blockSize) {
    // The last block is shortened: 1000 frames in 256-frame blocks play as 256, 256, 256 and 232.
    const auto n = static_cast<int32_t>(std::min<int64_t>(blockSize, frames - start));
    if (transport) transport(start, n);
    tone_test::EventList list;
    for (const Event& e : events) {
      // An event goes into the block whose frames hold it, with its frame made relative to the
      // block start; events before 0 or at or past frames are never sent.
      if (e.frame >= start && e.frame < start + n) {
        list.Add(static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2);
      }
    }
    // processEvents is called only for a block that has events.
    if (list.Get()->numEvents > 0) synth.processEvents(list.Get());
    synth_test::Outputs out(2, n, 9.0f);
    synth.processReplacing(nullptr, out.Pointers(), n);
    // Only channel 0 of each block is kept.
    std::copy(out.data[0].begin(), out.data[0].end(), left.begin() + start);
  }
  return left;
}

void SeqSynthFixture::Set(SeqSynth& synth, int32_t instrument, int32_t m, int32_t v) {
  const Row& r = kRows[m];
  ASSERT_EQ(r.m, m);
  ASSERT_LT(r.lo, r.hi) << r.name << " is not a host parameter";
  // Arp Resolution spans 1 to 18, so v = 10 gives 9 / 17, about 0.53, at host index instrument *
  // 32 + m.
  const float value = static_cast<float>(v - r.lo) / static_cast<float>(r.hi - r.lo);
  synth.setParameter(instrument * kStride + m, value);
}

void SeqSynthFixture::SetPattern(SeqSynth& synth, const std::vector<uint8_t>& velocities) {
  StepSeqPatternText text;
  // Every step plays key 60 at the given velocity.
  for (size_t i = 0; i < velocities.size(); ++i) text.SetStep(static_cast<int32_t>(i), StepSeqStep{60, velocities[i]});
  synth.SetParameterFromText(kSeqStepData, text.GetText());
  // The length goes to the edit instrument, the one the text path reaches, so playback stops at
  // the last given step.
  Set(synth, synth.Parts().SideEffects().GetEditInstrument(), kSeqLength, static_cast<int32_t>(velocities.size()));
}

std::vector<Span> SoundSpans(const std::vector<float>& signal) {
  std::vector<Span> spans;
  for (size_t i = 0; i < signal.size(); ++i) {
    if (std::fabs(signal[i]) <= kSilence) continue;
    const auto frame = static_cast<int64_t>(i);
    // A loud sample fewer than kGapFrames after the current span's end extends it: a span ending
    // at 10 grows to 21 on a sample at frame 20, while a sample at frame 30 starts a new span.
    if (spans.empty() || frame - spans.back().end >= kGapFrames) {
      spans.push_back({frame, frame + 1});
    } else {
      spans.back().end = frame + 1;
    }
  }
  return spans;
}

}  // namespace seqsynth_test
