/*
 * Drives one instance of Dravo_c through its AEffect plugin interface, so parameters can be set
 * and notes played without a host program. The constructor points the file-level gHost at this
 * object's host_, so callbacks reach it. It then opens the effect, gives it the rate and block
 * size, switches it on and renders one block. Parameters are found by name in the instance's
 * parameter map, set in display units, converted to stored integers and checked after the change.
 * PlayChord sends note events and renders blocks into rendered_ and peak_. Every error prints one
 * line and ends the process with status 1.
 */
#include "tools/bankmaker/BankInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Parameter.h"
#include "framework/Part.h"
#include "shell/EPAS.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterMap.h"
#include "shell/ParameterValueCore.h"
#include "shell/SynthParts.h"
#include "tools/vsthost/EventBlock.h"

namespace bankmaker {
namespace {

// One instance lives at a time; the product calls its host through this.
vsthost::HostState* gHost = nullptr;

// Answers 0 while no instance is alive, for example once the destructor has cleared gHost.
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return gHost != nullptr ? gHost->Answer(effect, opcode, index, value, ptr, opt) : 0;
}

// Prints "bankmaker: what: name" to stderr and exits with status 1, so callers never see a failed
// result come back.
[[noreturn]] void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "bankmaker: %s: %s\n", what, name);
  std::exit(1);
}

}  // namespace

// gHost is set before the instance is built, so any callback from its construction on already
// reaches host_.
BankInstrument::BankInstrument() {
  gHost = &host_;
  host_.SetSampleRate(kRate);
  host_.SetBlockSize(kBlock);
  dravo_ = std::make_unique<Dravo_c>(&HostCallback);
  AEffect* e = dravo_->getAeffect();
  // The host gets the effect's own input and output counts, which RenderBlocks also uses to size
  // its buffers.
  host_.SetPins(e->numInputs, e->numOutputs);
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
  e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
  // Switched on last, after the rate and block size are known.
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  if (!dravo_->Parts().Life().IsOpened()) Fail("the instrument does not open", "");
  // The first block settles the outputs the host connected.
  RenderBlocks(1);
}

// The effect is switched off before it is destroyed, and gHost is cleared only after that, so no
// callback during teardown reaches a dangling host.
BankInstrument::~BankInstrument() {
  AEffect* e = dravo_->getAeffect();
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  dravo_.reset();
  gHost = nullptr;
}

// occurrence counts from zero among entries of the same name: 0 gives the first match, 1 the
// second. Entries without a name are skipped, and Fail never returns, so no value is needed after
// the loop.
int32_t BankInstrument::Index(const char* name, int32_t occurrence) const {
  const ParameterMap& map = dravo_->Parts().GetParameterMap();
  int32_t seen = 0;
  for (int32_t m = 0; m < map.GetTotal(); ++m) {
    const EPAS_c* entry = map.GetEntry(m);
    if (entry == nullptr || entry->GetName() == nullptr || std::strcmp(entry->GetName(), name) != 0) continue;
    if (seen++ == occurrence) return m;
  }
  Fail("no parameter of this name", name);
}

// value is in display units and is turned into the stored integer. Decibel values are multiplied
// by 5, so -6 becomes -30. Numeric and Pan values are scaled by ten to the number of decimals, so
// 0.25 with 2 decimals becomes 25. The result is rounded with lround and must lie inside the
// parameter's min and max.
void BankInstrument::SetIndex(int32_t index, double value) {
  Parameter_c* p = dravo_->Parts().GetParameterMap().GetParameterObject(index);
  if (p == nullptr) Fail("an index without a parameter", std::to_string(index).c_str());
  double stored = value;
  if (p->GetType() == ParamType::Decibel) {
    stored = value * 5.0;
  } else if (p->GetType() == ParamType::Numeric || p->GetType() == ParamType::Pan) {
    stored = value * std::pow(10.0, p->GetDecimals());
  }
  const auto v = static_cast<int32_t>(std::lround(stored));
  if (v < p->GetMin() || v > p->GetMax()) {
    Fail("a value outside the parameter's range", (std::to_string(index) + " " + std::to_string(value)).c_str());
  }
  dravo_->Parts().ValueCore().SetParameterValue(index, p->NormalisedOf(v));
  // Reading the integer back catches a value lost on the way through the normalised form.
  if (p->GetInt() != v) Fail("the value did not land", (std::to_string(index) + " " + std::to_string(value)).c_str());
}

void BankInstrument::Set(const char* name, double value, int32_t occurrence) {
  SetIndex(Index(name, occurrence), value);
}

void BankInstrument::SetEntry(const char* name, const char* entry, int32_t occurrence) {
  SetIndexEntry(Index(name, occurrence), entry);
}

