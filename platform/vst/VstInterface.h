// The VST 2.4 binary interface between a host and a plug-in library, as Linux
// hosts use it: the effect record, the dispatcher and host-callback opcodes,
// events, time info, pin and speaker records, editor rectangles and key codes.
//
// Written from the published binary layout; field order, widths and numeric
// codes must match what hosts compiled against other headers expect, so every
// size and offset that a host reads is pinned by a static_assert below for both
// x86-64 and i386.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------
using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstInt64 = int64_t;
using VstIntPtr = intptr_t;

// Declared ahead so the callback types below can name it in their parameters.
struct AEffect;

// Both directions use the platform's default C calling convention.
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// getVstVersion answers this by default.
constexpr VstInt32 kVstVersion = 2400;

// Four-character codes are stored with the first letter in the most
// significant byte.
constexpr VstInt32 VstFourCC(const char (&s)[5]) {
  // Each character is widened through unsigned char, so bytes of 0x80 and above do not sign-extend
  // into the higher bytes. For example, "ABCD" gives 0x41424344.
  return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

// fromRecord compares the record's first field with this value before casting object.
constexpr VstInt32 kEffectMagic = VstFourCC("VstP");

// ---------------------------------------------------------------------------
// The effect record
// ---------------------------------------------------------------------------
struct AEffect {
  // The first field, at offset 0; the constructor sets it to kEffectMagic.
  VstInt32 magic;
  // The constructor points this and the next three slots at AudioEffect's static trampolines.
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // accumulating; old hosts only
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  // Copied from the clamped counts in AudioEffect's constructor.
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  // Holds VstAEffectFlags bits, changed through setFlag.
  VstInt32 flags;
  // A reserved pointer-sized slot; on x86-64 it starts at 64, after 4 bytes of padding behind
  // flags.
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  // Set by setInitialDelay.
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  // The constructor sets this to 1.0.
  float ioRatio;
  void* object;  // the plug-in object behind the record
  void* user;    // free for the host
  // Set by setUniqueID; the constructor's default comes from VstFourCC.
  VstInt32 uniqueID;
  VstInt32 version;
  // The double-precision slot after this one is left null by the constructor until
  // canDoubleReplacing(true).
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  // Padding: 136 + 56 gives 192 bytes on x86-64, and 88 + 56 gives 144 on i386.
  char future[56];
};

// Each is a single bit, so setFlag can set and clear each one without touching the others.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// ---------------------------------------------------------------------------
// Dispatcher opcodes (host to plug-in)
// ---------------------------------------------------------------------------
enum AEffectOpcodes : VstInt32 {
  // Values run on from 0 without gaps, so each entry's number is its position. Obsolete entries
  // stay so that later ones keep their numbers.
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,  // unused since 2.4
  effSetSampleRate,
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,   // unused since 2.4
  effEditMouse,  // unused since 2.4
  effEditKey,    // unused since 2.4
  effEditIdle,
  effEditTop,    // unused since 2.4
  effEditSleep,  // unused since 2.4
  effIdentify,   // unused since 2.4
  effGetChunk,
  effSetChunk,
  effProcessEvents,
  effCanBeAutomated,
  effString2Parameter,
  effGetNumProgramCategories,  // unused since 2.4
  effGetProgramNameIndexed,
  effCopyProgram,    // unused since 2.4
  effConnectInput,   // unused since 2.4
  effConnectOutput,  // unused since 2.4
  effGetInputProperties,
  effGetOutputProperties,
  effGetPlugCategory,
  effGetCurrentPosition,    // unused since 2.4
  effGetDestinationBuffer,  // unused since 2.4
  effOfflineNotify,
  effOfflinePrepare,
  effOfflineRun,
  effProcessVarIo,
  effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate,  // unused since 2.4
  effSetBypass,
  effGetEffectName,
  effGetErrorText,  // unused since 2.4
  effGetVendorString,
  effGetProductString,
  effGetVendorVersion,
  effVendorSpecific,
  effCanDo,
  effGetTailSize,
  effIdle,  // old hosts' idle call, still sent by some
  effGetIcon,
  effSetViewPosition,
  effGetParameterProperties,
  effKeysRequired,
  effGetVstVersion,
  effEditKeyDown,
  effEditKeyUp,
  effSetEditKnobMode,
  effGetMidiProgramName,
  effGetCurrentMidiProgram,
  effGetMidiProgramCategory,
  effHasMidiProgramsChanged,
  effGetMidiKeyName,
  effBeginSetProgram,
  effEndSetProgram,
  effGetSpeakerArrangement,
  effShellGetNextPlugin,
  effStartProcess,
  effStopProcess,
  effSetTotalSampleToProcess,
  effSetPanLaw,
  effBeginLoadBank,
  effBeginLoadProgram,
  effSetProcessPrecision,
  effGetNumMidiInputChannels,
  effGetNumMidiOutputChannels,
};
// Counts the entries: removing or inserting one shifts every later opcode and fails this check.
static_assert(effGetNumMidiOutputChannels == 79, "dispatcher opcode numbering");

// ---------------------------------------------------------------------------
// Host callback opcodes (plug-in to host)
// ---------------------------------------------------------------------------
enum AudioMasterOpcodes : VstInt32 {
  // Numbered from 0 like the dispatcher opcodes; audioMasterUnused5 keeps its slot so later codes
  // keep their numbers.
  audioMasterAutomate = 0,
  audioMasterVersion,
  audioMasterCurrentId,
  audioMasterIdle,
  audioMasterPinConnected,  // answers 0 for "connected"
  audioMasterUnused5,
  audioMasterWantMidi,
  audioMasterGetTime,
  audioMasterProcessEvents,
  audioMasterSetTime,
  audioMasterTempoAt,
  audioMasterGetNumAutomatableParameters,
  audioMasterGetParameterQuantization,
  audioMasterIOChanged,
  audioMasterNeedIdle,
  audioMasterSizeWindow,
  audioMasterGetSampleRate,
  audioMasterGetBlockSize,
  audioMasterGetInputLatency,
  audioMasterGetOutputLatency,
  audioMasterGetPreviousPlug,
  audioMasterGetNextPlug,
  audioMasterWillReplaceOrAccumulate,
  audioMasterGetCurrentProcessLevel,
  audioMasterGetAutomationState,
  audioMasterOfflineStart,
  audioMasterOfflineRead,
  audioMasterOfflineWrite,
  audioMasterOfflineGetCurrentPass,
  audioMasterOfflineGetCurrentMetaPass,
  audioMasterSetOutputSampleRate,
  audioMasterGetOutputSpeakerArrangement,
  audioMasterGetVendorString,
  audioMasterGetProductString,
  audioMasterGetVendorVersion,
  audioMasterVendorSpecific,
  audioMasterSetIcon,
  audioMasterCanDo,
  audioMasterGetLanguage,
  audioMasterOpenWindow,
  audioMasterCloseWindow,
  audioMasterGetDirectory,
  audioMasterUpdateDisplay,
  audioMasterBeginEdit,
  audioMasterEndEdit,
  audioMasterOpenFileSelector,
  audioMasterCloseFileSelector,
  audioMasterEditFile,
  audioMasterGetChunkFile,
  audioMasterGetInputSpeakerArrangement,
};
// The same guard for the host opcodes: 50 entries, 0 through 49.
static_assert(audioMasterGetInputSpeakerArrangement == 49, "host opcode numbering");

// ---------------------------------------------------------------------------
// String limits (including the terminator)
// ---------------------------------------------------------------------------
enum VstStringLimits : VstInt32 {
  // AudioEffect.h turns this into kProgramNameBound, so program names reach the host as at most 23
  // characters.
  kVstMaxProgNameLen = 24,
  // AudioEffect.h bounds parameter texts by kVstMaxLabelLen, not by this value.
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  // Also sizes the label arrays of the pin and parameter records, whose last byte the dispatcher
  // forces to 0.
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
  kVstMaxCategLabelLen = 24,
  kVstMaxFileNameLen = 100,
};

// kPlugCategSynth is 2; the default getPlugCategory answers either it or 0.
enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect,
  kPlugCategSynth,
  kPlugCategAnalysis,
  kPlugCategMastering,
  kPlugCategSpacializer,
  kPlugCategRoomFx,
  kPlugSurroundFx,
  kPlugCategRestoration,
  kPlugCategOfflineProcess,
  kPlugCategShell,
  kPlugCategGenerator,
  kPlugCategMaxCount,
};

