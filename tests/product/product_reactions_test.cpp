// The product's reactions to changed parameters, in the opened product: each
// change as the value core reports it (OnParameterChanged with the owner and
// number) and what follows in other parameters, modules, the instrument, the
// editor's notices and the host's display. File work (exports, the SoundFont
// import, module menus) and the settings write run on the idle side when the
// change comes from the block or under a parameter lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/NoteValue.h"
#include "generators/SamWT.h"
#include "platform/os/FileDialogBackend.h"
#include "platform/os/MessageSink.h"
#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "product/DravoGraphTables.h"
#include "shell/EditorLink.h"
#include "shell/EditorNotices.h"
#include "shell/NoteFreqTable.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/product/product_support.h"
#include "tests/waves/sf2_writer_support.h"
#include "tests/waves/waveram_test_support.h"
#include "variators/FilterFree.h"
#include "variators/FilterMoogSI.h"
#include "variators/Flanger2.h"

namespace product_test {
namespace product_reactions_test {
namespace {

namespace fs = std::filesystem;
using namespace dravo_glo;

// The shared fixture opens the product at these.
constexpr int32_t kFrames = 256;
constexpr float kRate = 44100.0f;

// Graph ids of voice 0's modules.
constexpr int32_t kLfoId = 40;
constexpr int32_t kEnvelopeId[7] = {44, 45, 46, 47, 48, 49, 50};  // M1 M2 M3 M4 F1 F2 A
constexpr int32_t kOscillatorId = 52;
constexpr int32_t kTimeSamplerId = 56;
constexpr int32_t kWavetableId = 60;
constexpr int32_t kClassicFilterId[2] = {66, 67};
constexpr int32_t kAlltypeFilterId[2] = {68, 69};

class RecordingEditor : public EditorLink_i {
 public:
  void ParameterChanged(int32_t mapIndex, bool) override { notices.push_back(mapIndex); }
  void RequestFullRefresh() override { ++refreshes; }
  void EditInstrumentChanged(int32_t) override {}
  void FlipFrame(int32_t) override {}
  void SpareHook2(bool) override {}
  void ApplyTextColour(int32_t) override {}
  void ShowNoteEvent(bool, const NoteC_c&) override {}
  void ClearNoteDisplays() override {}
  bool Noticed(int32_t index) const { return std::find(notices.begin(), notices.end(), index) != notices.end(); }

  std::vector<int32_t> notices;
  int32_t refreshes = 0;
};

class RecordingSink : public platform::MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    boxes.push_back(std::string(caption) + "|" + (text != nullptr ? text : ""));
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return false; }
  std::vector<std::string> boxes;
};

// Answers every file dialog with "cancelled" and keeps what was asked.
class RecordingChooser : public FileDialogBackend {
 public:
  bool Choose(const FileDialogRequest& request, std::string&) override {
    asked.push_back({request.mode, request.description});
    return false;
  }
  struct Ask {
    FileDialogRequest::Mode mode;
    std::string description;
  };
  std::vector<Ask> asked;
};

std::vector<float> Tone(int frames) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    v[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(6.2831853 * i / 50.0));
  return v;
}

// Rows of the tables below reach the instance through these helpers.
class ReactionTest : public OpenedProductFixture {
 public:
  using OpenedProductFixture::dravo;

  void SetUp() override {
    previousSink_ = platform::SetMessageSink(&sink);
    previousChooser_ = SetFileDialogBackend(&chooser);
    OpenedProductFixture::SetUp();
    ASSERT_NE(dravo, nullptr);
    dravo->resume();
    dravo->ProcessIdleQueue();
    previousLink_ = dravo->Parts().Notices().Link();
    dravo->Parts().Notices().SetLink(&editor);
    for (int32_t n = 0; n < Dravo_c::kLayers; ++n) {
      dravo->GetTimeSampleStore(n).SetLoadFiles(true);
      dravo->GetWavetableStore(n).SetLoadFiles(true);
    }
    for (int32_t j = 0; j < Dravo_c::kLoopLayers; ++j) dravo->GetMultisampleStore(j).SetLoadFiles(true);
  }
  void TearDown() override {
    if (dravo) dravo->Parts().Notices().SetLink(previousLink_);
    OpenedProductFixture::TearDown();
    SetFileDialogBackend(previousChooser_);
    platform::SetMessageSink(previousSink_);
  }

