// The dispatcher as a host sees it: each opcode reaches the right operation
// with the right arguments, and hostile input (null pointers, unknown
// opcodes, indices out of range, bad frame counts) reaches nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "tests/platform/vst/recording_effect_support.h"

using namespace vsttest;

namespace {

// Builds a recording plugin and editor that append each operation they receive to log. The
// destroyed flags let tests see deletion, and record is the AEffect a host would hold.
class DispatcherTest : public ::testing::Test {
 public:
  DispatcherTest() {
    // The effect gets &destroyed so that a test ending in effClose or an explicit delete can tell
    // the destructor below not to delete again.
    effect = new RecordingEffect(log, &destroyed);
    editor = new RecordingEditor(effect, log, &editorDestroyed);
    // After this, editor opcodes reach the editor. Deleting the effect also destroys it, as
    // CloseDeletesThePluginAndItsEditor and EditorFlagFollowsTheEditor check.
    effect->setEditor(editor);
    record = effect->getAeffect();
  }
  // Without this check, a test that already closed the plugin through the dispatcher would cause a
  // second delete.
  ~DispatcherTest() override {
    if (!destroyed) {
      delete effect;
    }
  }

  // The call goes through the record's function pointer, as a host's would, so the whole
  // dispatcher switch is exercised. The defaults fill the arguments an opcode ignores.
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return record->dispatcher(record, opcode, index, value, ptr, opt);
  }

  // The expected operations are compared as exact strings in order, so an extra, missing or
  // reordered call fails.
  CallLog log;
  bool destroyed = false;
  bool editorDestroyed = false;
  RecordingEffect* effect = nullptr;
  RecordingEditor* editor = nullptr;
  AEffect* record = nullptr;
};

// One row per opcode: a label for the trace, the host-side call, the exact log lines and the value
// the host must get back.
struct MappingCase {
  const char* what;
  std::function<VstIntPtr(DispatcherTest&)> call;
  std::vector<std::string> expectedCalls;
  VstIntPtr expectedReturn;
};

}  // namespace