// The values 0 and 1 that setProcessPrecision receives through effSetProcessPrecision.
enum VstProcessPrecision : VstInt32 { kVstProcessPrecision32 = 0, kVstProcessPrecision64 };

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------
enum VstEventTypes : VstInt32 {
  // Not consecutive: 1 for MIDI and 6 for system exclusive.
  kVstMidiType = 1,
  kVstSysExType = 6,
};

// The common header of every event: four 4-byte fields plus 16 data bytes give 32, the same size
// as VstMidiEvent.
struct VstEvent {
  VstInt32 type;
  VstInt32 byteSize;  // of the record after these two fields
  VstInt32 deltaFrames;
  VstInt32 flags;
  char data[16];
};

// On x86-64, reserved is aligned to 8, so events begins at 16 and the record is 32 bytes; on i386
// these are 8 and 16.
struct VstEvents {
  // AudioEffectX's dispatcher turns away negative counts before processEvents.
  VstInt32 numEvents;
  VstIntPtr reserved;
  VstEvent* events[2];  // really numEvents entries
};

// A bit for VstEvent::flags.
enum VstMidiEventFlags : VstInt32 { kVstMidiEventIsRealtime = 1 };

// Shares its first four fields with VstEvent, so an event whose type is kVstMidiType can be read
// through this record; midiData sits at 24.
struct VstMidiEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

