/*
 * Drives a plug-in through an offline render in the order a host uses. PrepareInstance opens the
 * effect and sets rate and block size while it is still suspended. SelectProgram can then settle a
 * program. RenderSchedule resumes the effect and walks the MIDI schedule block by block, feeding
 * events, tempo changes, an optional input sine and idle calls. It hands each output block to a
 * sink and suspends on every return after resuming. RenderFrames fixes the frame count before
 * anything plays, so a streaming writer can announce it ahead of the first block; the WavData
 * overload collects the blocks in memory instead.
 */
#include "tools/vsthost/Renderer.h"

#include "tools/vsthost/EventBlock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace vsthost {

// Open comes first, so the rate and block size reach an opened effect that has not been resumed
// yet.
void PrepareInstance(PluginInstance& plugin, const RenderSettings& settings) {
  plugin.Open();
  plugin.SetSampleRate(settings.sampleRate);
  plugin.SetBlockSize(settings.blockSize);
}

bool SelectProgram(PluginInstance& plugin, VstInt32 program, int waitMs, std::string& error) {
  // A host's idle period.
  constexpr auto kIdlePeriod = std::chrono::milliseconds(25);
  // The deadline is taken before Resume, so the time the plug-in spends resuming counts against
  // waitMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // Resumed, as a host has it before it plays: a plug-in may load what it
  // starts with there, which would replace a program chosen before.
  plugin.Resume();
  // Suspends on every way out of the loop, success or timeout, so the caller always gets the
  // instance back suspended.
  struct SuspendAfter {
    PluginInstance& plugin;
    ~SuspendAfter() { plugin.Suspend(); }
  } suspendAfter{plugin};
  // Each round repeats the whole begin/set/end sequence, not only the idle call. With waitMs 3000
  // and 25 ms sleeps that makes roughly 120 rounds before giving up.
  for (;;) {
    plugin.Dispatch(effBeginSetProgram);
    plugin.Dispatch(effSetProgram, 0, program);
    plugin.Dispatch(effEndSetProgram);
    // The idle call runs what the change posted; only then does the number
    // read back say whether the plug-in took it.
    plugin.Dispatch(effIdle);
    const VstIntPtr now = plugin.Dispatch(effGetProgram);
    // effGetProgram answers with the current program index; equality with the requested one is the
    // only success.
    if (now == program) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "the plug-in stays on program " + std::to_string(now) + " instead of " + std::to_string(program) +
              " after " + std::to_string(waitMs) + " ms of idle calls";
      return false;
    }
    std::this_thread::sleep_for(kIdlePeriod);
  }
}

std::string CheckRenderSettings(const RenderSettings& settings) {
  // Written as a negated range so that NaN, for which every comparison is false, is refused as
  // well.
  if (!(settings.sampleRate >= 1000.0 && settings.sampleRate <= 1536000.0))
    return "sample rate out of range (1000..1536000)";
  if (settings.sampleRate != std::floor(settings.sampleRate)) return "sample rate is not a whole number of hertz";
  if (settings.blockSize < 1 || settings.blockSize > kMaxBlockSize)
    return "block size out of range (1.." + std::to_string(kMaxBlockSize) + ")";
  return {};
}

int64_t RenderFrames(const MidiSchedule& schedule, const RenderSettings& settings) {
  // The cap applies to both branches below; at 44100 Hz it is 26460000 frames.
  const auto limit = static_cast<int64_t>(kMaxRenderSeconds * settings.sampleRate);
  // Example: lengthSeconds 2.5 at 44100 Hz gives 110250 frames. Events at or after that frame are
  // never sent, because the block loop ends at the total.
  if (settings.lengthSeconds > 0.0)
    return std::min(static_cast<int64_t>(settings.lengthSeconds * settings.sampleRate), limit);
  const double tail = std::clamp(settings.tailSeconds, 0.0, kMaxRenderSeconds);
  // Relies on the last event being the latest one. Example: last event at frame 88199 and a 1 s
  // tail at 44100 Hz give 88200 + 44100 = 132300 frames. An empty schedule yields the tail alone.
  int64_t total = schedule.events.empty() ? 0 : schedule.events.back().frame + 1;
  total += static_cast<int64_t>(tail * settings.sampleRate);
  return std::min(total, limit);
}