  DravoGlo_c& G() { return dravo->GetGlobals(); }
  Part_c* Voice(int32_t graphId) { return dravo->GetVoicePart(0).GraphModule(graphId); }
  Instrument_c& Inst() { return *dravo->GetInstrument(0); }
  // A change of an integer as the value core reports it.
  void Change(Part_c* owner, int32_t number, int32_t value) {
    owner->SetInt(0, number, value);
    dravo->OnParameterChanged(0, owner, number);
  }
  void ChangeText(Part_c* owner, int32_t number, const std::string& text) {
    owner->SetText(0, number, text.c_str());
    dravo->OnParameterChanged(0, owner, number);
  }
  void ChangeGlobal(int32_t number, int32_t value) { Change(&G(), number, value); }
  void ChangeAll() { dravo->OnParameterChanged(0, nullptr, -1); }
  // The map entries of a module parameter.
  std::vector<int32_t> MapIndicesOf(const Part_c* owner, int32_t number) {
    std::vector<int32_t> found;
    const ParameterMap& map = dravo->Parts().GetParameterMap();
    for (int32_t m = 0; m < map.GetTotal(); ++m) {
      const EPAS_c* e = map.GetEntry(m);
      if (e != nullptr && e->GetOwner() == owner && e->GetNumber() == number) found.push_back(m);
    }
    return found;
  }
  std::string Wav(const std::string& name, int frames) {
    const std::string path = root_ + "/" + name;
    EXPECT_TRUE(wavetest::WriteWav16(path, {Tone(frames)}, 44100));
    return path;
  }
  void LoadZone(int32_t j, int32_t zone, int frames) {
    WaveRAM2_c& part = dravo->GetMultisampleStore(j);
    const std::string path = Wav("zone" + std::to_string(j) + "_" + std::to_string(zone) + ".wav", frames);
    ChangeText(&part, WaveRAM2_c::ZoneParam(zone, WaveRAM2_c::kCmdLoadFilename), path);
    ASSERT_EQ(part.GetZone(zone).frameCount_, frames);
  }
  static std::string Text(Part_c& part, int32_t number) {
    std::string s;
    part.GetTextString(0, number, s);
    return s;
  }

  RecordingEditor editor;
  RecordingSink sink;
  RecordingChooser chooser;

 private:
  EditorLink_i* previousLink_ = nullptr;
  platform::MessageSink* previousSink_ = nullptr;
  FileDialogBackend* previousChooser_ = nullptr;
};

// ---- Settings that modules and the instrument take over -------------------------

