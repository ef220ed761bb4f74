// Dispatcher queries a scanner or host makes at any time: before effOpen,
// after it and while resumed, in shuffled order; texts must end within the
// buffer and within the lengths the interface promises.
#include "tools/vsthost/CheckSteps.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vsthost::check {
namespace {

using Query = std::function<std::string()>;

// Fails when the plug-in filled the buffer without a terminator, or when the text reaches limit,
// which counts the terminator, so limit − 1 characters is the most allowed. At or above warnAbove
// it only warns, and Context::Warn keeps a single copy of that line per kind.
std::string TextCheck(PluginInstance& p, VstInt32 opcode, VstInt32 index, std::size_t limit, const char* what,
                      Context& c, std::size_t warnAbove = 0) {
  bool overrun = false;
  const std::string text = p.Text(opcode, index, &overrun);
  if (overrun) return std::string(what) + " " + std::to_string(index) + " has no terminator";
  if (text.size() >= limit)
    return std::string(what) + " " + std::to_string(index) + " is longer than " + std::to_string(limit - 1) +
           " characters: \"" + text.substr(0, 80) + "\"";
  if (warnAbove > 0 && text.size() >= warnAbove)
    c.Warn(std::string(what) + " texts go beyond " + std::to_string(warnAbove - 1) +
           " characters (hosts usually allow it)");
  return {};
}

// Each query captures p and c by reference and the parameter and program counts by value, as read
// once when the list is built. RunQueries calls the queries at once, so the references stay live.
std::vector<Query> Queries(PluginInstance& p, Context& c) {
  std::vector<Query> q;
  const VstInt32 params = p.NumParams();
  const VstInt32 programs = p.NumPrograms();
  q.push_back([=, &p, &c] { return TextCheck(p, effGetEffectName, 0, kVstMaxEffectNameLen, "effect name", c); });
  q.push_back([=, &p, &c] { return TextCheck(p, effGetVendorString, 0, kVstMaxVendorStrLen, "vendor string", c); });
  q.push_back([=, &p, &c] { return TextCheck(p, effGetProductString, 0, kVstMaxProductStrLen, "product string", c); });
  q.push_back([=, &p, &c] { return TextCheck(p, effGetProgramName, 0, kVstMaxProgNameLen, "program name", c); });
  q.push_back([=, &p, &c]() -> std::string {
    p.Dispatch(effGetVendorVersion);
    p.Dispatch(effGetTailSize);
    p.Dispatch(effKeysRequired);
    p.Dispatch(effIdle);
    const VstIntPtr version = p.Dispatch(effGetVstVersion);
    // A version other than kVstVersion only warns; a category outside the enum's range fails the
    // check.
    if (version != kVstVersion) c.Warn("effGetVstVersion answers " + std::to_string(version) + ", not 2400");
    const VstIntPtr category = p.Dispatch(effGetPlugCategory);
    if (category < 0 || category >= kPlugCategMaxCount)
      return "plug-in category " + std::to_string(category) + " is not a category";
    return {};
  });
  q.push_back([=, &p]() -> std::string {
    for (VstInt32 opcode : {effGetNumMidiInputChannels, effGetNumMidiOutputChannels}) {
      const VstIntPtr n = p.Dispatch(opcode);
      if (n < 0 || n > 16) return "MIDI channel count " + std::to_string(n) + " outside 0..16";
    }
    return {};
  });
  q.push_back([=, &p]() -> std::string {
    const VstIntPtr program = p.Dispatch(effGetProgram);
    // Checked only when programs are declared; with none, any answer is accepted.
    if (programs > 0 && (program < 0 || program >= programs))
      return "current program " + std::to_string(program) + " outside 0.." + std::to_string(programs - 1);
    return {};
  });
  q.push_back([=, &p, &c]() -> std::string {
    for (VstInt32 i = 0; i < programs; ++i) {
      std::string e = TextCheck(p, effGetProgramNameIndexed, i, kVstMaxProgNameLen, "program name", c);
      if (!e.empty()) return e;
    }
    // Indices from the host are outside input.
    for (VstInt32 i : {-1, programs, programs + 1000}) p.Text(effGetProgramNameIndexed, i);
    return {};
  });
  q.push_back([=, &p, &c]() -> std::string {
    for (VstInt32 i = 0; i < params; ++i) {
      for (auto [opcode, what] :
           {std::pair{effGetParamName, "parameter name"}, std::pair{effGetParamLabel, "parameter label"},
            std::pair{effGetParamDisplay, "parameter display"}}) {
        std::string e = TextCheck(p, opcode, i, kVstMaxNameLen, what, c, kVstMaxParamStrLen);
        if (!e.empty()) return e;
      }
      const float v = p.GetParameter(i);
      // The negated test also catches NaN, which fails both comparisons.
      if (!(v >= 0.0f && v <= 1.0f))
        return "parameter " + std::to_string(i) + " reads " + std::to_string(v) + ", outside 0..1";
      p.Dispatch(effCanBeAutomated, i);
      VstParameterProperties properties{};
      p.Dispatch(effGetParameterProperties, i, 0, &properties);
    }
    for (VstInt32 i : {-1, params, params + 1000}) {
      p.Text(effGetParamName, i);
      p.Text(effGetParamLabel, i);
      p.Text(effGetParamDisplay, i);
      p.Dispatch(effCanBeAutomated, i);
      const float v = p.GetParameter(i);
      // NaN for an out-of-range index only warns.
      if (std::isnan(v)) c.Warn("getParameter of an index out of range gives NaN");
    }
    return {};
  });
  q.push_back([=, &p]() -> std::string {
    static constexpr const char* kCanDo[] = {
        "sendVstEvents",
        "sendVstMidiEvent",
        "receiveVstEvents",
        "receiveVstMidiEvent",
        "receiveVstTimeInfo",
        "offline",
        "midiProgramNames",
        "bypass",
        "plugAsChannelInsert",
        "plugAsSend",
        "mixDryWet",
        "noRealTime",
        "multipass",
        "metapass",
        "1in1out",
        "1in2out",
        "2in2out",
        "2in4out",
        "4in4out",
        "4in8out",
        "8in8out",
        "midiKeyBasedInstrumentControl",
        "conformsToWindowRules",
        "",
        "no such thing",
        "sendVstEvents with a much longer text than any capability name could ever be"};
    // Each name is copied into a mutable string because the dispatcher takes a non-const pointer;
    // the list includes an empty, an unknown and an overlong name, and answers of -1, 0 and 1 are
    // accepted.
    for (const char* text : kCanDo) {
      std::string copy = text;
      const VstIntPtr answer = p.Dispatch(effCanDo, 0, 0, copy.data());
      if (answer < -1 || answer > 1) return std::string("canDo \"") + text + "\" answers " + std::to_string(answer);
    }
    return {};
  });
  q.push_back([=, &p]() -> std::string {
    for (auto [opcode, count, what] : {std::tuple{effGetInputProperties, p.NumInputs(), "input"},
                                       std::tuple{effGetOutputProperties, p.NumOutputs(), "output"}}) {
      // i runs from -1 to count + 1 to probe both sides of the range. Labels are checked only for
      // valid pins the plug-in answered for. The label is pre-zeroed, so an untouched label counts
      // as terminated.
      for (VstInt32 i = -1; i <= count + 1; ++i) {
        VstPinProperties pin{};
        std::fill(std::begin(pin.label), std::end(pin.label), '\0');
        const VstIntPtr known = p.Dispatch(opcode, i, 0, &pin);
        if (i < 0 || i >= count || known == 0) continue;
        if (std::find(std::begin(pin.label), std::end(pin.label), '\0') == std::end(pin.label))
          return std::string(what) + " pin " + std::to_string(i) + " label has no terminator";
      }
    }
    return {};
  });
  q.push_back([=, &p]() -> std::string {
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // Both pointers start null; the call only has to survive.
    p.Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
    return {};
  });
  // Chunk reads are added only for plug-ins that declare program chunks, and their contents are
  // ignored.
  if (p.Flags() & effFlagsProgramChunks) {
    q.push_back([=, &p]() -> std::string {
      p.GetChunk(false);
      p.GetChunk(true);
      return {};
    });
  }
  return q;
}

std::string RunQueries(PluginInstance& p, Context& c) {
  std::vector<Query> queries = Queries(p, c);
  // Twice, each time in another order.
  for (int round = 0; round < 2; ++round) {
    std::shuffle(queries.begin(), queries.end(), c.Rng());
    for (auto& query : queries) {
      std::string e = query();
      if (!e.empty()) return e;
    }
  }
  return {};
}

}  // namespace