// On x86-64, the 20 bytes of integers are padded to 24 before resvd1, giving 48 bytes. On i386 the
// pointers are 4 bytes each and the total is 32.
struct VstMidiSysexEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 dumpBytes;
  VstIntPtr resvd1;
  char* sysexDump;
  VstIntPtr resvd2;
};

// ---------------------------------------------------------------------------
// Time info
// ---------------------------------------------------------------------------
struct VstTimeInfo {
  // Eight doubles fill bytes 0 to 63, so tempo, the fifth, starts at 32 and the integers start at
  // 64; six integers bring the size to 88.
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  VstInt32 timeSigNumerator;
  VstInt32 timeSigDenominator;
  VstInt32 smpteOffset;
  VstInt32 smpteFrameRate;
  VstInt32 samplesToNextClock;
  // Holds VstTimeInfoFlags bits.
  VstInt32 flags;
};

// Bits 4 and 5 are not defined here.
enum VstTimeInfoFlags : VstInt32 {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

// ---------------------------------------------------------------------------
// Pins, parameters and speakers
// ---------------------------------------------------------------------------
struct VstPinProperties {
  // 64 + 4 + 4 + 8 + 48 = 128 bytes.
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

// Bits for VstPinProperties::flags.
enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

// 12 bytes of step floats, 64 of label, 20 of integers, 8 of short label, 8 of 16-bit fields, 24
// of category label and 16 spare make 152.
struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 minInteger;
  VstInt32 maxInteger;
  VstInt32 stepInteger;
  VstInt32 largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  VstInt16 displayIndex;
  VstInt16 category;
  VstInt16 numParametersInCategory;
  VstInt16 reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  char future[16];
};

// 16 + 64 + 4 + 28 = 112 bytes.
struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[kVstMaxNameLen];
  VstInt32 type;
  char future[28];
};

// 8 bytes of header plus 8 × 112 bytes of speakers give 904.
struct VstSpeakerArrangement {
  VstInt32 type;
  VstInt32 numChannels;
  VstSpeakerProperties speakers[8];  // really numChannels entries
};

enum VstSpeakerType : VstInt32 {
  // Listed first but set to the largest 32-bit value; kSpeakerM restarts the count at 0.
  kSpeakerUndefined = 0x7fffffff,
  kSpeakerM = 0,
  kSpeakerL,
  kSpeakerR,
  kSpeakerC,
  kSpeakerLfe,
  kSpeakerLs,
  kSpeakerRs,
  kSpeakerLc,
  kSpeakerRc,
  kSpeakerS,
  kSpeakerSl,
  kSpeakerSr,
};

enum VstSpeakerArrangementType : VstInt32 {
  // The two special arrangements are negative, so the counted ones start at 0 with mono.
  kSpeakerArrUserDefined = -2,
  kSpeakerArrEmpty = -1,
  kSpeakerArrMono = 0,
  kSpeakerArrStereo,
  kSpeakerArrStereoSurround,
  kSpeakerArrStereoCenter,
  kSpeakerArrStereoSide,
  kSpeakerArrStereoCLfe,
  kSpeakerArr30Cine,
  kSpeakerArr30Music,
  kSpeakerArr31Cine,
  kSpeakerArr31Music,
  kSpeakerArr40Cine,
  kSpeakerArr40Music,
  kSpeakerArr41Cine,
  kSpeakerArr41Music,
  kSpeakerArr50,
  kSpeakerArr51,
};

// ---------------------------------------------------------------------------
// Editor records
// ---------------------------------------------------------------------------
struct ERect {
  // Four 16-bit fields, 8 bytes in all, in top, left, bottom, right order; effEditGetRect hands
  // the host a pointer to such a record.
  VstInt16 top;
  VstInt16 left;
  VstInt16 bottom;
  VstInt16 right;
};

