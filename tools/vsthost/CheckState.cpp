// State steps of the check battery: parameter values and texts that survive
// a round trip, and state chunks that reload byte for byte (a new instance's
// at once; an automated one from its first load on).
#include "tools/vsthost/CheckSteps.h"

#include <cmath>
#include <cstdio>

namespace vsthost::check {
namespace {

// A value read back and set again must come back within this.
constexpr float kValueTolerance = 1e-4f;

std::string Value(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(v));
  return text;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " bytes, first difference at byte " +
         std::to_string(i);
}

std::string ParameterRoundTrip(PluginInstance& p, VstInt32 i, float v) {
  const std::string index = "parameter " + std::to_string(i) + " (" + p.Text(effGetParamName, i) + ")";
  p.SetParameter(i, v);
  const float got = p.GetParameter(i);
  if (!(got >= 0.0f && got <= 1.0f)) return index + ": set to " + Value(v) + " reads " + Value(got) + ", outside 0..1";
  p.SetParameter(i, got);
  const float again = p.GetParameter(i);
  if (!(std::fabs(again - got) <= kValueTolerance))
    return index + ": value " + Value(got) + " set again reads " + Value(again);

  const std::string display = p.Text(effGetParamDisplay, i);
  std::string text = display;
  text.resize(PluginInstance::kTextBuffer, '\0');
  if (p.Dispatch(effString2Parameter, i, 0, text.data()) == 0) return {};
  const std::string after = p.Text(effGetParamDisplay, i);
  if (after != display) return index + ": display \"" + display + "\" entered as text shows \"" + after + "\"";
  return {};
}

}  // namespace

std::string StepParameters(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  p->Open();
  p->SetSampleRate(44100.0);
  p->SetBlockSize(512);
  p->Resume();
  const VstInt32 params = p->NumParams();
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (VstInt32 i = 0; i < params; ++i) {
    const float original = p->GetParameter(i);
    for (float v : {0.0f, 1.0f, 0.5f, 0.25f, unit(c.Rng()), original}) {
      if (std::string e = ParameterRoundTrip(*p, i, v); !e.empty()) return e;
    }
  }
  // Values from the host outside 0..1 are outside input.
  for (VstInt32 i = 0; i < params; ++i) {
    for (float v : {-1.0f, 2.0f, 1e30f}) {
      p->SetParameter(i, v);
      const float got = p->GetParameter(i);
      if (!std::isfinite(got)) {
        return "parameter " + std::to_string(i) + ": set to " + Value(v) + " reads " + Value(got);
      }
    }
    p->SetParameter(i, 0.5f);
  }
  AudioDriver audio(*p, c, 512);
  audio.where = "after the parameter round trips";
  return audio.Run(4096, true, false);
}

std::string StepChunks(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  if ((p->Flags() & effFlagsProgramChunks) == 0) return {};
  p->Open();
  p->SetSampleRate(44100.0);
  p->SetBlockSize(512);
  p->Resume();
  // A new instance is a state of the plug-in's own making: a host that saves
  // it, reloads it and saves again must find the same bytes.
  for (bool preset : {false, true}) {
    const char* kind = preset ? "program chunk" : "bank chunk";
    const std::string first = p->GetChunk(preset);
    if (first.empty()) return std::string("the plug-in declares chunks but gives an empty ") + kind;
    p->SetChunk(preset, first);
    const std::string second = p->GetChunk(preset);
    if (second != first)
      return std::string("a new instance's ") + kind +
             " saved, loaded and saved again differs: " + FirstDifference(first, second);
  }
  // Move away from the defaults so that the chunk carries something.
  const VstInt32 params = p->NumParams();
  for (VstInt32 i = 0; i < params; ++i) p->SetParameter(i, std::uniform_real_distribution<float>(0.0f, 1.0f)(c.Rng()));
  AudioDriver audio(*p, c, 512);
  if (std::string e = audio.Run(2048, true, false); !e.empty()) return e;
  audio.AllNotesOff();

  for (bool preset : {false, true}) {
    const char* kind = preset ? "program chunk" : "bank chunk";
    std::string first = p->GetChunk(preset);
    if (first.empty()) return std::string("the plug-in declares chunks but gives an empty ") + kind;
    p->SetChunk(preset, first);
    std::string second = p->GetChunk(preset);
    if (second != first) {
      // A plug-in may apply rules of its own to a state it loads (a value
      // every program change sets, a live count a load resets) where the
      // host's automation left another: shown, and from then on the state
      // must hold.
      c.Warn(std::string(kind) + " changes at its first load: " + FirstDifference(first, second) +
             " (expected only where the plug-in's load rules override an automated value)");
      first = second;
      p->SetChunk(preset, first);
      second = p->GetChunk(preset);
      if (second != first)
        return std::string(kind) + " saved, loaded and saved again differs: " + FirstDifference(first, second);
    }

    // The same chunk in a fresh instance gives the same chunk and values.
    auto fresh = c.NewInstance(error);
    if (!fresh) return error;
    fresh->Open();
    fresh->SetSampleRate(44100.0);
    fresh->SetBlockSize(512);
    fresh->SetChunk(preset, first);
    const std::string third = fresh->GetChunk(preset);
    if (third != first)
      return std::string(kind) + " loaded into a new instance saves differently: " + FirstDifference(first, third);
    for (VstInt32 i = 0; i < params; ++i) {
      if (std::fabs(fresh->GetParameter(i) - p->GetParameter(i)) > kValueTolerance) {
        c.Warn(std::string(kind) + " does not carry parameter " + std::to_string(i));
        break;
      }
    }

    // Damaged chunks must be refused or survived, never crash.
    const std::string damaged[] = {first.substr(0, first.size() / 2), first.substr(0, 3), std::string(64, '\xFF'),
                                   std::string(first.size(), '\0')};
    for (const std::string& bad : damaged) {
      fresh->SetChunk(preset, bad);
      const std::string after = fresh->GetChunk(preset);
      if (after != first) c.Warn(std::string("a damaged ") + kind + " changes the state");
    }
    fresh->Resume();
    AudioDriver freshAudio(*fresh, c, 512);
    freshAudio.where = std::string("after damaged ") + kind + "s";
    if (std::string e = freshAudio.Run(4096, true, false); !e.empty()) return e;
    // An empty chunk must be harmless too.
    std::string empty(1, '\0');
    fresh->Dispatch(effSetChunk, preset ? 1 : 0, 0, empty.data());
    if (std::string e = freshAudio.Run(1024, true, false); !e.empty()) return e;
  }
  return audio.Run(1024, false, false);
}

}  // namespace vsthost::check