// The expected returns are what RecordingEffect answers, so a match shows that the dispatcher
// passes each return back unchanged.
TEST_F(DispatcherTest, EveryUsedOpcodeReachesItsOperation) {
  char text[256] = "Lead Voice";
  char key[] = "sendVstEvents";
  char number[] = "0.5";
  void* chunkOut = nullptr;
  char chunkIn[] = "hello";
  VstMidiEvent midi{};
  VstEvents events{};
  // Both event slots point to the same MIDI event; only the count, 2, must reach the effect.
  events.numEvents = 2;
  events.events[0] = reinterpret_cast<VstEvent*>(&midi);
  events.events[1] = reinterpret_cast<VstEvent*>(&midi);
  VstPinProperties pin{};
  VstParameterProperties paramProps{};
  VstSpeakerArrangement in{};
  in.type = kSpeakerArrEmpty;
  VstSpeakerArrangement out{};
  out.type = kSpeakerArr51;
  VstSpeakerArrangement* inOut = nullptr;
  VstSpeakerArrangement* outOut = nullptr;
  VstPatchChunkInfo info{};
  // The 12 must show up in both the load-bank and the load-program log lines, which proves the
  // info block is passed through.
  info.numElements = 12;
  ERect* rect = nullptr;
  int window = 0;
  auto d = [](DispatcherTest& t, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return t.dispatch(op, index, value, ptr, opt);
  };
  // The speaker-arrangement opcodes carry a pointer in value, so the pointer is converted to
  // VstIntPtr here.
  const auto asValue = [](void* p) { return reinterpret_cast<VstIntPtr>(p); };

  // "both at once" must log the block size before the sample rate. "vst version" expects an answer
  // with no logged operation. In the key rows, index carries the character ('a' is 97) and opt the
  // modifier.
  const MappingCase cases[] = {
      {"open", [&](auto& t) { return d(t, effOpen, 0, 0, nullptr, 0); }, {"open"}, 0},
      {"set program", [&](auto& t) { return d(t, effSetProgram, 0, 3, nullptr, 0); }, {"setProgram 3"}, 0},
      {"get program", [&](auto& t) { return d(t, effGetProgram, 0, 0, nullptr, 0); }, {"getProgram"}, 5},
      {"set program name",
       [&](auto& t) { return d(t, effSetProgramName, 0, 0, text, 0); },
       {"setProgramName Lead Voice"},
       0},
      {"get program name", [&](auto& t) { return d(t, effGetProgramName, 0, 0, text, 0); }, {"getProgramName"}, 0},
      {"param label", [&](auto& t) { return d(t, effGetParamLabel, 4, 0, text, 0); }, {"getParameterLabel 4"}, 0},
      {"param display", [&](auto& t) { return d(t, effGetParamDisplay, 5, 0, text, 0); }, {"getParameterDisplay 5"}, 0},
      {"param name", [&](auto& t) { return d(t, effGetParamName, 15, 0, text, 0); }, {"getParameterName 15"}, 0},
      {"sample rate",
       [&](auto& t) { return d(t, effSetSampleRate, 0, 0, nullptr, 48000.0f); },
       {"setSampleRate 48000"},
       0},
      {"block size", [&](auto& t) { return d(t, effSetBlockSize, 0, 256, nullptr, 0); }, {"setBlockSize 256"}, 0},
      {"both at once",
       [&](auto& t) { return d(t, effSetBlockSizeAndSampleRate, 0, 64, nullptr, 22050.0f); },
       {"setBlockSize 64", "setSampleRate 22050"},
       0},
      {"mains off", [&](auto& t) { return d(t, effMainsChanged, 0, 0, nullptr, 0); }, {"suspend"}, 0},
      {"mains on", [&](auto& t) { return d(t, effMainsChanged, 0, 1, nullptr, 0); }, {"resume"}, 0},
      {"bank chunk", [&](auto& t) { return d(t, effGetChunk, 0, 0, &chunkOut, 0); }, {"getChunk bank"}, 7},
      {"preset chunk", [&](auto& t) { return d(t, effGetChunk, 1, 0, &chunkOut, 0); }, {"getChunk preset"}, 3},
      {"set chunk", [&](auto& t) { return d(t, effSetChunk, 1, 6, chunkIn, 0); }, {"setChunk 6 preset hello"}, 1},
      {"events", [&](auto& t) { return d(t, effProcessEvents, 0, 0, &events, 0); }, {"processEvents 2"}, 1},
      {"automatable",
       [&](auto& t) { return d(t, effCanBeAutomated, 3, 0, nullptr, 0); },
       {"canParameterBeAutomated 3"},
       1},
      {"string to parameter",
       [&](auto& t) { return d(t, effString2Parameter, 2, 0, number, 0); },
       {"string2parameter 2 0.5"},
       1},
      {"program name indexed",
       [&](auto& t) { return d(t, effGetProgramNameIndexed, 7, 1, text, 0); },
       {"getProgramNameIndexed 1 7"},
       1},
      {"input pin", [&](auto& t) { return d(t, effGetInputProperties, 1, 0, &pin, 0); }, {"getInputProperties 1"}, 1},
      {"output pin",
       [&](auto& t) { return d(t, effGetOutputProperties, 3, 0, &pin, 0); },
       {"getOutputProperties 3"},
       1},
      {"category",
       [&](auto& t) { return d(t, effGetPlugCategory, 0, 0, nullptr, 0); },
       {"getPlugCategory"},
       kPlugCategGenerator},
      {"set arrangement",
       [&](auto& t) { return d(t, effSetSpeakerArrangement, 0, asValue(&in), &out, 0); },
       {"setSpeakerArrangement -1 15"},
       1},
      {"set arrangement without input",
       [&](auto& t) { return d(t, effSetSpeakerArrangement, 0, 0, &out, 0); },
       {"setSpeakerArrangement -99 15"},
       1},
      {"get arrangement",
       [&](auto& t) { return d(t, effGetSpeakerArrangement, 0, asValue(&inOut), &outOut, 0); },
       {"getSpeakerArrangement"},
       1},
      {"bypass", [&](auto& t) { return d(t, effSetBypass, 0, 1, nullptr, 0); }, {"setBypass 1"}, 1},
      {"effect name", [&](auto& t) { return d(t, effGetEffectName, 0, 0, text, 0); }, {"getEffectName"}, 1},
      {"vendor", [&](auto& t) { return d(t, effGetVendorString, 0, 0, text, 0); }, {"getVendorString"}, 1},
      {"product", [&](auto& t) { return d(t, effGetProductString, 0, 0, text, 0); }, {"getProductString"}, 1},
      {"vendor version",
       [&](auto& t) { return d(t, effGetVendorVersion, 0, 0, nullptr, 0); },
       {"getVendorVersion"},
       4321},
      {"vendor specific",
       [&](auto& t) { return d(t, effVendorSpecific, 7, 8, text, 0.5f); },
       {"vendorSpecific 7 8 1 0.5"},
       9},
      {"can do", [&](auto& t) { return d(t, effCanDo, 0, 0, key, 0); }, {"canDo sendVstEvents"}, -1},
      {"tail", [&](auto& t) { return d(t, effGetTailSize, 0, 0, nullptr, 0); }, {"getTailSize"}, 77},
      {"idle", [&](auto& t) { return d(t, effIdle, 0, 0, nullptr, 0); }, {"fxIdle"}, 1},
      {"param properties",
       [&](auto& t) { return d(t, effGetParameterProperties, 2, 0, &paramProps, 0); },
       {"getParameterProperties 2"},
       1},
      {"vst version", [&](auto& t) { return d(t, effGetVstVersion, 0, 0, nullptr, 0); }, {}, 2400},
      {"key down",
       [&](auto& t) { return d(t, effEditKeyDown, 'a', 5, nullptr, 3.0f); },
       {"editor.onKeyDown 97 5 3"},
       1},
      {"key up", [&](auto& t) { return d(t, effEditKeyUp, 'b', 6, nullptr, 9.0f); }, {"editor.onKeyUp 98 6 9"}, 1},
      {"knob mode", [&](auto& t) { return d(t, effSetEditKnobMode, 0, 2, nullptr, 0); }, {"editor.setKnobMode 2"}, 1},
      {"edit rect", [&](auto& t) { return d(t, effEditGetRect, 0, 0, &rect, 0); }, {"editor.getRect"}, 1},
      {"edit open", [&](auto& t) { return d(t, effEditOpen, 0, 0, &window, 0); }, {"editor.open"}, 1},
      {"begin set program",
       [&](auto& t) { return d(t, effBeginSetProgram, 0, 0, nullptr, 0); },
       {"beginSetProgram"},
       1},
      {"end set program", [&](auto& t) { return d(t, effEndSetProgram, 0, 0, nullptr, 0); }, {"endSetProgram"}, 1},
      {"start process", [&](auto& t) { return d(t, effStartProcess, 0, 0, nullptr, 0); }, {"startProcess"}, 1},
      {"stop process", [&](auto& t) { return d(t, effStopProcess, 0, 0, nullptr, 0); }, {"stopProcess"}, 1},
      {"total samples",
       [&](auto& t) { return d(t, effSetTotalSampleToProcess, 0, 999, nullptr, 0); },
       {"setTotalSampleToProcess 999"},
       999},
      {"pan law", [&](auto& t) { return d(t, effSetPanLaw, 0, 1, nullptr, 0.5f); }, {"setPanLaw 1 0.5"}, 1},
      {"load bank", [&](auto& t) { return d(t, effBeginLoadBank, 0, 0, &info, 0); }, {"beginLoadBank 12"}, -1},
      {"load program", [&](auto& t) { return d(t, effBeginLoadProgram, 0, 0, &info, 0); }, {"beginLoadProgram 12"}, 1},
      {"precision",
       [&](auto& t) { return d(t, effSetProcessPrecision, 0, 1, nullptr, 0); },
       {"setProcessPrecision 1"},
       1},
      {"midi in",
       [&](auto& t) { return d(t, effGetNumMidiInputChannels, 0, 0, nullptr, 0); },
       {"getNumMidiInputChannels"},
       16},
      {"midi out",
       [&](auto& t) { return d(t, effGetNumMidiOutputChannels, 0, 0, nullptr, 0); },
       {"getNumMidiOutputChannels"},
       3},
  };
  // The log is cleared before each row so that every row sees only its own calls.
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EXPECT_EQ(c.call(*this), c.expectedReturn);
    EXPECT_EQ(log, c.expectedCalls);
  }
  // What the out pointers received.
  EXPECT_EQ(chunkOut, effect->chunkData);
  // Get-arrangement hands out the addresses of the effect's own members through both out pointers.
  EXPECT_EQ(inOut, &effect->inputArrangement);
  EXPECT_EQ(outOut, &effect->outputArrangement);
  EXPECT_EQ(rect, &editor->rect);
  EXPECT_EQ(editor->getSystemWindow(), &window);
  // "both at once" comes after the separate setters, so its 22050 and 64 are the final values.
  EXPECT_EQ(effect->getSampleRate(), 22050.0f);
  EXPECT_EQ(effect->getBlockSize(), 64);
}

