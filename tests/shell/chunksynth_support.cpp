/*
 * Helpers for the chunk tests. Three small modules define parameters, and ChunkSynth builds a
 * synth from them: its open() fills the instrument slots and registers the module rows between
 * BeginConstruction and EndConstruction. Free functions write chunk bytes as blocks (a reversed
 * four-letter id, a size that counts the 12-byte header, an index, then the body), and WalkBlocks
 * splits saved bytes back into such blocks. ChunkFixture makes a synth (open, then rate, block
 * size and resume), saves and loads chunks, and checks that a block still renders.
 */
#include "shell/AudioGate.h"
#include "shell/InstrumentShell.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleTable.h"
#include "shell/ParameterMap.h"
#include "shell/SignalGraph.h"
#include "shell/SynthParts.h"
#include "tests/shell/chunksynth_support.h"

#include <cmath>
#include <cstring>

namespace chunk_test {

// When AdoptParameterSet refuses, nothing is defined; otherwise set 0 is defined and
// CopyFirstSetToAll gives every set the same definitions.
void TinyPart::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  ParaSet_c& s = *paraSet_;
  s.GetParameter(0, kLevel)->DefineNumeric("Level", "", 0.0f, 0, 100, 0, 50, 0);
  s.GetParameter(0, kShape)->DefineList("Shape", "", 0, 2, 4, 0, "SineSaw Sqr ", nullptr);
  s.GetParameter(0, kLabel)->DefineText("Label", false, false, nullptr);
  s.CopyFirstSetToAll();
}