// Counts and flags go into the context before any check can fail, so they are set even when this
// step fails. The effect record is checked before Open, and the name is read after it.
std::string StepLoad(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  c.numParams = p->NumParams();
  c.numPrograms = p->NumPrograms();
  c.numInputs = p->NumInputs();
  c.numOutputs = p->NumOutputs();
  c.chunks = (p->Flags() & effFlagsProgramChunks) != 0;
  c.synth = (p->Flags() & effFlagsIsSynth) != 0;
  if (p->NumOutputs() <= 0) return "the plug-in has no outputs";
  if (p->Effect()->processReplacing == nullptr || (p->Flags() & effFlagsCanReplacing) == 0)
    return "the plug-in has no replacing process (required by VST 2.4)";
  if (p->Effect()->setParameter == nullptr || p->Effect()->getParameter == nullptr)
    return "the effect record lacks setParameter or getParameter";
  p->Open();
  c.name = p->Text(effGetEffectName);
  return {};
}

// No Open at all: the queries meet the instance exactly as created.
std::string StepQueriesBeforeOpen(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  return RunQueries(*p, c);
}

std::string StepQueriesAfterOpen(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  p->Open();
  p->SetSampleRate(44100.0);
  p->SetBlockSize(512);
  return RunQueries(*p, c);
}

