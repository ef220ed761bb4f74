// A tiny instrument written straight on the VST 2.4 binary interface, used to
// prove that vsthost finds faults. Healthy, it writes a click of the note's
// velocity / 127 on the exact frame of every note-on (so tests can see where
// events land) and silence elsewhere. The environment variable BADPLUG_FAULT
// picks one fault: nan, denormal, chunk, crash, text, zeroframes, magic, null,
// automate (calls the host's automation from setParameter), chatty (prints
// to standard output), settles (a loaded chunk always sets the second value
// to 0.25, as a program rule would: the state changes at its first load only),
// unsettled (the same rule with 0.75, which a new instance's state breaks).
#include "platform/vst/VstInterface.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

enum class Fault {
  None,
  Nan,
  Denormal,
  Chunk,
  Crash,
  Text,
  ZeroFrames,
  Magic,
  Null,
  Automate,
  Chatty,
  Settles,
  Unsettled
};

// An unset or unrecognised BADPLUG_FAULT gives Fault::None; it is read each time an instance is
// created.
Fault ReadFault() {
  const char* text = std::getenv("BADPLUG_FAULT");
  const std::string f = text != nullptr ? text : "";
  if (f == "nan") return Fault::Nan;
  if (f == "denormal") return Fault::Denormal;
  if (f == "chunk") return Fault::Chunk;
  if (f == "crash") return Fault::Crash;
  if (f == "text") return Fault::Text;
  if (f == "zeroframes") return Fault::ZeroFrames;
  if (f == "magic") return Fault::Magic;
  if (f == "null") return Fault::Null;
  if (f == "automate") return Fault::Automate;
  if (f == "chatty") return Fault::Chatty;
  if (f == "settles") return Fault::Settles;
  if (f == "unsettled") return Fault::Unsettled;
  return Fault::None;
}

constexpr int kParams = 2;
// Note-ons beyond this many in one block are dropped, not queued.
constexpr int kMaxClicks = 512;

// One instance's state. effect is embedded, so the host's AEffect pointer lives and dies with this
// object, and effect.object points back here for Self.
struct Plug {
  AEffect effect{};
  audioMasterCallback host = nullptr;
  Fault fault = Fault::None;
  // Atomic so parameter reads and writes from a thread other than the audio one never race on a
  // value; the defaults are 0.5 and 0.25.
  std::atomic<float> params[kParams] = {0.5f, 0.25f};
  int clickFrames[kMaxClicks] = {};
  float clickLevels[kMaxClicks] = {};
  int clicks = 0;
  bool noteOn = false;
  // The buffer handed out by effGetChunk; its content changes at the next save and it is freed
  // with the instance.
  char chunk[16] = {};
  int chunkSaves = 0;
};

Plug* Self(AEffect* e) {
  return static_cast<Plug*>(e->object);
}

// Copies at most limit - 1 characters and always terminates; a null destination is skipped.
void CopyText(void* ptr, const char* text, std::size_t limit) {
  if (ptr == nullptr) return;
  std::strncpy(static_cast<char*>(ptr), text, limit - 1);
  static_cast<char*>(ptr)[limit - 1] = '\0';
}

VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float /*opt*/) {
  Plug* p = Self(e);
  switch (opcode) {
    case effOpen:
      if (p->fault == Fault::Chatty) {
        std::printf("BadPlug: opened\n");
        std::fflush(stdout);
      }
      return 0;
    case effClose:
      // The effect record lives inside Plug, so e dangles after this and the host must not call in
      // again.
      delete p;
      return 1;
    case effGetEffectName:
    case effGetProductString:
      CopyText(ptr, "BadPlug", kVstMaxEffectNameLen);
      return 1;
    case effGetVendorString:
      CopyText(ptr, "Dravo Tools", kVstMaxVendorStrLen);
      return 1;
    case effGetVendorVersion:
      return 1;
    case effGetVstVersion:
      return kVstVersion;
    case effGetPlugCategory:
      return kPlugCategSynth;
    case effGetProgramName:
    case effGetProgramNameIndexed:
      if (opcode == effGetProgramNameIndexed && index != 0) return 0;
      CopyText(ptr, "Only", kVstMaxProgNameLen);
      return 1;
    case effGetParamName:
      CopyText(ptr, index == 0 ? "Level" : "Shape", kVstMaxParamStrLen);
      return 1;
    case effGetParamLabel:
      CopyText(ptr, "", kVstMaxParamStrLen);
      return 1;
    case effGetParamDisplay:
      if (index >= 0 && index < kParams) {
        // A value shows as a whole percent, e.g. 0.25 gives "25", which effString2Parameter reads
        // back as 0.25.
        const int percent = static_cast<int>(std::lround(p->params[index].load() * 100.0f));
        CopyText(ptr, std::to_string(percent).c_str(), kVstMaxParamStrLen);
      } else {
        CopyText(ptr, "", kVstMaxParamStrLen);
      }
      return 1;
    case effString2Parameter:
      if (index < 0 || index >= kParams || ptr == nullptr) return 0;
      {
        float v = static_cast<float>(std::atof(static_cast<const char*>(ptr))) / 100.0f;
        // Under the text fault "25" becomes 0.125, so display and parse no longer round-trip.
        if (p->fault == Fault::Text) v *= 0.5f;  // reads its own text wrongly
        p->params[index].store(std::fmin(std::fmax(v, 0.0f), 1.0f));
      }
      return 1;
    case effCanBeAutomated:
      return index >= 0 && index < kParams ? 1 : 0;
    case effGetOutputProperties:
      if (index < 0 || index >= 2 || ptr == nullptr) return 0;
      {
        auto* pin = static_cast<VstPinProperties*>(ptr);
        std::memset(pin, 0, sizeof *pin);
        CopyText(pin->label, index == 0 ? "Bad L" : "Bad R", kVstMaxLabelLen);
        pin->flags = kVstPinIsActive | kVstPinIsStereo;
      }
      return 1;
    case effCanDo:
      if (ptr != nullptr && (std::strcmp(static_cast<const char*>(ptr), "receiveVstEvents") == 0 ||
                             std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0))
        return 1;
      // -1 tells the host the feature is not supported.
      return -1;
    case effGetChunk:
      if (ptr == nullptr) return 0;
      // Sixteen bytes: the two floats fill bytes 0..7 and the rest stays zero, so without a fault
      // two saves of the same state are byte-identical.
      std::memset(p->chunk, 0, sizeof p->chunk);
      for (int i = 0; i < kParams; ++i) {
        const float v = p->params[i].load();
        std::memcpy(p->chunk + 4 * i, &v, 4);
      }
      if (p->fault == Fault::Chunk) p->chunk[12] = static_cast<char>(++p->chunkSaves);  // never the same twice
      *static_cast<void**>(ptr) = p->chunk;
      return sizeof p->chunk;
    case effSetChunk:
      // At least 8 bytes are needed, and every value is checked before any is stored, so a chunk
      // with one bad float (NaN fails both comparisons) changes nothing.
      if (ptr == nullptr || value < static_cast<VstIntPtr>(4 * kParams)) return 0;
      for (int i = 0; i < kParams; ++i) {
        float v = 0.0f;
        std::memcpy(&v, static_cast<const char*>(ptr) + 4 * i, 4);
        if (!(v >= 0.0f && v <= 1.0f)) return 0;
      }
      for (int i = 0; i < kParams; ++i) {
        float v = 0.0f;
        std::memcpy(&v, static_cast<const char*>(ptr) + 4 * i, 4);
        p->params[i].store(v);
      }
      if (p->fault == Fault::Settles) p->params[1].store(0.25f);
      if (p->fault == Fault::Unsettled) p->params[1].store(0.75f);
      return 1;
    case effProcessEvents: {
      const auto* events = static_cast<const VstEvents*>(ptr);
      if (events == nullptr) return 0;
      for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* ev = events->events[i];
        if (ev == nullptr || ev->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(ev);
        // The channel nibble is masked off; a note-on with velocity 0 counts as a note-off and is
        // ignored, like every other message.
        const int status = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int velocity = static_cast<unsigned char>(midi->midiData[2]);
        if (status == 0x90 && velocity > 0) {
          if (p->fault == Fault::Crash) std::abort();
          // noteOn is never cleared, so after the first note the nan and denormal fills apply to
          // every later block.
          p->noteOn = true;
          if (p->clicks < kMaxClicks) {
            // deltaFrames is kept as given; ProcessReplacing drops any offset outside the block it
            // renders.
            p->clickFrames[p->clicks] = midi->deltaFrames;
            p->clickLevels[p->clicks] = static_cast<float>(velocity) / 127.0f;
            ++p->clicks;
          }
        }
      }
      return 1;
    }
    default:
      return 0;
  }
}