struct Row {
  const char* name;
  std::function<void(ReactionTest&)> change;
  std::function<void(ReactionTest&)> expect;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

class SettingReactions : public ReactionTest, public ::testing::WithParamInterface<Row> {};

TEST_P(SettingReactions, FollowTheChange) {
  GetParam().change(*this);
  GetParam().expect(*this);
}

// A classic filter's setting copied to the alltype filter of its path only;
// the other path's alltype filter keeps its value.
Row FilterCopyRow(const char* name, int32_t path, int32_t classic, int32_t alltype, int32_t value) {
  return {name,
          [=](ReactionTest& t) {
            t.Voice(kAlltypeFilterId[1 - path])
                ->SetInt(0, alltype, t.Voice(kAlltypeFilterId[1 - path])->GetParameter(0, alltype)->GetMin());
            t.Change(t.Voice(kClassicFilterId[path]), classic, value);
          },
          [=](ReactionTest& t) {
            EXPECT_EQ(t.Voice(kAlltypeFilterId[path])->GetInt(0, alltype), value);
            EXPECT_EQ(t.Voice(kAlltypeFilterId[1 - path])->GetInt(0, alltype),
                      t.Voice(kAlltypeFilterId[1 - path])->GetParameter(0, alltype)->GetMin());
          }};
}

Row PolyphonyRow(const char* name, int32_t voices, int32_t polyphony, bool mono) {
  return {name, [=](ReactionTest& t) { t.ChangeGlobal(kVoices, voices); },
          [=](ReactionTest& t) {
            EXPECT_EQ(t.Inst().GetPolyphony(), polyphony);
            EXPECT_EQ(t.Inst().IsMono(), mono);
          }};
}

Row FlangerRow(const char* name, int32_t rack) {
  return {name,
          [=](ReactionTest& t) {
            for (int32_t r = 0; r < 3; ++r) {
              t.dravo->GetInstrumentPart().GetRack(r).Module(kFlanger)->SetInt(0, Flanger2_c::kInvertWet, 0);
            }
            t.Change(t.dravo->GetInstrumentPart().GetRack(rack).Module(kFlanger), Flanger2_c::kInvertFeedback, 1);
          },
          [=](ReactionTest& t) {
            for (int32_t r = 0; r < 3; ++r) {
              EXPECT_EQ(t.dravo->GetInstrumentPart().GetRack(r).Module(kFlanger)->GetInt(0, Flanger2_c::kInvertWet),
                        r == rack ? 1 : 0)
                  << r;
            }
          }};
}

const Row kSettingRows[] = {
    {"FilterOneTypeReachesItsClassicFilter", [](ReactionTest& t) { t.ChangeGlobal(kFilterType[0], 2); },
     [](ReactionTest& t) {
       EXPECT_EQ(t.Voice(kClassicFilterId[0])->GetInt(0, FilterMoogSI_c::kType), FilterMoogSI_c::kHp12);
     }},
    {"FilterTwoTypeReachesItsClassicFilter", [](ReactionTest& t) { t.ChangeGlobal(kFilterType[1], -1); },
     [](ReactionTest& t) {
       EXPECT_EQ(t.Voice(kClassicFilterId[1])->GetInt(0, FilterMoogSI_c::kType), FilterMoogSI_c::kLp12);
     }},
    FilterCopyRow("PathOneCutoffReachesTheAlltypeFilter", 0, FilterMoogSI_c::kCutoff, FilterFree_c::kCutoff, 1234),
    FilterCopyRow("PathTwoResonanceReachesTheAlltypeFilter", 1, FilterMoogSI_c::kResonance, FilterFree_c::kResonance,
                  77),
    FilterCopyRow("PathOneKeyFollowReachesTheAlltypeFilter", 0, FilterMoogSI_c::kKeyTrack, FilterFree_c::kKeyTrack, 45),
    FlangerRow("RackZeroFlangerInvertsItsOwnFeedbackOnly", 0),
    FlangerRow("RackXFlangerInvertsItsOwnFeedbackOnly", 2),
    PolyphonyRow("VoicesMonoPlaysOneVoiceMono", 1, 1, true),
    PolyphonyRow("VoicesFivePlaysFive", 5, 5, false),
    PolyphonyRow("VoicesAllPlaysThirtyTwo", kVoicesAll, 32, false),
    {"RoutingToAmMovesASoundingLayerToTheModulationBus",
     [](ReactionTest& t) {
       // Voice 5's layer 1 plays (its note routed it for Mix), then the
       // routing changes under it.
       t.ChangeGlobal(kGen0Routing, kRoutingMix);
       Part_c* osc = t.dravo->GetVoicePart(5).GraphModule(kOscillatorId);
       osc->NoteOn(0, Note_c(60, 100), false, false);
       ASSERT_EQ(osc->GetPatchLink(true), &t.dravo->GetBus(dravo_graph::kPanBuf0));
       t.ChangeGlobal(kGen0Routing, kRoutingAm);
       // The routes are the audio side's: a block in progress keeps its
       // pair, and the next one starts on the new.
       EXPECT_EQ(osc->GetPatchLink(true), &t.dravo->GetBus(dravo_graph::kPanBuf0)) << "moved under a running block";
       std::vector<std::vector<float>> buffers(6, std::vector<float>(64));
       std::vector<float*> outputs;
       for (auto& b : buffers) outputs.push_back(b.data());
       t.dravo->processReplacing(nullptr, outputs.data(), 64);
     },
     [](ReactionTest& t) {
       EXPECT_EQ(t.dravo->GetVoicePart(5).GraphModule(kOscillatorId)->GetPatchLink(true),
                 &t.dravo->GetBus(dravo_graph::kXModBuf0));
     }},
    {"AnyChangeLeavesKnobMovementLinear",
     [](ReactionTest& t) {
       t.dravo->Parts().GetSysGlo().SetInt(0, SysGlo_c::kKnobMovement, 0);
       ASSERT_EQ(t.dravo->Parts().GetSysGlo().GetInt(0, SysGlo_c::kKnobMovement), 0);
       t.ChangeGlobal(kMainVolume, -10);
     },
     [](ReactionTest& t) { EXPECT_EQ(t.dravo->Parts().GetSysGlo().GetInt(0, SysGlo_c::kKnobMovement), 1); }},
    {"TuningLoadCommandRefreshesTheEditor",
     [](ReactionTest& t) {
       t.editor.refreshes = 0;
       t.dravo->OnParameterChanged(0, &t.dravo->Parts().GetNoteFreqTable(), NoteFreqTable_c::kLoadCommand);
     },
     [](ReactionTest& t) { EXPECT_GT(t.editor.refreshes, 0); }},
    {"AnUnrelatedChangeRefreshesNothing",
     [](ReactionTest& t) {
       t.editor.refreshes = 0;
       t.ChangeGlobal(kMainVolume, -10);
     },
     [](ReactionTest& t) { EXPECT_EQ(t.editor.refreshes, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Product, SettingReactions, ::testing::ValuesIn(kSettingRows), RowName);

// The cutoff a classic filter's write copies reaches what every voice's
// alltype filter of that path derives: a higher cutoff sits higher, in the
// first voice and the last, and writing the value it holds moves nothing.
TEST_F(ReactionTest, EveryVoicesAlltypeFilterDerivesTheCopiedCutoff) {
  constexpr int32_t kVoiceIds[] = {0, 31};
  const auto alltype = [this](int32_t voice) {
    return dravo->GetVoicePart(voice).GraphModule(kAlltypeFilterId[0]);
  };
  for (int32_t voice : kVoiceIds) alltype(voice)->NoteOn(0, Note_c(60, 100), false, false);
  Change(Voice(kClassicFilterId[0]), FilterMoogSI_c::kCutoff, 500);
  float low[2] = {-1.0f, -1.0f};
  for (int32_t i = 0; i < 2; ++i) low[i] = alltype(kVoiceIds[i])->GetControlValue(0);
  struct Case {
    const char* what;
    int32_t cutoff;
    bool higher;
  };
  const Case cases[] = {
      {"a higher cutoff", 8000, true},
      {"the same again", 8000, true},
      {"back down", 500, false},
  };
  for (const Case& c : cases) {
    Change(Voice(kClassicFilterId[0]), FilterMoogSI_c::kCutoff, c.cutoff);
    for (int32_t i = 0; i < 2; ++i) {
      const float position = alltype(kVoiceIds[i])->GetControlValue(0);
      if (c.higher) {
        EXPECT_GT(position, low[i]) << c.what << ", voice " << kVoiceIds[i];
      } else {
        EXPECT_EQ(position, low[i]) << c.what << ", voice " << kVoiceIds[i];
      }
    }
  }
}

// Switching "LFO0 Perm" on starts free-running phase 0 anew at the LFO's
// rate; a new frequency afterwards changes the rate and keeps the phase;
// off stops the phase.
TEST_F(ReactionTest, FreeRunningLfoPhaseFollowsItsSwitchAndRate) {
  for (int32_t k : {0, 3}) {
    SCOPED_TRACE(k);
    AdvLFO_c& lfo = dravo->GetVoicePart(0).GetLfo(k);
    lfo.SetInt(0, AdvLFO_c::kNoteValue, kNoteValueOff);
    lfo.SetInt(0, AdvLFO_c::kWaveform, LFOSimp_c::kTriangle);
    lfo.SetInt(0, AdvLFO_c::kFrequency, 200);  // 2.00 Hz
    Inst().SetSyncPhase(k, 0.3);
    ChangeGlobal(kLfoPermanent[k], 1);
    EXPECT_EQ(Inst().GetSyncPhase(k), 0.0) << "restarted";
    EXPECT_NEAR(Inst().GetSyncPhaseRate(k), 2.0 / kRate, 1e-9) << "cycles per frame";

    Inst().SetSyncPhase(k, 0.3);
    Change(&lfo, AdvLFO_c::kFrequency, 50);  // 0.50 Hz
    EXPECT_EQ(Inst().GetSyncPhase(k), 0.3) << "a new rate keeps the phase";
    EXPECT_NEAR(Inst().GetSyncPhaseRate(k), 0.5 / kRate, 1e-9);

    ChangeGlobal(kLfoPermanent[k], 0);
    EXPECT_EQ(Inst().GetSyncPhaseRate(k), 0.0);
    Change(&lfo, AdvLFO_c::kFrequency, 400);
    EXPECT_EQ(Inst().GetSyncPhaseRate(k), 0.0) << "an LFO not running free stays still";
  }
  EXPECT_EQ(Inst().GetSyncPhaseRate(1), 0.0) << "other phases untouched";
}

// A whole program switches the first ten modulation rows on, with no
// amount where they were off; later rows stay as they are.
TEST_F(ReactionTest, AProgramSwitchesTheFirstTenModulationRowsOn) {
  for (int32_t r : {0, 3, 9, 10, 20}) {
    G().SetInt(0, kModActive + r, 0);
    G().SetInt(0, kModAmount + r, 50);
  }
  G().SetInt(0, kModAmount + 4, 60);  // active: keeps its amount
  ChangeAll();
  for (int32_t r : {0, 3, 9}) {
    EXPECT_EQ(G().GetInt(0, kModActive + r), 1) << r;
    EXPECT_EQ(G().GetInt(0, kModAmount + r), 0) << r;
  }
  EXPECT_EQ(G().GetInt(0, kModAmount + 4), 60);
  for (int32_t r : {10, 20}) {
    EXPECT_EQ(G().GetInt(0, kModActive + r), 0) << r;
    EXPECT_EQ(G().GetInt(0, kModAmount + r), 50) << r;
  }
  // A single change of a row is left alone.
  G().SetInt(0, kModActive + 2, 0);
  ChangeGlobal(kModAmount + 2, 40);
  EXPECT_EQ(G().GetInt(0, kModActive + 2), 0);
}

// Resume runs the reactions to the program in place, as a program load does.
TEST_F(ReactionTest, ResumeAppliesTheProgramInPlace) {
  G().SetInt(0, kVoices, 1);
  G().SetInt(0, kFilterType[1], 1);
  G().SetInt(0, kLfoPermanent[2], 1);
  dravo->suspend();
  dravo->resume();
  EXPECT_TRUE(Inst().IsMono());
  EXPECT_EQ(Voice(kClassicFilterId[1])->GetInt(0, FilterMoogSI_c::kType), 1);
  EXPECT_GT(Inst().GetSyncPhaseRate(2), 0.0);
}

// ---- The sample displays ------------------------------------------------------

// Loading a zone's file fits the display's zoom to the sample: the smallest
// power of two of frames per column that shows it whole on 317 columns.
TEST_F(ReactionTest, LoadingAZoneFitsItsDisplayZoom) {
  const struct {
    int32_t part;
    int32_t zone;
    int frames;
    int32_t zoom;
  } cases[] = {{0, 0, 40000, 7}, {0, 5, 300, 0}, {1, 63, 10000, 5}, {1, 2, 634, 1}, {0, 9, 951, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.part) + "/" + std::to_string(c.frames));
    G().SetInt(0, kZoom[c.part], 13);
    G().SetInt(0, kZoom[1 - c.part], 13);
    host_.displayUpdates = 0;
    editor.refreshes = 0;
    LoadZone(c.part, c.zone, c.frames);
    EXPECT_EQ(G().GetInt(0, kZoom[c.part]), c.zoom);
    EXPECT_EQ(G().GetInt(0, kZoom[1 - c.part]), 13) << "the other display";
    EXPECT_GT(editor.refreshes, 0);
    EXPECT_GT(host_.displayUpdates.load(), 0);
  }
  // Reversing a zone redraws; it zooms nothing.
  host_.displayUpdates = 0;
  editor.refreshes = 0;
  G().SetInt(0, kZoom[1], 9);
  Change(&dravo->GetMultisampleStore(1), WaveRAM2_c::ZoneParam(63, WaveRAM2_c::kReverse), 1);
  EXPECT_GT(editor.refreshes, 0);
  EXPECT_GT(host_.displayUpdates.load(), 0);
  EXPECT_EQ(G().GetInt(0, kZoom[1]), 9);
}

// Page and zone within the page choose the zone shown; the slider is the
// visible fraction of its sample at the zoom; the zone shown is written
// through the map, so the editor redraws the controls that follow it.
TEST_F(ReactionTest, PageAndZoneChooseTheZoneShownAndItsSlider) {
  for (int32_t j : {0, 1}) {
    SCOPED_TRACE(j);
    LoadZone(j, 11, 40000);
    G().SetInt(0, kZoom[j], 5);  // 32 frames per column: 10144 of 40000 visible
    G().SetInt(0, kSampleScrolling[j], 1);
    editor.notices.clear();
    ChangeGlobal(kSampleEditing[j], 3);
    EXPECT_EQ(dravo->GetDisplayedZone(j), 11);
    EXPECT_EQ(dravo->GetDisplayedZoneSample(j), &dravo->GetMultisampleStore(j).GetZone(11));
    // The editor's sample display reads the same zone.
    const std::atomic<WaveSample_c*>* shown = dravo->GetShownSampleHolder(j);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->load(), &dravo->GetMultisampleStore(j).GetZone(11));
    EXPECT_EQ(G().GetInt(0, kSampleShown[j]), 11);
    EXPECT_TRUE(editor.Noticed(MapIndicesOf(&G(), kSampleShown[j]).at(0)));
    EXPECT_NEAR(G().GetNormalised(0, kSliderSize[j]), 32.0 * 317.0 / 40000.0, 1.0 / 990.0);

    ChangeGlobal(kZoom[j], 8);  // 256 per column shows more than the whole sample
    EXPECT_FLOAT_EQ(G().GetNormalised(0, kSliderSize[j]), 1.0f);
    ChangeGlobal(kZoom[j], 0);
    EXPECT_NEAR(G().GetNormalised(0, kSliderSize[j]), 317.0 / 40000.0, 1.0 / 990.0);

    // An empty zone leaves the slider as it was.
    const int32_t slider = G().GetInt(0, kSliderSize[j]);
    ChangeGlobal(kSampleEditing[j], 4);
    EXPECT_EQ(dravo->GetDisplayedZone(j), 12);
    EXPECT_EQ(G().GetInt(0, kSliderSize[j]), slider);
  }
  EXPECT_EQ(dravo->GetDisplayedZone(0), 12) << "each display keeps its own zone";
  for (int32_t outside : {-1, 2}) EXPECT_EQ(dravo->GetShownSampleHolder(outside), nullptr) << outside;
}

// The page and zone parameters stop at their ends; the zone shown stays one
// of the 64.
TEST_F(ReactionTest, ZoneShownStaysInsideThePart) {
  for (int32_t page : {7, 0}) {
    for (int32_t zone : {7, 0}) {
      G().SetInt(0, kSampleScrolling[0], page);
      ChangeGlobal(kSampleEditing[0], zone);
      EXPECT_EQ(dravo->GetDisplayedZone(0), page * 8 + zone);
      EXPECT_EQ(G().GetInt(0, kSampleShown[0]), page * 8 + zone);
    }
  }
  ChangeAll();
  EXPECT_EQ(dravo->GetDisplayedZone(0), 0);
  EXPECT_NE(dravo->GetDisplayedZoneSample(1), nullptr);
}

// A file loaded through a store's command redraws the controls that name it.
TEST_F(ReactionTest, LoadCommandsRedrawTheStoreControls) {
  WaveRAM_c& store = dravo->GetTimeSampleStore(2);
  editor.notices.clear();
  ChangeText(&store, WaveRAM_c::kCmdLoadFilename, Wav("t.wav", 500));
  ASSERT_FALSE(MapIndicesOf(&store, WaveRAM_c::kFilename).empty());
  for (int32_t n : {WaveRAM_c::kFilename, WaveRAM_c::kMLEnable, WaveRAM_c::kRoot}) {
    for (int32_t m : MapIndicesOf(&store, n)) EXPECT_TRUE(editor.Noticed(m)) << n << " " << m;
  }
  for (int32_t m : MapIndicesOf(&dravo->GetTimeSampleStore(1), WaveRAM_c::kFilename)) EXPECT_FALSE(editor.Noticed(m));

  WaveRAM2_c& part = dravo->GetMultisampleStore(1);
  editor.notices.clear();
  ChangeText(&part, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kCmdLoadFilename), Wav("z.wav", 500));
  const std::vector<int32_t> names = MapIndicesOf(&part, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kFilename));
  ASSERT_FALSE(names.empty());
  for (int32_t m : names) EXPECT_TRUE(editor.Noticed(m)) << m;
}

