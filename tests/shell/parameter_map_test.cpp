// The parameter map as host and editor reach it: which module value a host
// index means (instruments, fixed and edit-instrument entries, groups), the
// host parameter calls and their texts, mirrors and links, and the indices
// that must change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/ModuleSide.h"
#include "shell/ParameterMap.h"
#include "shell/ParameterValueCore.h"
#include "shell/ShellSideEffects.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

using ParameterMapTest = MapFixture;

// What a host index sets: every value is written through setParameter and
// found by reading the module's set directly.
TEST_F(ParameterMapTest, HostIndexReachesItsModuleValueAcrossInstrumentsAndGroups) {
  struct Case {
    const char* what;
    int32_t hostIndex;
    int32_t editInstrument;
    int32_t layer;  // value of the group selector
    int32_t set;    // expected module set
    int32_t number;
  };
  const Case cases[] = {
      {"edit entry, instrument 0", kCutoff, 0, 0, 0, ValuePart::kCutoffNumber},
      {"edit entry, instrument 1 by stride", kStride + kCutoff, 0, 0, 1, ValuePart::kCutoffNumber},
      {"edit entry, edit instrument does not matter", kCutoff, 1, 0, 0, ValuePart::kCutoffNumber},
      {"fixed instrument 1", kIns1Gain, 0, 0, 1, ValuePart::kGainNumber},
      {"fixed instrument 1 from instrument 1's stride", kStride + kIns1Gain, 0, 0, 1, ValuePart::kGainNumber},
      {"fixed instrument 0", kIns0Gain, 1, 0, 0, ValuePart::kGainNumber},
      {"group layer 0", kLayerAmp, 0, 0, 0, kLayerAmpBase},
      {"group layer 2", kLayerAmp, 0, 2, 0, kLayerAmpBase + 2 * kGroupStride},
      {"group layer 3, instrument 1", kStride + kLayerAmp, 1, 3, 1, kLayerAmpBase + 3 * kGroupStride},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto synth = MakeMap();
    synth->Parts().SideEffects().SelectEditInstrument(c.editInstrument);
    // The selector read by the lookup is the edit instrument's.
    synth->Values().SetInt(c.editInstrument, ValuePart::kLayerNumber, c.layer);
    const int32_t max = synth->Values().GetParameter(c.set, c.number)->GetMax();
    const int32_t otherSet = synth->Values().GetInt(1 - c.set, c.number);
    ASSERT_NE(synth->Values().GetInt(c.set, c.number), max);
    synth->setParameter(c.hostIndex, 1.0f);
    EXPECT_EQ(synth->Values().GetInt(c.set, c.number), max);
    EXPECT_FLOAT_EQ(synth->getParameter(c.hostIndex), 1.0f);
    // The same value of the other instrument did not move.
    EXPECT_EQ(synth->Values().GetInt(1 - c.set, c.number), otherSet);
  }
}