// The sets argument is ignored: the part always adopts one set with one parameter.
void OnePart::SetupParameters(ParaSet_c** shared, int32_t /*sets*/) {
  if (!AdoptParameterSet(shared, 1, 1)) return;
  paraSet_->GetParameter(0, 0)->DefineNumeric("Amount", "", 0.0f, 0, 1000, 0, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

// Each BigPart adds a single float-array parameter of 32767 values.
void BigPart::SetupParameters(ParaSet_c** shared, int32_t /*sets*/) {
  if (!AdoptParameterSet(shared, 1, 1)) return;
  paraSet_->GetParameter(0, 0)->DefineFloatArray("Table", 32767);
  paraSet_->CopyFirstSetToAll();
}

// The accepted formats list includes "Vmt3", the same letters the constructor's comment gives for
// the unique id.
SynthConfig ChunkSynth::MakeConfig() {
  SynthConfig c = synth_test::TestConfig();
  c.programSlots = kInstruments;
  c.instruments = kInstruments;
  c.parameterTotal = 16;
  c.hostParameters = 8;
  c.stride = 16;
  c.voices = 2;
  c.acceptedFormats = "QRNE,Vmt3,V2m3";
  return c;
}

// Each instrument slot gets its own Instrument_c(2), and the big_ array holds exactly bigParts
// parts.
ChunkSynth::ChunkSynth(audioMasterCallback host, int32_t bigParts)
    : Synth(host, MakeConfig()), big_(std::make_unique<BigPart[]>(static_cast<size_t>(bigParts))), bigParts_(bigParts) {
  setUniqueID(static_cast<VstInt32>(0x566D7433));  // "Vmt3"
  for (auto& instrument : instruments_) instrument = std::make_unique<Instrument_c>(2);
}

ChunkSynth::~ChunkSynth() {
  StopIdleSide();
  close();
}

// The second IsOpened check returns early when Synth::open did not open, so no instruments or rows
// are set up on a synth that failed to open. UpdateCanProcess runs only after EndConstruction.
void ChunkSynth::open() {
  if (Parts().Life().IsOpened()) return;
  Synth::open();
  if (!Parts().Life().IsOpened()) return;
  Parts().Life().BeginConstruction();
  for (int32_t i = 0; i < kInstruments; ++i) {
    Parts().Instruments().Set(i, instruments_[i].get());
    instruments_[i]->Setup(Parts().ForInstruments(), i, Parts().Config().voices, false);
  }
  int32_t row = -1;
  Parts().Graph().Table().RegisterModuleRow(&row, &tiny_, kTinyKey, 1, 0);
  Parts().Graph().Table().RegisterModuleRow(&row, &one_, kOneKey, 1, 2);
  for (int32_t b = 0; b < bigParts_; ++b)
    Parts().Graph().Table().RegisterModuleRow(&row, &big_[static_cast<size_t>(b)], 100 + b, 1, 2);
  Parts().GetParameterMap().SetMarkerIndex(kMarker);
  InitInstrumentPrograms(0, kInstruments);
  Parts().Life().EndConstruction();
  UpdateCanProcess();
}

// A null path is recorded as an empty string, so presetLoads keeps one entry per call.
int32_t ChunkSynth::LoadPresetFile(int32_t instrument, const char* path) {
  presetLoads.emplace_back(path != nullptr ? path : "");
  return Synth::LoadPresetFile(instrument, path);
}

// Writes w as four bytes, lowest first.
void Word(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void Id(std::vector<uint8_t>& out, const char* id) {
  // Little-endian storage of a value whose top byte is the first letter:
  // the letters land in reverse ("PROG" reads "GORP").
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(id[i]));
}

// The length word counts the text, its terminating zero and padding up to a multiple of four:
// "Saw" takes 3+1=4 bytes, "Label" takes 5+1=6, rounded to 8, with zero fill.
void TextRecord(std::vector<uint8_t>& out, const std::string& text) {
  const size_t n = (text.size() + 1 + 3) / 4 * 4;
  Word(out, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// The size word is 12 plus the body, because it counts the id, the size and the index words
// themselves.
std::vector<uint8_t> MakeBlock(const char* id, int32_t index, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  Id(out, id);
  Word(out, static_cast<uint32_t>(12 + body.size()));
  Word(out, static_cast<uint32_t>(index));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The body holds the level word followed by the two text records, in that order.
std::vector<uint8_t> TinyBlock(int32_t index, int32_t level, const std::string& shape, const std::string& label) {
  std::vector<uint8_t> body;
  Word(body, static_cast<uint32_t>(level));
  TextRecord(body, shape);
  TextRecord(body, label);
  return MakeBlock("TINY", index, body);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The inverse of Word: four bytes, lowest first.
uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Walking stops at the first header that cannot be trusted: fewer than 12 bytes left, a size below
// 12, or a size running past the end. Each block keeps its header bytes, and its id letters are
// put back in reading order.
std::vector<WalkedBlock> WalkBlocks(const uint8_t* data, int32_t size) {
  std::vector<WalkedBlock> out;
  int32_t at = 0;
  while (size - at >= 12) {
    const uint32_t id = ReadWord(data + at);
    const auto bytes = static_cast<int32_t>(ReadWord(data + at + 4));
    if (bytes < 12 || bytes > size - at) break;
    WalkedBlock b;
    for (int i = 3; i >= 0; --i) b.id.push_back(static_cast<char>(id >> (8 * i)));
    b.index = static_cast<int32_t>(ReadWord(data + at + 8));
    b.bytes.assign(data + at, data + at + bytes);
    out.push_back(b);
    at += bytes;
  }
  return out;
}

// The gate poll is set to 1 ms before open, and open comes before the rate, block size and resume
// calls.
std::unique_ptr<ChunkSynth> ChunkFixture::MakeChunk(int32_t bigParts) {
  auto synth = std::make_unique<ChunkSynth>(&map_test::MapHostCallback, bigParts);
  synth->Parts().Gate().SetPollMs(1);
  synth->open();
  synth->setSampleRate(44100.0f);
  synth->setBlockSize(256);
  synth->resume();
  return synth;
}

// An empty vector stands for a failed save, whether getChunk returned no bytes or a null pointer.
std::vector<uint8_t> ChunkFixture::Save(Synth& synth, bool preset) {
  void* data = nullptr;
  const VstInt32 n = synth.getChunk(&data, preset);
  if (n <= 0 || data == nullptr) return {};
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + n);
}

// An empty vector is passed to setChunk as a null pointer with size 0.
int32_t ChunkFixture::Load(Synth& synth, std::vector<uint8_t> bytes, bool preset) {
  return synth.setChunk(bytes.empty() ? nullptr : bytes.data(), static_cast<VstInt32>(bytes.size()), preset);
}

// Returns false if any sample is non-finite or still holds the mark, and true only if the gate can
// also process.
bool ChunkFixture::StillRuns(ChunkSynth& synth) {
  // Marked buffers: a block that ran overwrites the mark with finite output.
  synth_test::Outputs out(2, 64, 7.0f);
  synth.processReplacing(nullptr, out.Pointers(), 64);
  for (const auto& channel : out.data) {
    for (float v : channel) {
      if (!std::isfinite(v) || v == 7.0f) return false;
    }
  }
  return synth.Parts().Gate().CanProcess();
}

// Returns a copy taken under the sink's lock, so the caller reads it without holding the lock.
std::vector<std::string> ChunkFixture::Boxes() {
  std::lock_guard<std::mutex> hold(sink_.lock);
  return sink_.boxes;
}

}  // namespace chunk_test