// ---- Exports and the import -------------------------------------------------------

// "Export Sample" writes the time sample's window to the path and switches
// the store to it.
TEST_F(ReactionTest, ExportSampleWritesTheWindowAndSwitchesToIt) {
  WaveRAM_c& store = dravo->GetTimeSampleStore(1);
  store.SetText(0, WaveRAM_c::kFilename, Wav("long.wav", 4000).c_str());
  store.SetInt(0, WaveRAM_c::kEndFrame, 500);
  ASSERT_EQ(store.GetSample().frameCount_, 4000);
  const std::string out = root_ + "/cut.wav";
  editor.refreshes = 0;
  ChangeText(&G(), kExportSample[1], out);
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(Text(store, WaveRAM_c::kFilename), out);
  EXPECT_NEAR(store.GetSample().frameCount_, 2000, 2);
  EXPECT_GT(editor.refreshes, 0);
  EXPECT_EQ(Text(dravo->GetTimeSampleStore(0), WaveRAM_c::kFilename), "") << "other stores untouched";
}

// The trimmed wavetable source keeps the wave position where it was in the
// sound: the position scales with the new length over the old; a write that
// fails changes neither.
TEST_F(ReactionTest, WavetableExportScalesTheWavePosition) {
  WaveTable_c& table = dravo->GetWavetableStore(2);
  table.SetText(0, WaveTable_c::kFilename, Wav("source.wav", 8000).c_str());
  ASSERT_EQ(table.GetSource().frameCount_, 8000);
  table.SetInt(0, WaveTable_c::kStartFrame, 250);
  table.SetInt(0, WaveTable_c::kEndFrame, 750);
  Part_c* generator = Voice(kWavetableId + 2);
  generator->SetInt(0, SamWT_c::kWaveRide, 1000);
  Voice(kWavetableId + 1)->SetInt(0, SamWT_c::kWaveRide, 1000);

  const std::string bad = root_ + "/missing/folder/w.wav";
  ChangeText(&G(), kExportWavetable[2], bad);
  EXPECT_EQ(generator->GetInt(0, SamWT_c::kWaveRide), 1000) << "failed write";
  ASSERT_FALSE(sink.boxes.empty());
  EXPECT_NE(sink.boxes.back().find("File Error - Save failed"), std::string::npos);

  const std::string out = root_ + "/w.wav";
  ChangeText(&G(), kExportWavetable[2], out);
  ASSERT_TRUE(fs::exists(out));
  const int32_t frames = table.GetSource().frameCount_;
  EXPECT_NEAR(frames, 4000, 4);
  EXPECT_EQ(generator->GetInt(0, SamWT_c::kWaveRide), static_cast<int32_t>(1000.0 * frames / 8000.0 + 0.25));
  EXPECT_EQ(Voice(kWavetableId + 1)->GetInt(0, SamWT_c::kWaveRide), 1000) << "other layers untouched";

  // Nothing to export: the position stays.
  ChangeText(&G(), kExportWavetable[3], "");
  EXPECT_EQ(Voice(kWavetableId + 3)->GetInt(0, SamWT_c::kWaveRide),
            Voice(kWavetableId + 3)->GetParameter(0, SamWT_c::kWaveRide)->GetDefault());
}