bool RenderSchedule(PluginInstance& plugin, const MidiSchedule& schedule, const RenderSettings& settings,
                    const BlockSink& sink, RenderReport& report, std::string& error) {
  error = CheckRenderSettings(settings);
  if (!error.empty()) return false;
  const VstInt32 outputs = plugin.NumOutputs();
  if (outputs <= 0) {
    error = "the plug-in has no outputs";
    return false;
  }
  const int64_t total = RenderFrames(schedule, settings);
  // Reset only after the settings and output checks, so a refused render leaves the caller's
  // report untouched.
  report = RenderReport{};
  report.frames = total;

  const auto block = static_cast<std::size_t>(settings.blockSize);
  std::size_t mostPerBlock = 1;
  // A sliding window over the events, which must be in frame order, finds the most that fall into
  // one block, so EventBlock is sized once. Example: block 512 and events at frames 0, 100 and 600
  // fall into blocks 0, 0 and 1, giving 2. The result is at least 1 even with no events.
  for (std::size_t i = 0, first = 0; i < schedule.events.size(); ++i) {
    while (schedule.events[i].frame / settings.blockSize != schedule.events[first].frame / settings.blockSize) ++first;
    mostPerBlock = std::max(mostPerBlock, i - first + 1);
  }
  EventBlock events(mostPerBlock);

  // At least one input buffer exists, so the inputs array holds a valid pointer even for a plug-in
  // without inputs. The buffers stay silent unless a tone is requested.
  const std::size_t inputCount = static_cast<std::size_t>(std::max<VstInt32>(plugin.NumInputs(), 1));
  std::vector<std::vector<float>> inputBuffers(inputCount, std::vector<float>(block, 0.0f));
  std::vector<std::vector<float>> outputBuffers(static_cast<std::size_t>(outputs), std::vector<float>(block));
  std::vector<float*> inputs;
  std::vector<float*> outputPointers;
  for (auto& b : inputBuffers) inputs.push_back(b.data());
  for (auto& b : outputBuffers) outputPointers.push_back(b.data());

  HostState& host = plugin.Host();
  // The transport starts at zero, playing, at 120 BPM, before Resume; it keeps that tempo until
  // the schedule's first tempo change.
  host.ResetTransport();
  host.SetPlaying(true);
  host.SetTempo(120.0);
  plugin.Resume();

  // A host that says it supplies idle calls must make them; offline they
  // come between blocks, about every 50 ms of audio.
  const bool idle = host.SuppliesIdle();
  // 50 ms of audio, for example 2205 frames at 44100 Hz.
  const auto idleEvery = static_cast<int64_t>(settings.sampleRate * 0.05);
  int64_t nextIdle = idleEvery;
  const double phaseStep = settings.inputToneHz / settings.sampleRate;
  double phase = 0.0;
  std::size_t nextEvent = 0;
  std::size_t nextTempo = 0;
  for (int64_t pos = 0; pos < total; pos += settings.blockSize) {
    // Only the last block can be short: a total of 1000 with block 512 gives 512 frames, then 488.
    const auto frames = static_cast<VstInt32>(std::min<int64_t>(settings.blockSize, total - pos));
    // Tempo changes take effect at the start of the first block that begins at or after them. A
    // change at frame 700 with 512-frame blocks applies from frame 1024.
    while (nextTempo < schedule.tempos.size() && schedule.tempos[nextTempo].frame <= pos)
      host.SetTempo(schedule.tempos[nextTempo++].bpm);

    events.Clear();
    while (nextEvent < schedule.events.size() && schedule.events[nextEvent].frame < pos + frames) {
      const TimedMidi& e = schedule.events[nextEvent++];
      // Offset of the event inside this block; a frame before pos is clamped to 0.
      const auto delta = static_cast<VstInt32>(std::max<int64_t>(e.frame - pos, 0));
      // An event AddMidi refuses is only counted; the render goes on.
      if (events.AddMidi(delta, e.bytes, e.size))
        ++report.eventsSent;
      else
        ++report.eventsDropped;
    }
    if (events.Count() > 0) plugin.SendEvents(events.Events());

    if (settings.inputToneHz > 0.0) {
      for (VstInt32 f = 0; f < frames; ++f) {
        // phase counts cycles and is wrapped to [0,1) so it keeps its precision over a long
        // render. 440 Hz at 44100 Hz steps about 0.00998 per frame, and every input gets the same
        // sample.
        const auto v = static_cast<float>(settings.inputToneLevel * std::sin(2.0 * std::numbers::pi * phase));
        phase += phaseStep;
        phase -= std::floor(phase);
        for (auto& b : inputBuffers) b[static_cast<std::size_t>(f)] = v;
      }
    }
    // Cleared before each block, so samples the plug-in leaves untouched come out silent instead
    // of repeating the previous block.
    for (auto& b : outputBuffers) std::fill(b.begin(), b.end(), 0.0f);
    plugin.Process(inputs.data(), outputPointers.data(), frames);
    if (!sink(outputPointers.data(), frames, error)) {
      // Suspends here too, so a failing sink leaves the instance suspended just as the normal end
      // does.
      plugin.Suspend();
      return false;
    }
    // Example at 44100 Hz with 512-frame blocks: the first idle follows the block ending at 2560
    // (≥ 2205). The next is due at 4765 and follows the block ending at 5120.
    if (idle && pos + frames >= nextIdle) {
      plugin.Dispatch(effIdle);
      nextIdle = pos + frames + idleEvery;
    }
  }
  plugin.Suspend();
  return true;
}

bool RenderSchedule(PluginInstance& plugin, const MidiSchedule& schedule, const RenderSettings& settings, WavData& out,
                    RenderReport& report, std::string& error) {
  out = WavData{};
  out.sampleRate = static_cast<uint32_t>(settings.sampleRate);
  // A plug-in with no outputs gets no channels here, and the inner render then refuses it.
  out.channelMask = ChannelMaskFor(static_cast<std::size_t>(std::max<VstInt32>(plugin.NumOutputs(), 0)));
  out.channels.resize(static_cast<std::size_t>(std::max<VstInt32>(plugin.NumOutputs(), 0)));
  // Appends each block to its channel. This sink never fails, so only the settings or the plug-in
  // can end this render early.
  const BlockSink keep = [&out](const float* const* channels, VstInt32 frames, std::string&) {
    for (std::size_t c = 0; c < out.channels.size(); ++c)
      out.channels[c].insert(out.channels[c].end(), channels[c], channels[c] + frames);
    return true;
  };
  return RenderSchedule(plugin, schedule, settings, keep, report, error);
}

}  // namespace vsthost