TEST_F(ParameterMapTest, LookupTellsOwnerNumberAndInstrument) {
  auto synth = MakeMap();
  const ParameterMap& map = synth->Parts().GetParameterMap();
  struct Case {
    int32_t m;
    const Part_c* owner;
    int32_t number;
    int32_t instrument;
  };
  synth->Parts().SideEffects().SelectEditInstrument(1);
  synth->Values().SetInt(1, ValuePart::kLayerNumber, 1);
  const Case cases[] = {
      {kCutoff, &synth->Values(), ValuePart::kCutoffNumber, 1},
      {kIns0Gain, &synth->Values(), ValuePart::kGainNumber, 0},
      {kIns1Quiet, &synth->Values(), ValuePart::kGainNumber, 1},
      {kLayerAmp, &synth->Values(), kLayerAmpBase + kGroupStride, 1},
      {kGloTune, &synth->Parts().GetSynGlo(), SynGlo_c::kGloTune, 0},
      {kUnmapped, nullptr, -1, -1},
      {-1, nullptr, -1, -1},
      {kTotal, nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    const ParameterMap::Target t = map.Lookup(c.m);
    EXPECT_EQ(t.owner, c.owner);
    EXPECT_EQ(t.number, c.number);
    EXPECT_EQ(t.instrument, c.instrument);
  }
}

// A selector value that would reach past the module's set leaves the entry
// unmapped rather than touching another parameter.
TEST_F(ParameterMapTest, AGroupShiftBeyondTheSetIsUnmapped) {
  auto synth = MakeMap();
  synth->Parts().GetParameterMap().SetGroupSelector(1, kLayer, 100);
  synth->Values().SetInt(0, ValuePart::kLayerNumber, 1);
  EXPECT_EQ(synth->Parts().GetParameterMap().Lookup(kLayerAmp).number, -1);
  const int32_t last = synth->Values().GetInt(0, ValuePart::kCount - 1);
  synth->setParameter(kLayerAmp, 1.0f);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCount - 1), last);
  EXPECT_EQ(synth->getParameter(kLayerAmp), 0.0f);
  char text[kTextScratchSize];
  synth->getParameterDisplay(kLayerAmp, text);
  EXPECT_STREQ(text, "-");
}

TEST_F(ParameterMapTest, IndicesThatMustChangeNothing) {
  auto synth = MakeMap();
  Block(*synth, 32);
  struct Case {
    const char* what;
    int32_t hostIndex;
  };
  for (const Case& c : {Case{"marker", kMarker}, Case{"disabled", kLocked}, Case{"unmapped", kUnmapped},
                        Case{"past the host's parameters", kEditorOnly}, Case{"negative", -1},
                        Case{"negative by a stride", -kStride + kCutoff}}) {
    SCOPED_TRACE(c.what);
    const std::string before = [&] {
      void* data = nullptr;
      const VstInt32 size = synth->getChunk(&data, false);
      return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }();
    const int32_t editorOnly = synth->Values().GetInt(0, ValuePart::kEditorOnlyNumber);
    synth->setParameter(c.hostIndex, 0.9f);
    void* data = nullptr;
    const VstInt32 size = synth->getChunk(&data, false);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), before);
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kEditorOnlyNumber), editorOnly);
  }
  // A disabled entry is still read.
  synth->Values().SetInt(0, ValuePart::kLockedNumber, 10);
  EXPECT_FLOAT_EQ(synth->getParameter(kLocked), 1.0f);
}

// Orion and Samplitude send stale values while they load: dropped until the
// first block has run.
TEST_F(ParameterMapTest, SomeHostsSetNothingBeforeTheFirstBlock) {
  for (const char* product : {"Orion", "Samplitude", "vsthost"}) {
    SCOPED_TRACE(product);
    host_.product = product;
    auto synth = MakeMap();
    const bool appliesAtOnce = std::strcmp(product, "vsthost") == 0;
    synth->setParameter(kCutoff, 1.0f);
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), appliesAtOnce ? 100 : 50);
    Block(*synth, 16);
    synth->setParameter(kCutoff, 0.0f);
    EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 0);
  }
}

struct TextCase {
  const char* what;
  int32_t hostIndex;
  const char* name;
  const char* label;
};