// A SoundFont path empties every zone of its part, then fills them from the
// file; the first zone's volume envelope reaches the amplifier envelope. An
// empty path leaves the zones empty.
TEST_F(ReactionTest, SoundFontPathReplacesThePartsZones) {
  using namespace sf2test;
  Sf2Layout layout;
  layout.zones = {{{43, Range(0, 59)}, {34, Amount(0)}, {53, 0}}, {{43, Range(60, 127)}, {53, 1}}};
  layout.samples = {{"Low", 0, 1000, 100, 900, 44100, 48, 0}, {"High", 1000, 2500, 1500, 2400, 44100, 72, 0}};
  const std::string path = root_ + "/set.sf2";
  ASSERT_TRUE(wavetest::WriteBytes(path, Build(layout)));
  WaveRAM2_c& part = dravo->GetMultisampleStore(1);
  LoadZone(1, 5, 700);
  LoadZone(0, 5, 700);
  Part_c* amp = Voice(kEnvelopeId[6]);
  const int32_t longest = amp->GetParameter(0, 1)->GetMax();
  amp->SetInt(0, 1, longest);

  ChangeText(&G(), kImportSf2Path[1], path);
  EXPECT_EQ(part.GetZone(0).frameCount_, 1000);
  EXPECT_EQ(part.GetZone(1).frameCount_, 1500);
  EXPECT_EQ(part.GetZone(5).frameCount_, 0) << "emptied";
  EXPECT_EQ(Text(part, WaveRAM2_c::ZoneParam(5, WaveRAM2_c::kFilename)), "");
  EXPECT_EQ(Text(part, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kFilename)), "Low");
  EXPECT_EQ(dravo->GetMultisampleStore(0).GetZone(5).frameCount_, 700) << "the other part";
  EXPECT_NE(amp->GetInt(0, 1), longest) << "the file's attack";

  ChangeText(&G(), kImportSf2Path[1], "");
  EXPECT_EQ(part.GetZone(0).frameCount_, 0);
  EXPECT_EQ(part.GetZone(1).frameCount_, 0);
  // A program landing imports nothing.
  ChangeText(&G(), kImportSf2Path[0], "");
  LoadZone(0, 5, 700);
  G().SetText(0, kImportSf2Path[0], path.c_str());
  ChangeAll();
  EXPECT_EQ(dravo->GetMultisampleStore(0).GetZone(5).frameCount_, 700);
}