// The list text is a run of fixed-width fields, GetDecimals() characters each. Field k stands for
// the value min + k, so with width 4 and "Saw Sqr ", the entry "Sqr" is k = 1. Padding is trimmed
// on both sides before comparing.
void BankInstrument::SetIndexEntry(int32_t index, const char* entry) {
  // The entry whose text, without its padding, is the one named.
  const auto trim = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
  };
  Parameter_c* p = dravo_->Parts().GetParameterMap().GetParameterObject(index);
  const char* entries = p != nullptr ? p->GetEntryText() : nullptr;
  if (entries == nullptr) Fail("not a list", entry);
  const auto width = static_cast<size_t>(p->GetDecimals());
  const std::string all = entries;
  const std::string wanted = trim(entry);
  // A width of 0 matches nothing, and a partial field at the end is never compared.
  for (size_t k = 0; width > 0 && (k + 1) * width <= all.size(); ++k) {
    if (trim(all.substr(k * width, width)) == wanted) {
      SetIndex(index, p->GetMin() + static_cast<int32_t>(k));
      return;
    }
  }
  Fail("no such list entry", entry);
}

void BankInstrument::SetText(const char* name, const char* text, int32_t occurrence) {
  SetIndexText(Index(name, occurrence), text);
}

void BankInstrument::SetIndexText(int32_t index, const char* text) {
  // The text goes to the instance's own parser, with none of the range and landing checks that
  // SetIndex makes.
  dravo_->SetParameterFromText(index, text);
}

std::string BankInstrument::Display(int32_t index) {
  // The buffer is zeroed, so the result is empty if the call writes nothing.
  char text[64] = {};
  dravo_->GetParameterDisplayText(index, text, sizeof text);
  return text;
}

int32_t BankInstrument::StoredInt(int32_t index) const {
  return dravo_->Parts().GetParameterMap().GetParameterInt(index);
}

// Each output pin gets its own block buffer, and no inputs are passed. For each frame, all outputs
// are summed into one rendered_ value, while peak_ takes the largest magnitude of any single
// output. A value that is not finite ends the process. The transport moves on one block after each
// render.
void BankInstrument::RenderBlocks(int32_t blocks) {
  AEffect* e = dravo_->getAeffect();
  const auto outputs = static_cast<size_t>(e->numOutputs);
  std::vector<std::vector<float>> buffers(outputs, std::vector<float>(kBlock));
  std::vector<float*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  for (int32_t i = 0; i < blocks; ++i) {
    e->processReplacing(e, nullptr, pointers.data(), kBlock);
    host_.AdvanceTransport(kBlock);
    for (int32_t f = 0; f < kBlock; ++f) {
      float sum = 0.0f;
      for (size_t c = 0; c < outputs; ++c) {
        const float v = buffers[c][static_cast<size_t>(f)];
        if (!std::isfinite(v)) Fail("the instrument played a value that is not a number", "");
        peak_ = std::max(peak_, std::fabs(v));
        sum += v;
      }
      rendered_.push_back(sum);
    }
  }
}

// rendered_ and peak_ start empty, so the returned peak covers this chord only.
float BankInstrument::PlayChord(const std::vector<int>& keys, int velocity, double holdSeconds, double tailSeconds) {
  AEffect* e = dravo_->getAeffect();
  rendered_.clear();
  peak_ = 0.0f;
  vsthost::EventBlock events(64);
  // All keys go in one event block at offset 0, so they start together.
  auto send = [&](uint8_t status, int velocityByte) {
    events.Clear();
    for (int key : keys) {
      const uint8_t bytes[3] = {status, static_cast<uint8_t>(key), static_cast<uint8_t>(velocityByte)};
      events.AddMidi(0, bytes, sizeof bytes);
    }
    e->dispatcher(e, effProcessEvents, 0, 0, events.Events(), 0.0f);
  };
  // Rounds up to whole blocks, so a hold is never shorter than asked; zero seconds renders
  // nothing.
  const auto blocks = [](double seconds) { return static_cast<int32_t>(std::ceil(seconds * kRate / kBlock)); };
  host_.ResetTransport();
  send(0x90, velocity);
  RenderBlocks(blocks(holdSeconds));
  // Note off, 0x80, is sent with velocity 0 for the same keys, and the tail then lets the sound
  // ring out.
  send(0x80, 0);
  RenderBlocks(blocks(tailSeconds));
  return peak_;
}

void BankInstrument::Save(const std::string& path) {
  dravo_->SavePresetFile(0, path.c_str());
}

// Prints one line for each mapped parameter: index, name, type, limits, decimals, default, stored
// value, display text and list text.
void BankInstrument::Describe(std::FILE* out) {
  const ParameterMap& map = dravo_->Parts().GetParameterMap();
  for (int32_t m = 0; m < map.GetTotal(); ++m) {
    const EPAS_c* entry = map.GetEntry(m);
    Parameter_c* p = map.GetParameterObject(m);
    if (entry == nullptr || p == nullptr) continue;
    const char* list = map.GetParameterListText(m);
    std::fprintf(out, "%4d %-26s type %d min %d max %d dec %d default %d now %d [%s] %s\n", m,
                 entry->GetName() != nullptr ? entry->GetName() : "", static_cast<int>(p->GetType()), p->GetMin(),
                 p->GetMax(), p->GetDecimals(), p->GetDefault(), p->GetInt(), Display(m).c_str(),
                 list != nullptr ? list : "");
  }
}

}  // namespace bankmaker