// 4 + 1 + 1 bytes, padded to 8. AudioEffectX fills it from the key opcodes' index, value and float
// arguments.
struct VstKeyCode {
  VstInt32 character;
  unsigned char virt;      // VstVirtualKey
  unsigned char modifier;  // VstModifierKey bits
};

// Combined in VstKeyCode::modifier; for example, 9 is shift with control.
enum VstModifierKey : unsigned char {
  MODIFIER_SHIFT = 1 << 0,
  MODIFIER_ALTERNATE = 1 << 1,
  MODIFIER_COMMAND = 1 << 2,
  MODIFIER_CONTROL = 1 << 3,
};

// VstKeyCode::virt for keys without a character.
enum VstVirtualKey : unsigned char {
  // Starts at 1 and counts up without gaps, which the check after the list samples.
  VKEY_BACK = 1,
  VKEY_TAB,
  VKEY_CLEAR,
  VKEY_RETURN,
  VKEY_PAUSE,
  VKEY_ESCAPE,
  VKEY_SPACE,
  VKEY_NEXT,
  VKEY_END,
  VKEY_HOME,
  VKEY_LEFT,
  VKEY_UP,
  VKEY_RIGHT,
  VKEY_DOWN,
  VKEY_PAGEUP,
  VKEY_PAGEDOWN,
  VKEY_SELECT,
  VKEY_PRINT,
  VKEY_ENTER,
  VKEY_SNAPSHOT,
  VKEY_INSERT,
  VKEY_DELETE,
  VKEY_HELP,
  VKEY_NUMPAD0,
  VKEY_NUMPAD1,
  VKEY_NUMPAD2,
  VKEY_NUMPAD3,
  VKEY_NUMPAD4,
  VKEY_NUMPAD5,
  VKEY_NUMPAD6,
  VKEY_NUMPAD7,
  VKEY_NUMPAD8,
  VKEY_NUMPAD9,
  VKEY_MULTIPLY,
  VKEY_ADD,
  VKEY_SEPARATOR,
  VKEY_SUBTRACT,
  VKEY_DECIMAL,
  VKEY_DIVIDE,
  VKEY_F1,
  VKEY_F2,
  VKEY_F3,
  VKEY_F4,
  VKEY_F5,
  VKEY_F6,
  VKEY_F7,
  VKEY_F8,
  VKEY_F9,
  VKEY_F10,
  VKEY_F11,
  VKEY_F12,
  VKEY_NUMLOCK,
  VKEY_SCROLL,
  VKEY_SHIFT,
  VKEY_CONTROL,
  VKEY_ALT,
  VKEY_EQUALS,
};
// Samples three points, so an inserted or dropped entry fails to compile.
static_assert(VKEY_ESCAPE == 6 && VKEY_F1 == 40 && VKEY_EQUALS == 57);

// ---------------------------------------------------------------------------
// Bank and program loading notices (effBeginLoadBank, effBeginLoadProgram)
// ---------------------------------------------------------------------------
struct VstPatchChunkInfo {
  // Four integers plus 48 spare bytes make 64.
  VstInt32 version;
  VstInt32 pluginUniqueID;
  VstInt32 pluginVersion;
  VstInt32 numElements;  // programs of a bank, parameters of a program
  char future[48];
};

// ---------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------
static_assert(sizeof(VstInt16) == 2 && sizeof(VstInt32) == 4 && sizeof(VstInt64) == 8);
// These sizes hold on both architectures because none of these records contains a pointer.
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstKeyCode) == 8);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(sizeof(VstSpeakerArrangement) == 904);
static_assert(sizeof(VstPatchChunkInfo) == 64);

#if defined(__x86_64__) || defined(_M_X64) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8)
// On x86-64, 4 bytes of padding follow magic, and five 8-byte function pointers then run up to
// numPrograms at 40.
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
// object at 96 directly follows the 4-byte ioRatio at 92.
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, future) == 136);
// 4 bytes of count, 4 of padding, 8 of reserved and two 8-byte pointers.
static_assert(sizeof(VstEvents) == 32);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstMidiSysexEvent) == 48);
#elif defined(__i386__) || defined(_M_IX86) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4)
// With 4-byte pointers no padding is needed: dispatcher sits at 4, numPrograms at 20 and future at
// 88.
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4);
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, future) == 88);
// 4 + 4 + 2 × 4 = 16 bytes on i386.
static_assert(sizeof(VstEvents) == 16);
static_assert(offsetof(VstEvents, events) == 8);
static_assert(sizeof(VstMidiSysexEvent) == 32);
#else
#error "unsupported architecture for the VST 2.4 binary interface"
#endif

// The entry points a plug-in library exports.
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);