// A SoundFont that cannot be imported: the part keeps the zones it had, and
// one message names the file and why (the system's message where it gave one).
TEST_F(ReactionTest, ASoundFontThatCannotBeImportedKeepsTheZonesAndSaysWhy) {
  using namespace sf2test;
  Sf2Layout noZones;
  noZones.samples = {{"Lone", 0, 1000, 100, 900, 44100, 48, 0}};
  const std::string empty = root_ + "/empty.sf2";
  const std::string wave = root_ + "/wave.sf2";
  const std::string bare = root_ + "/bare.sf2";
  ASSERT_TRUE(wavetest::WriteBytes(empty, ""));
  ASSERT_TRUE(wavetest::WriteBytes(wave, "RIFF\x04\x00\x00\x00WAVE"));
  ASSERT_TRUE(wavetest::WriteBytes(bare, Build(noZones)));
  const struct {
    std::string path;
    std::string why;
  } kCases[] = {
      {root_ + "/missing.sf2", std::strerror(ENOENT)},
      {root_, "not a file"},
      {empty, "empty"},
      {wave, "not a SoundFont 2 file"},
      {bare, "no instrument zone"},
  };
  WaveRAM2_c& part = dravo->GetMultisampleStore(1);
  LoadZone(1, 5, 700);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    sink.boxes.clear();
    ChangeText(&G(), kImportSf2Path[1], c.path);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].rfind("File Error - Load failed|" + c.path + ": ", 0), 0u) << sink.boxes[0];
    EXPECT_NE(sink.boxes[0].find(c.why), std::string::npos) << sink.boxes[0];
    EXPECT_EQ(part.GetZone(5).frameCount_, 700);
  }
}