// Each opcode gets non-zero arguments and a real buffer, so a handler that ran would have
// something to log. log.front() is evaluated only when the check fails, when the log is non-empty.
TEST_F(DispatcherTest, UnknownAndRetiredOpcodesAnswerZeroAndReachNothing) {
  char buffer[256] = {};
  for (VstInt32 opcode :
       {-1, 80, 81, 1000, INT_MAX, INT_MIN, static_cast<VstInt32>(effGetVu), static_cast<VstInt32>(effEditDraw),
        static_cast<VstInt32>(effEditMouse), static_cast<VstInt32>(effEditKey), static_cast<VstInt32>(effEditTop),
        static_cast<VstInt32>(effEditSleep), static_cast<VstInt32>(effIdentify), static_cast<VstInt32>(effGetErrorText),
        static_cast<VstInt32>(effShellGetNextPlugin), static_cast<VstInt32>(effGetMidiKeyName),
        static_cast<VstInt32>(effKeysRequired)}) {
    SCOPED_TRACE(opcode);
    log.clear();
    EXPECT_EQ(dispatch(opcode, 1, 1, buffer, 1.0f), 0);
    EXPECT_TRUE(log.empty()) << log.front();
  }
}

// Each index equal to a count is one past the last valid entry. Two inputs and four outputs make
// pins 2 and 4 out of range.
TEST_F(DispatcherTest, IndicesOutsideTheCountsReachNothing) {
  char buffer[256] = "untouched";
  VstPinProperties pin{};
  VstParameterProperties props{};
  struct Case {
    VstInt32 opcode, index;
    VstIntPtr value;
    void* ptr;
  };
  // Values beyond the 32-bit range exist only where pointers are 64 bits wide.
  constexpr VstIntPtr kBeyondInt32 =
      sizeof(VstIntPtr) > sizeof(VstInt32) ? static_cast<VstIntPtr>(int64_t{1} << 40) : VstIntPtr{-1};
  const Case cases[] = {
      {effSetProgram, 0, RecordingEffect::kPrograms, nullptr},
      {effSetProgram, 0, -1, nullptr},
      {effSetProgram, 0, kBeyondInt32, nullptr},
      {effGetParamName, RecordingEffect::kParams, 0, buffer},
      {effGetParamDisplay, -1, 0, buffer},
      {effGetParamLabel, INT_MAX, 0, buffer},
      {effCanBeAutomated, RecordingEffect::kParams, 0, nullptr},
      {effString2Parameter, -1, 0, buffer},
      {effGetParameterProperties, RecordingEffect::kParams, 0, &props},
      {effGetProgramNameIndexed, RecordingEffect::kPrograms, 0, buffer},
      {effGetProgramNameIndexed, -1, 0, buffer},
      {effGetInputProperties, 2, 0, &pin},
      {effGetOutputProperties, 4, 0, &pin},
      {effGetOutputProperties, -1, 0, &pin},
      {effSetBlockSize, 0, 0, nullptr},
      {effSetBlockSize, 0, -64, nullptr},
      {effSetBlockSize, 0, kBeyondInt32, nullptr},
      {effSetChunk, 0, -1, buffer},
      {effSetChunk, 0, 0, buffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "opcode " << c.opcode << " index " << c.index << " value " << c.value);
    log.clear();
    EXPECT_EQ(dispatch(c.opcode, c.index, c.value, c.ptr), 0);
    EXPECT_TRUE(log.empty()) << log.front();
  }
  // Parameter texts for a bad index come back empty rather than stale.
  EXPECT_STREQ(buffer, "");
  // Zero, negative, NaN and infinite rates must not reach setSampleRate.
  for (float rate :
       {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    log.clear();
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    EXPECT_TRUE(log.empty()) << rate;
  }
}

TEST_F(DispatcherTest, NullPointersAreHarmless) {
  // Opcodes that carry data through ptr must answer 0 and reach nothing
  // without it; the rest must simply survive.
  const VstInt32 needPointer[] = {effSetProgramName,
                                  effGetProgramName,
                                  effGetParamLabel,
                                  effGetParamDisplay,
                                  effGetParamName,
                                  effEditGetRect,
                                  effEditOpen,
                                  effGetChunk,
                                  effSetChunk,
                                  effProcessEvents,
                                  effString2Parameter,
                                  effGetProgramNameIndexed,
                                  effGetInputProperties,
                                  effGetOutputProperties,
                                  effSetSpeakerArrangement,
                                  effGetSpeakerArrangement,
                                  effGetEffectName,
                                  effGetVendorString,
                                  effGetProductString,
                                  effCanDo,
                                  effGetParameterProperties,
                                  effBeginLoadBank,
                                  effBeginLoadProgram};
  for (VstInt32 opcode : needPointer) {
    SCOPED_TRACE(opcode);
    log.clear();
    // Value 4 is non-zero, so the refusal must come from the null ptr itself.
    EXPECT_EQ(dispatch(opcode, 0, 4, nullptr), 0);
    EXPECT_TRUE(log.empty()) << log.front();
  }
  for (VstInt32 opcode = -2; opcode < 90; ++opcode) {
    // effClose is skipped because it deletes the effect, and every later call in the sweep would
    // then reach a freed object.
    if (opcode != effClose) {
      dispatch(opcode, 0, 0, nullptr);
    }
  }
  // A record without an object, or no record at all, answers nothing.
  EXPECT_EQ(record->dispatcher(nullptr, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
  record->processReplacing(nullptr, nullptr, nullptr, 64);
  record->setParameter(nullptr, 0, 0.5f);
  EXPECT_EQ(record->getParameter(nullptr, 0), 0.0f);
}

TEST_F(DispatcherTest, TextsAreCutToTheirBoundsAndTerminated) {
  // 200 characters are longer than every bound in the table, so each copy must be cut.
  effect->longText.assign(200, 'x');
  struct Case {
    VstInt32 opcode;
    int bound;
  };
  const Case cases[] = {{effGetProgramName, kVstMaxProgNameLen},   {effGetProgramNameIndexed, kVstMaxProgNameLen},
                        {effGetParamName, kParamTextBound},        {effGetParamLabel, kParamTextBound},
                        {effGetParamDisplay, kParamTextBound},     {effGetEffectName, kVstMaxEffectNameLen},
                        {effGetVendorString, kVstMaxVendorStrLen}, {effGetProductString, kVstMaxProductStrLen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    char buffer[300];
    // Prefilling with '#' makes both checks measurable. For a bound of N the text is N-1
    // characters long, buffer[N-1] is the terminator and buffer[N] is still '#'.
    std::memset(buffer, '#', sizeof buffer);
    dispatch(c.opcode, 0, 0, buffer);
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(c.bound - 1));
    EXPECT_EQ(buffer[c.bound], '#') << "wrote past the bound";
  }
  // A host's program name without a terminator is read only up to the limit.
  char unterminated[100];
  // The 100 bytes contain no zero, so only a bounded copy keeps the effect from reading past the
  // array.
  std::memset(unterminated, 'n', sizeof unterminated);
  log.clear();
  dispatch(effSetProgramName, 0, 0, unterminated);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "setProgramName " + std::string(kVstMaxProgNameLen - 1, 'n'));
}

// Zero and negative frame counts are refused, and so is a null array on a side that declares
// channels (four outputs, two inputs). The two valid calls then log their frame counts.
TEST_F(DispatcherTest, ProcessEntriesRefuseEmptyBlocksAndMissingBuffers) {
  float left[16] = {};
  float* outs[4] = {left, left, left, left};
  float* ins[2] = {left, left};
  record->processReplacing(record, ins, outs, 0);
  record->processReplacing(record, ins, outs, -5);
  record->process(record, ins, outs, -1);
  record->processReplacing(record, ins, nullptr, 16);   // four outputs declared
  record->processReplacing(record, nullptr, outs, 16);  // two inputs declared
  EXPECT_TRUE(log.empty());
  record->processReplacing(record, ins, outs, 16);
  record->process(record, ins, outs, 8);
  EXPECT_EQ(log, (CallLog{"processReplacing 16", "process 8"}));
}

TEST_F(DispatcherTest, DoubleProcessingOnlyWhenDeclared) {
  // Until canDoubleReplacing(true), both the entry pointer and the flag are absent, so a host
  // cannot call it.
  EXPECT_EQ(record->processDoubleReplacing, nullptr);
  EXPECT_EQ(record->flags & effFlagsCanDoubleReplacing, 0);
  effect->canDoubleReplacing(true);
  ASSERT_NE(record->processDoubleReplacing, nullptr);
  EXPECT_NE(record->flags & effFlagsCanDoubleReplacing, 0);
  double buffer[8] = {};
  double* ios[4] = {buffer, buffer, buffer, buffer};
  record->processDoubleReplacing(record, ios, ios, 8);
  // Zero frames are refused here too, so only the 8-frame call is logged.
  record->processDoubleReplacing(record, ios, ios, 0);
  EXPECT_EQ(log, (CallLog{"processDoubleReplacing 8"}));
  effect->canDoubleReplacing(false);
  EXPECT_EQ(record->processDoubleReplacing, nullptr);
}

// Out-of-range values reach the effect clamped: 1.5 arrives as 1 and -0.5 as 0. NaN and bad
// indices are dropped. getParameter logs only for a valid index, and returns 0.0f otherwise.
TEST_F(DispatcherTest, ParameterEntriesCheckIndexAndValue) {
  record->setParameter(record, 3, 0.25f);
  record->setParameter(record, 3, 1.5f);
  record->setParameter(record, 3, -0.5f);
  record->setParameter(record, 3, std::numeric_limits<float>::quiet_NaN());
  record->setParameter(record, RecordingEffect::kParams, 0.5f);
  record->setParameter(record, -1, 0.5f);
  EXPECT_EQ(record->getParameter(record, 2), 0.75f);
  EXPECT_EQ(record->getParameter(record, RecordingEffect::kParams), 0.0f);
  EXPECT_EQ(log, (CallLog{"setParameter 3 0.25", "setParameter 3 1", "setParameter 3 0", "getParameter 2"}));
}

TEST_F(DispatcherTest, RecordDescribesThePlugin) {
  EXPECT_EQ(record->magic, kEffectMagic);
  EXPECT_EQ(record->object, static_cast<AudioEffect*>(effect));
  EXPECT_EQ(record->ioRatio, 1.0f);
  EXPECT_EQ(record->version, 1);
  EXPECT_EQ(record->numPrograms, RecordingEffect::kPrograms);
  EXPECT_EQ(record->numParams, RecordingEffect::kParams);
  EXPECT_EQ(record->numInputs, 2);
  EXPECT_EQ(record->numOutputs, 4);
  EXPECT_NE(record->flags & effFlagsHasEditor, 0);

  struct FlagCase {
    std::function<void(bool)> set;
    VstInt32 flag;
  };
  // Each setter is switched on and then off, and each must set and then clear only its own flag.
  const FlagCase flags[] = {
      {[&](bool on) { effect->canProcessReplacing(on); }, effFlagsCanReplacing},
      {[&](bool on) { effect->programsAreChunks(on); }, effFlagsProgramChunks},
      {[&](bool on) { effect->isSynth(on); }, effFlagsIsSynth},
      {[&](bool on) { effect->noTail(on); }, effFlagsNoSoundInStop},
  };
  for (const FlagCase& f : flags) {
    f.set(true);
    EXPECT_EQ(record->flags & f.flag, f.flag);
    f.set(false);
    EXPECT_EQ(record->flags & f.flag, 0);
  }
  // VstFourCC packs the four characters with the first in the high byte: 'A','b','c','d' are
  // 0x41,0x62,0x63,0x64, giving 0x41626364.
  effect->setUniqueID(VstFourCC("Abcd"));
  effect->setInitialDelay(32);
  EXPECT_EQ(record->uniqueID, 0x41626364);
  EXPECT_EQ(record->initialDelay, 32);
}

TEST_F(DispatcherTest, CloseDeletesThePluginAndItsEditor) {
  // The fixture's destroyed flag is set by this close, so its destructor skips the delete.
  EXPECT_EQ(dispatch(effClose), 1);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(editorDestroyed);
  EXPECT_EQ(log, (CallLog{"close"}));
}

// Close and idle before any open reach nothing. A second open while open logs a close and then an
// open, and the editor then holds the new window.
TEST_F(DispatcherTest, EditorOpensOnceAndClosesOnlyWhenOpen) {
  int window1 = 0;
  int window2 = 0;
  dispatch(effEditClose);
  dispatch(effEditIdle);
  EXPECT_TRUE(log.empty()) << "closed editor touched";

  EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window1), 1);
  dispatch(effEditIdle);
  EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window2), 1);
  EXPECT_EQ(editor->getSystemWindow(), &window2);
  dispatch(effEditClose);
  dispatch(effEditClose);
  EXPECT_EQ(log, (CallLog{"editor.open", "editor.idle", "editor.close", "editor.open", "editor.close"}));
}