std::string StepQueriesAfterResume(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  p->Open();
  p->SetSampleRate(48000.0);
  p->SetBlockSize(256);
  p->Resume();
  AudioDriver audio(*p, c, 256);
  // Rendering before and after the queries makes them hit a plug-in mid-playback and then proves
  // rendering still works; the second Run carries on the note schedule of the first.
  if (std::string e = audio.Run(4096, true, false); !e.empty()) return e;
  if (std::string e = RunQueries(*p, c); !e.empty()) return e;
  return audio.Run(4096, true, false);
}

std::string StepPrograms(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  p->Open();
  p->SetSampleRate(44100.0);
  p->SetBlockSize(128);
  p->Resume();
  AudioDriver audio(*p, c, 128);
  // At most 16 programs in a quick run, 128 in a full one, visited from the highest down, each set
  // inside a begin/end bracket, read back and played for 256 frames.
  const VstInt32 programs = std::min<VstInt32>(p->NumPrograms(), c.Options().quick ? 16 : 128);
  for (VstInt32 i = programs - 1; i >= 0; --i) {
    p->Dispatch(effBeginSetProgram);
    p->Dispatch(effSetProgram, 0, i);
    p->Dispatch(effEndSetProgram);
    const VstIntPtr now = p->Dispatch(effGetProgram);
    if (now != i) return "effSetProgram " + std::to_string(i) + " leaves program " + std::to_string(now);
    if (std::string e = audio.Run(256, true, false); !e.empty()) return "after program " + std::to_string(i) + ": " + e;
  }
  // Program numbers from the host are outside input.
  for (VstIntPtr bad : {VstIntPtr{-1}, VstIntPtr{p->NumPrograms()}, VstIntPtr{1} << 20}) {
    p->Dispatch(effSetProgram, 0, bad);
    const VstIntPtr now = p->Dispatch(effGetProgram);
    if (p->NumPrograms() > 0 && (now < 0 || now >= p->NumPrograms()))
      return "effSetProgram " + std::to_string(bad) + " leaves program " + std::to_string(now);
  }
  // Notes are released, then 512 frames run with no notes and no parameter changes.
  audio.AllNotesOff();
  return audio.Run(512, false, false);
}

}  // namespace vsthost::check