// ---- Module menus -------------------------------------------------------------------

struct MenuRow {
  const char* name;
  int32_t menu;
  int32_t selector;  // -1: none
  int32_t selected;
  std::function<Part_c*(ReactionTest&)> module;
  const char* moduleName;
};

class ModuleMenus : public ReactionTest, public ::testing::WithParamInterface<MenuRow> {};

void PrintTo(const MenuRow& row, std::ostream* os) {
  *os << row.name;
}

std::string MenuRowName(const ::testing::TestParamInfo<MenuRow>& info) {
  return info.param.name;
}

// A parameter of the module that has a range, set away from its default.
int32_t Perturb(Part_c* module) {
  for (int32_t n = 1; n < 40; ++n) {
    Parameter_c* p = module->GetParameter(0, n);
    if (p == nullptr || p->GetMax() <= p->GetMin()) continue;
    module->SetInt(0, n, p->GetDefault() == p->GetMax() ? p->GetMin() : p->GetMax());
    if (module->GetInt(0, n) != p->GetDefault()) return n;
  }
  return -1;
}

// Save asks for a module file of the menu's module (its name in the
// dialog); init resets that module and no other.
TEST_P(ModuleMenus, SaveAsksForTheModuleAndInitResetsIt) {
  const MenuRow& row = GetParam();
  if (row.selector >= 0) G().SetInt(0, row.selector, row.selected);
  Part_c* module = row.module(*this);
  ASSERT_NE(module, nullptr);
  Part_c* bystander = Voice(kEnvelopeId[0]) == module ? Voice(kEnvelopeId[1]) : Voice(kEnvelopeId[0]);

  // Only the generator menus offer load and save.
  if (G().GetParameter(0, row.menu)->GetMin() == 0) {
    chooser.asked.clear();
    ChangeGlobal(row.menu, 1);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].mode, FileDialogRequest::kSave);
    EXPECT_EQ(chooser.asked[0].description, std::string(row.moduleName) + " Module Parameters");
  }

  const int32_t n = Perturb(module);
  const int32_t m = Perturb(bystander);
  ASSERT_GE(n, 0);
  ASSERT_GE(m, 0);
  const int32_t bystanderValue = bystander->GetInt(0, m);
  ChangeGlobal(row.menu, 4);
  EXPECT_EQ(module->GetInt(0, n), module->GetParameter(0, n)->GetDefault());
  EXPECT_EQ(bystander->GetInt(0, m), bystanderValue);
}

const MenuRow kMenuRows[] = {
    {"Layer1Oscillator", kMenuGenerator[0], kLayerType[0], kOscillator,
     [](ReactionTest& t) { return t.Voice(kOscillatorId); }, "Oscillator"},
    {"Layer1TimeSampler", kMenuGenerator[0], kLayerType[0], kTimeSampler,
     [](ReactionTest& t) { return t.Voice(kTimeSamplerId); }, "TimeSampler"},
    {"Layer1Wavetable", kMenuGenerator[0], kLayerType[0], kWavetable,
     [](ReactionTest& t) { return t.Voice(kWavetableId); }, "Tolvaren   "},
    {"Layer1LoopSampler", kMenuGenerator[0], kLayerType[0], kLoopSampler,
     [](ReactionTest& t) -> Part_c* { return &t.dravo->GetMultisampleStore(0); }, "LoopSampler"},
    {"Layer2LoopSampler", kMenuGenerator[1], kLayerType[1], kLoopSampler,
     [](ReactionTest& t) -> Part_c* { return &t.dravo->GetMultisampleStore(1); }, "LoopSampler"},
    {"Layer3TimeSampler", kMenuGenerator[2], kLayerType[2], kTimeSampler,
     [](ReactionTest& t) { return t.Voice(kTimeSamplerId + 2); }, "TimeSampler"},
    {"Layer4Wavetable", kMenuGenerator[3], kLayerType[3], kWavetable,
     [](ReactionTest& t) { return t.Voice(kWavetableId + 3); }, "Tolvaren   "},
    {"ThirdLfo", kMenuLfo, kLfoSelect, 2, [](ReactionTest& t) { return t.Voice(kLfoId + 2); }, "LFO"},
    {"EnvelopeM2", kMenuEnvelope, kEnvelopeSelect, 1, [](ReactionTest& t) { return t.Voice(kEnvelopeId[1]); },
     "Envelope"},
    {"EnvelopeM4", kMenuEnvelope, kEnvelopeSelect, 3, [](ReactionTest& t) { return t.Voice(kEnvelopeId[3]); },
     "Envelope"},
    {"AmplifierEnvelope", kMenuEnvelope, kEnvelopeSelect, 4, [](ReactionTest& t) { return t.Voice(kEnvelopeId[6]); },
     "Envelope"},
    {"FilterOneEnvelope", kMenuFilterEnvelope[0], -1, 0, [](ReactionTest& t) { return t.Voice(kEnvelopeId[4]); },
     "Envelope"},
    {"FilterTwoEnvelope", kMenuFilterEnvelope[1], -1, 0, [](ReactionTest& t) { return t.Voice(kEnvelopeId[5]); },
     "Envelope"},
};