// Every text a host reads holds at most 23 characters, whatever the name,
// unit or value behind it.
TEST_F(ParameterMapTest, HostTextsAtEveryLength) {
  auto synth = MakeMap();
  const std::string name23 = std::string(kName40).substr(0, 23);
  const std::string unit23 = kUnit23;
  const TextCase cases[] = {
      {"a unit", kCutoff, "Cutoff", "Hz"},
      {"one character", kUnitShort, "Short Unit", "s"},
      {"the limit", kUnitLimit, "Limit Unit", kUnit23},
      {"beyond", kUnitLong, "Long Unit", kUnit23},
      {"name beyond the limit", kLongName, name23.c_str(), ""},
      {"no entry", kUnmapped, "", "-"},
      {"editor only", kEditorOnly, "hidden", ""},
      {"beyond the map", kTotal + 1, "reserved", "-"},
      {"negative", -5, "reserved", "-"},
      {"instrument 1", kStride + kCutoff, "Cutoff", "Hz"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    char name[kTextScratchSize];
    char label[kTextScratchSize];
    std::memset(name, 'x', sizeof name);
    std::memset(label, 'x', sizeof label);
    synth->getParameterName(c.hostIndex, name);
    synth->getParameterLabel(c.hostIndex, label);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(label, c.label);
  }
  // Displays: a text value of 0, 1, 23 and 40 characters.
  for (const std::string& value : {std::string(), std::string("a"), unit23, std::string(kName40)}) {
    SCOPED_TRACE(value.size());
    synth->SetParameterFromText(kName, value.c_str());
    char display[kTextScratchSize];
    std::memset(display, 'x', sizeof display);
    synth->getParameterDisplay(kName, display);
    EXPECT_EQ(std::string(display), value.substr(0, 23));
  }
  char display[kTextScratchSize];
  std::memset(display, 'x', sizeof display);
  synth->getParameterDisplay(kMode, display);
  EXPECT_STREQ(display, "Saw ");
}

TEST_F(ParameterMapTest, BeforeASuccessfulOpenTextsSaySo) {
  SynthConfig bad = MapSynth::MakeConfig();
  bad.hostParameters = bad.parameterTotal + 1;  // a product the shell cannot serve
  synth_test::TestSynth synth(&MapHostCallback, bad);
  char text[kTextScratchSize];
  std::memset(text, 'x', sizeof text);
  synth.getParameterName(0, text);
  EXPECT_STREQ(text, "uninitialized");
  synth.getParameterLabel(0, text);
  EXPECT_STREQ(text, "---");
  synth.getParameterDisplay(0, text);
  EXPECT_STREQ(text, "---");
  EXPECT_EQ(synth.getParameter(0), 0.0f);
  synth.setParameter(0, 1.0f);  // nothing to set, nothing breaks
}

TEST_F(ParameterMapTest, BeginAndEndEditReachTheHostOnlyForItsParameters) {
  auto synth = MakeMap();
  EXPECT_TRUE(synth->beginEdit(kCutoff));
  EXPECT_TRUE(synth->endEdit(kCutoff));
  EXPECT_FALSE(synth->beginEdit(kEditorOnly));
  EXPECT_FALSE(synth->endEdit(kEditorOnly));
  EXPECT_FALSE(synth->beginEdit(-1));
  EXPECT_EQ(mapHost_.beginEdits, (std::vector<int32_t>{kCutoff}));
  EXPECT_EQ(mapHost_.endEdits, (std::vector<int32_t>{kCutoff}));
}

// Pairs registered both ways: setting one sets the other once, and the other
// does not set the first again.
TEST_F(ParameterMapTest, MirrorsCarryValuesBothWaysWithoutBouncing) {
  auto synth = MakeMap();
  for (const auto& [source, target] : {std::pair{kReso, kResoCopy}, std::pair{kResoCopy, kReso}}) {
    SCOPED_TRACE(source);
    const int32_t sourceBefore = synth->callbacks[source].load();
    const int32_t targetBefore = synth->callbacks[target].load();
    synth->setParameter(source, 0.3f);
    EXPECT_FLOAT_EQ(synth->getParameter(target), synth->getParameter(source));
    EXPECT_NEAR(synth->getParameter(target), 0.3f, 0.01f);
    EXPECT_EQ(synth->callbacks[source].load() - sourceBefore, 1);
    EXPECT_EQ(synth->callbacks[target].load() - targetBefore, 1);
  }
}

// Pairs that form a ring (a to b, b to c, c to a): one change reaches its
// direct targets once and the walk ends.
TEST_F(ParameterMapTest, AMirrorRingEnds) {
  auto synth = MakeMap();
  ParameterMap& map = synth->Parts().GetParameterMap();
  map.AddParameterMirror(kLinkA, kLinkB, false);
  map.AddParameterMirror(kLinkB, kLinkC, false);
  map.AddParameterMirror(kLinkC, kLinkA, false);
  synth->setParameter(kLinkA, 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kLinkB), 1.0f);
  EXPECT_EQ(synth->callbacks[kLinkA].load(), 1);
  EXPECT_EQ(synth->callbacks[kLinkB].load(), 1);
  // c is b's target: reached only from a change of b itself.
  EXPECT_EQ(synth->callbacks[kLinkC].load(), 0);
  synth->Parts().Modules().PropagateMirrors();
  EXPECT_FLOAT_EQ(synth->getParameter(kLinkC), 1.0f);
}