void ProcessReplacing(AEffect* e, float** /*inputs*/, float** outputs, VstInt32 frames) {
  Plug* p = Self(e);
  if (frames <= 0) {
    // Under the zeroframes fault a sample is written into a block that has none.
    if (p->fault == Fault::ZeroFrames) outputs[0][0] = 0.0f;
    return;
  }
  float fill = 0.0f;
  if (p->noteOn && p->fault == Fault::Nan) fill = std::numeric_limits<float>::quiet_NaN();
  if (p->noteOn && p->fault == Fault::Denormal) fill = 1e-40f;
  for (int c = 0; c < 2; ++c) {
    for (VstInt32 f = 0; f < frames; ++f) outputs[c][f] = fill;
    // Both channels get the same clicks on top of the fill: velocity 127 at frame 10 adds 1.0 at
    // frame 10 of each output.
    for (int i = 0; i < p->clicks; ++i) {
      if (p->clickFrames[i] >= 0 && p->clickFrames[i] < frames) outputs[c][p->clickFrames[i]] += p->clickLevels[i];
    }
  }
  // Pending clicks are used by one block only; one aimed past this block's end is lost.
  p->clicks = 0;
}

void SetParameter(AEffect* e, VstInt32 index, float value) {
  Plug* p = Self(e);
  if (index < 0 || index >= kParams) return;
  p->params[index].store(std::fmin(std::fmax(value, 0.0f), 1.0f));
  // Under the automate fault the host hears the unclamped value, on whatever thread called
  // setParameter.
  if (p->fault == Fault::Automate && p->host != nullptr) p->host(e, audioMasterAutomate, index, 0, nullptr, value);
}

float GetParameter(AEffect* e, VstInt32 index) {
  return index >= 0 && index < kParams ? Self(e)->params[index].load() : 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
  // A missing host, or one that reports version 0, gets no instance.
  if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  const Fault fault = ReadFault();
  if (fault == Fault::Null) return nullptr;
  Plug* p = new Plug();
  p->host = host;
  p->fault = fault;
  AEffect& e = p->effect;
  // The magic fault gives the record a wrong identifier, which a host should refuse.
  e.magic = fault == Fault::Magic ? 0x12345678 : kEffectMagic;
  e.dispatcher = Dispatch;
  e.setParameter = SetParameter;
  e.getParameter = GetParameter;
  e.processReplacing = ProcessReplacing;
  e.numPrograms = 1;
  e.numParams = kParams;
  e.numInputs = 0;
  e.numOutputs = 2;
  e.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
  e.object = p;
  e.uniqueID = VstFourCC("Bad1");
  e.version = 1;
  e.ioRatio = 1.0f;
  // kept holds only the latest magic-fault instance; creating another one frees the previous one.
  if (fault == Fault::Magic) {
    // The host refuses the record without closing it; nothing to leak-check.
    static Plug* kept = nullptr;
    delete kept;
    kept = p;
  }
  return &e;
}