INSTANTIATE_TEST_SUITE_P(Product, ModuleMenus, ::testing::ValuesIn(kMenuRows), MenuRowName);

// Selectors whose stored value lies beyond their list (a program of another
// version, a raised maximum) still address one of the modules there are.
TEST_F(ReactionTest, SelectorsBeyondTheirListsStayInsideTheTables) {
  const struct {
    int32_t selector;
    int32_t menu;
    int32_t module;
  } cases[] = {{kEnvelopeSelect, kMenuEnvelope, kEnvelopeId[6]}, {kLfoSelect, kMenuLfo, kLfoId + 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    G().SetMaxOverride(0, c.selector, 40);
    G().SetInt(0, c.selector, 40);
    ASSERT_EQ(G().GetInt(0, c.selector), 40);
    Part_c* module = Voice(c.module);
    const int32_t n = Perturb(module);
    ASSERT_GE(n, 0);
    ChangeGlobal(c.menu, 4);
    EXPECT_EQ(module->GetInt(0, n), module->GetParameter(0, n)->GetDefault()) << "the last one";
  }
  G().SetMaxOverride(0, kVoices, 40);
  ChangeGlobal(kVoices, 40);
  EXPECT_EQ(Inst().GetPolyphony(), 32);
}

// ---- Where file work runs -----------------------------------------------------------

// An editor change holds the parameter lock: the export waits for the idle
// side.
TEST_F(ReactionTest, AnExportMadeUnderTheParameterLockRunsOnTheIdleSide) {
  WaveRAM_c& store = dravo->GetTimeSampleStore(0);
  store.SetText(0, WaveRAM_c::kFilename, Wav("long.wav", 4000).c_str());
  const std::vector<int32_t> entries = MapIndicesOf(&G(), kExportSample[0]);
  ASSERT_FALSE(entries.empty());
  const std::string out = root_ + "/idle.wav";
  dravo->SetParameterFromText(entries[0], out.c_str());
  EXPECT_FALSE(fs::exists(out)) << "not under the lock";
  dravo->ProcessIdleQueue();
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(Text(store, WaveRAM_c::kFilename), out);
}

// A controller moved in the block: the module menu's command and the
// settings write wait for the idle side; nothing of them happens in the
// block.
TEST_F(ReactionTest, FileWorkFromTheBlockRunsOnTheIdleSide) {
  constexpr int32_t kController = 14;
  const std::vector<int32_t> menu = MapIndicesOf(&G(), kMenuGenerator[1]);
  ASSERT_FALSE(menu.empty());
  ASSERT_LT(dravo->Parts().GetControllerTable().AssignController(0, kController, 0, menu[0], true), 128);
  G().SetInt(0, kLayerType[1], kOscillator);
  Part_c* osc = Voice(kOscillatorId + 1);
  const int32_t n = Perturb(osc);
  ASSERT_GE(n, 0);
  const int32_t moved = osc->GetInt(0, n);
  dravo->Parts().GetSysGlo().SetInt(0, SysGlo_c::kKnobMovement, 0);

  std::vector<std::vector<float>> buffers(6, std::vector<float>(kFrames));
  std::vector<float*> outputs;
  for (auto& b : buffers) outputs.push_back(b.data());
  OneMidiEvent init(0xB0, kController, 127);  // the last entry: "Init "
  {
    // No idle drain can run meanwhile (it takes this lock).
    LockGuard_c hold(dravo->Parts().GetSynthLock());
    dravo->ProcessIdleQueue();
    dravo->processEvents(init.Events());
    dravo->processReplacing(nullptr, outputs.data(), kFrames);
    EXPECT_EQ(G().GetInt(0, kMenuGenerator[1]), 4) << "the controller reached the menu";
    EXPECT_EQ(osc->GetInt(0, n), moved) << "no reset in the block";
    EXPECT_EQ(dravo->Parts().GetSysGlo().GetInt(0, SysGlo_c::kKnobMovement), 0) << "no settings write in the block";
  }
  dravo->ProcessIdleQueue();
  EXPECT_EQ(osc->GetInt(0, n), osc->GetParameter(0, n)->GetDefault());
  EXPECT_EQ(dravo->Parts().GetSysGlo().GetInt(0, SysGlo_c::kKnobMovement), 1);
}

}  // namespace
}  // namespace product_reactions_test
}  // namespace product_test