// A source's pairs are found among other sources' pairs, in the order they
// were added: a write reaches each of its targets and no other pair runs.
TEST_F(ParameterMapTest, AWriteRunsEveryPairOfItsSourceAndNoOther) {
  auto synth = MakeMap();
  ParameterMap& map = synth->Parts().GetParameterMap();
  const int32_t before = map.GetMirrorCount();
  map.AddParameterMirror(kLinkA, kLinkB, false);
  map.AddParameterMirror(kLinkC, kLinkB, false);
  map.AddParameterMirror(kLinkA, kLinkC, false);
  std::vector<int32_t> pairsOfA;
  for (int32_t i = map.FirstMirrorOf(kLinkA); i >= 0; i = map.NextMirrorOf(i)) pairsOfA.push_back(i);
  EXPECT_EQ(pairsOfA, (std::vector<int32_t>{before, before + 2}));
  EXPECT_EQ(map.FirstMirrorOf(kLinkB), -1);
  EXPECT_EQ(map.FirstMirrorOf(-1), -1);
  EXPECT_EQ(map.FirstMirrorOf(map.GetTotal()), -1);
  synth->setParameter(kLinkA, 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kLinkB), 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kLinkC), 1.0f);
  EXPECT_EQ(synth->callbacks[kLinkB].load(), 1);
  EXPECT_EQ(synth->callbacks[kLinkC].load(), 1);
  synth->setParameter(kLinkC, 0.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kLinkB), 0.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kLinkA), 1.0f);
}

TEST_F(ParameterMapTest, MirrorTableAndLinkListsKeepTheirLimits) {
  auto synth = MakeMap();
  ParameterMap& map = synth->Parts().GetParameterMap();
  // The product's open registered one pair both ways.
  int32_t added = 0;
  while (map.AddParameterMirror(kLinkA, kLinkB, false)) ++added;
  EXPECT_EQ(added, ParameterMap::kMaxMirrors - 2);
  EXPECT_EQ(map.GetMirrorCount(), ParameterMap::kMaxMirrors);
  for (int32_t k = 3; k < ParameterMap::kLinksPerEntry; ++k) EXPECT_TRUE(map.LinkParameter(kLinked, kCutoff));
  EXPECT_FALSE(map.LinkParameter(kLinked, kCutoff));  // full
  EXPECT_FALSE(map.LinkParameter(kCutoff, -1));
  EXPECT_FALSE(map.LinkParameter(-1, kCutoff));
  EXPECT_FALSE(map.LinkParameter(kCutoff, kTotal));
  EXPECT_EQ(map.GetLink(kCutoff, 0), -1);
}

TEST_F(ParameterMapTest, LinkingByOwnerReachesEveryOtherEntryOfTheValue) {
  auto synth = MakeMap();
  ParameterMap& map = synth->Parts().GetParameterMap();
  // kIns0Gain, kMarker and kLongName share the gain of fixed instrument 0
  // (kMarker and kLongName are edit-instrument entries, so only kIns0Gain).
  map.LinkParametersOfOwner(&synth->Values(), 0, ValuePart::kGainNumber, kEditorOnly);
  EXPECT_EQ(map.GetLink(kIns0Gain, 0), kEditorOnly);
  EXPECT_EQ(map.GetLink(kIns1Gain, 0), -1);
  map.LinkParametersOfOwner(&synth->Values(), -1, ValuePart::kGainNumber, kMarker);
  EXPECT_EQ(map.GetLink(kLongName, 0), kMarker);
  EXPECT_EQ(map.GetLink(kMarker, 0), -1);  // not linked to itself
}