TEST_F(DispatcherTest, EditorFlagFollowsTheEditor) {
  effect->setEditor(nullptr);
  EXPECT_TRUE(editorDestroyed);
  EXPECT_EQ(record->flags & effFlagsHasEditor, 0);
  EXPECT_EQ(effect->getEditor(), nullptr);
  int window = 0;
  // The rectangle pointer is seeded non-null so the check below can show that the dispatcher
  // clears it.
  ERect* rect = reinterpret_cast<ERect*>(&window);
  EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window), 0);
  EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr) << "a host must not be left with a stale rectangle";
  EXPECT_EQ(dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
  EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 1), 0);

  bool secondDestroyed = false;
  effect->setEditor(new RecordingEditor(effect, log, &secondDestroyed));
  EXPECT_NE(record->flags & effFlagsHasEditor, 0);
  EXPECT_EQ(effect->getEditor()->getEffect(), effect);
  // The effect is deleted here with the second editor still attached, and destroyed is set so the
  // fixture does not delete it again.
  delete effect;
  destroyed = true;
  EXPECT_TRUE(secondDestroyed);
}

TEST(AudioEffectBase, NeutralDefaultsAndBoundedProgramIndex) {
  CallLog log;
  struct Plain : AudioEffectX {
    // Three programs and -4 parameters: the zero numParams checked below shows that a negative
    // count is clamped.
    Plain() : AudioEffectX(nullptr, 3, -4) {}
    void processReplacing(float**, float**, VstInt32) override {}
  } plain;
  AEffect* e = plain.getAeffect();
  EXPECT_EQ(e->numParams, 0);
  auto d = [&](VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr) {
    return e->dispatcher(e, op, index, value, ptr, 0.0f);
  };
  d(effSetProgram, 0, 2, nullptr);
  EXPECT_EQ(d(effGetProgram, 0, 0, nullptr), 2);
  // 3 equals the program count and -1 is negative; both are ignored, so the program stays 2.
  plain.setProgram(3);
  plain.setProgram(-1);
  EXPECT_EQ(plain.getProgram(), 2);
  char text[64] = "stale";
  d(effGetProgramName, 0, 0, text);
  EXPECT_STREQ(text, "");
  char yes[] = "sendVstEvents";
  // The base class answers the remaining opcodes neutrally: no canDo, an unknown category unless
  // isSynth, no chunk with its out pointer nulled, version 2400, and the total sample count echoed
  // back.
  EXPECT_EQ(d(effCanDo, 0, 0, yes), 0);
  EXPECT_EQ(d(effGetPlugCategory, 0, 0, nullptr), kPlugCategUnknown);
  plain.isSynth(true);
  EXPECT_EQ(d(effGetPlugCategory, 0, 0, nullptr), kPlugCategSynth);
  void* chunk = &text;
  EXPECT_EQ(d(effGetChunk, 0, 0, &chunk), 0);
  EXPECT_EQ(chunk, nullptr);
  EXPECT_EQ(d(effGetVstVersion, 0, 0, nullptr), 2400);
  EXPECT_EQ(d(effSetTotalSampleToProcess, 0, 512, nullptr), 512);
}