// Entries are filled once: a null name leaves an entry as it was, an empty
// one has no name, and instrument codes of 1000 and above do not follow edit.
TEST(EPAS, SetFollowsItsInstrumentCodeAndNameRules) {
  EPAS_c entry;
  EXPECT_EQ(entry.GetIndex(), 0);
  EXPECT_EQ(entry.GetNumber(), -1);
  entry.Set(4, "Name", true, 1003, 2, nullptr, 7, true, 9, {});
  EXPECT_EQ(entry.GetIndex(), 4);
  EXPECT_STREQ(entry.GetName(), "Name");
  EXPECT_EQ(entry.GetInstrument(), 3);
  EXPECT_FALSE(entry.FollowsEdit());
  EXPECT_EQ(entry.GetGroup(), 2);
  EXPECT_TRUE(entry.IsDisabled());
  EXPECT_EQ(entry.GetExtra(), 9);
  entry.Set(5, nullptr, false, -1, 0, nullptr, 1, false, -1, {});
  EXPECT_EQ(entry.GetIndex(), 4);
  entry.Set(5, "", false, -1, 0, nullptr, 1, false, -1, {});
  EXPECT_EQ(entry.GetName(), nullptr);
  EXPECT_EQ(entry.GetInstrument(), -1);
  EXPECT_TRUE(entry.FollowsEdit());
  entry.Set(5, "x", false, 2, 0, nullptr, 1, false, -1, {});
  EXPECT_EQ(entry.GetInstrument(), 2);
  EXPECT_TRUE(entry.FollowsEdit());
}

TEST_F(ParameterMapTest, ReadAccessorsAnswerForTheLookedUpParameter) {
  auto synth = MakeMap();
  const ParameterMap& map = synth->Parts().GetParameterMap();
  EXPECT_EQ(map.GetParameterMin(kCutoff), 0);
  EXPECT_EQ(map.GetParameterMax(kCutoff), 100);
  EXPECT_EQ(map.GetParameterDefault(kCutoff), 50);
  EXPECT_FLOAT_EQ(map.GetParameterDefaultNormalized(kCutoff), 0.5f);
  EXPECT_EQ(map.GetParameterType(kMode), ParamType::List);
  EXPECT_EQ(map.GetParameterDisplayMode(kMode), 4);
  EXPECT_STREQ(map.GetParameterListText(kMode), "Saw Sqr Tri ");
  EXPECT_EQ(map.GetParameterListText(kUnmapped), nullptr);
  EXPECT_EQ(map.GetParameterObject(kUnmapped), nullptr);
  EXPECT_EQ(map.GetParameterExtra(kCutoff), -1);
  EXPECT_EQ(map.GetParameterExtra(kTotal), -1);
  synth->SetParameterFromText(kName, "hello");
  std::string text;
  map.GetParameterTextString(kName, text);
  EXPECT_EQ(text, "hello");
  char small[3];
  map.GetParameterText(kName, small, sizeof small);
  EXPECT_STREQ(small, "he");
  map.GetParameterText(kUnmapped, small, sizeof small);
  EXPECT_STREQ(small, "");
  map.SetParameterInt(kCutoff, 70);
  EXPECT_EQ(map.GetParameterInt(kCutoff), 70);
  EXPECT_FLOAT_EQ(synth->Parts().ValueCore().GetParameterValue(kCutoff), 0.7f);
  EXPECT_EQ(synth->Parts().ValueCore().GetParameterValue(kTotal), 0.0f);
  // One unit of a 0..100 parameter, either way.
  EXPECT_NEAR(map.GetParameterStep(kCutoff, 1), 0.01f, 1e-4f);
  EXPECT_NEAR(map.GetParameterStep(kCutoff, 0), -0.01f, 1e-4f);
}

}  // namespace
}  // namespace map_test
