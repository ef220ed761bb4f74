// Audio steps of the check battery: start/stop cycles, the rate x block-size
// matrix, edge cases of blocks and events, and parameter changes from a
// second thread while audio renders.
#include "tools/vsthost/CheckSteps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace vsthost::check {
namespace {

// Labels errors with rate and block, e.g. "at 44100 Hz, block 64"; the rate is cast to long, so
// any fraction is dropped.
std::string Where(double rate, VstInt32 block) {
  return "at " + std::to_string(static_cast<long>(rate)) + " Hz, block " + std::to_string(block);
}

}  // namespace

// Runs a scanner-style open and suspend with no resume, then three resume/render/suspend cycles on
// one instance, then a host that supplies no idle calls, and then three instances rendered
// interleaved. The first error text is returned; an empty string means every part passed.
std::string StepLifecycle(Context& c) {
  std::string error;
  {
    // Scanners open and close without ever resuming; some suspend first.
    auto p = c.NewInstance(error);
    if (!p) return error;
    p->Open();
    p->Suspend();
  }
  auto p = c.NewInstance(error);
  if (!p) return error;
  p->Open();
  // Cycles 0 and 2 run at 44100 Hz and cycle 1 at 48000 Hz, so the plug-in sees a rate change and
  // a change back.
  for (int cycle = 0; cycle < 3; ++cycle) {
    const double rate = cycle == 1 ? 48000.0 : 44100.0;
    p->SetSampleRate(rate);
    p->SetBlockSize(256);
    p->Resume();
    // A new driver for each cycle, so its buffers, note bookkeeping and schedules start empty
    // every time.
    AudioDriver audio(*p, c, 256);
    audio.where = "in start/stop cycle " + std::to_string(cycle + 1);
    if (std::string e = audio.Run(2048, true, true); !e.empty()) return e;
    p->Suspend();
  }
  // Destroys the cycled instance before the idle-less sub-test creates its own.
  p.reset();

  {
    // A host without idle calls: the plug-in must find its own way.
    auto q = c.NewInstance(error);
    if (!q) return error;
    // Set before Open, so the setting is already in place for every call the plug-in receives.
    q->Host().SetSupplyIdle(false);
    q->Open();
    q->SetSampleRate(44100.0);
    q->SetBlockSize(512);
    q->Resume();
    AudioDriver audio(*q, c, 512);
    audio.where = "in a host that supplies no idle calls";
    if (std::string e = audio.Run(8192, true, true); !e.empty()) return e;
  }

  // Several live instances, run interleaved, closed in another order.
  std::vector<std::unique_ptr<PluginInstance>> many;
  // Each driver holds a reference to its instance, which is why the drivers are cleared before any
  // instance is destroyed.
  std::vector<std::unique_ptr<AudioDriver>> drivers;
  for (int i = 0; i < 3; ++i) {
    auto q = c.NewInstance(error);
    if (!q) return "instance " + std::to_string(i + 1) + ": " + error;
    q->Open();
    q->SetSampleRate(44100.0);
    q->SetBlockSize(128);
    q->Resume();
    many.push_back(std::move(q));
  }
  for (auto& q : many) {
    drivers.push_back(std::make_unique<AudioDriver>(*q, c, 128));
    drivers.back()->where = "with three instances";
  }
  // 16 rounds of one 128-frame block per instance in turn: each instance renders 2048 frames
  // interleaved with the other two.
  for (int round = 0; round < 16; ++round) {
    for (auto& d : drivers) {
      if (std::string e = d->Run(128, true, true); !e.empty()) return e;
    }
  }
  drivers.clear();
  // Instances are destroyed in the order 2, 1, 3, not in creation order.
  many[1].reset();
  many[0].reset();
  many[2].reset();
  return {};
}

// Uses one fresh instance per rate and reuses it for every block size at that rate. Context
// counters are updated after each combination. A full run covers 6 rates × 6 blocks = 36
// combinations of 0.25 s each; a quick run covers 2 × 3 = 6 combinations of 0.1 s each.
std::string StepRenderMatrix(Context& c) {
  static constexpr double kRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
  static constexpr VstInt32 kBlocks[] = {1, 7, 64, 256, 1024, 4096};
  static constexpr double kQuickRates[] = {44100.0, 96000.0};
  static constexpr VstInt32 kQuickBlocks[] = {1, 64, 1024};
  const bool quick = c.Options().quick;
  const std::vector<double> rates = quick ? std::vector<double>(std::begin(kQuickRates), std::end(kQuickRates))
                                          : std::vector<double>(std::begin(kRates), std::end(kRates));
  const std::vector<VstInt32> blocks = quick ? std::vector<VstInt32>(std::begin(kQuickBlocks), std::end(kQuickBlocks))
                                             : std::vector<VstInt32>(std::begin(kBlocks), std::end(kBlocks));
  const double seconds = quick ? 0.1 : 0.25;
  std::string error;
  for (double rate : rates) {
    auto p = c.NewInstance(error);
    if (!p) return error;
    p->Open();
    for (VstInt32 block : blocks) {
      // Only the first block size finds the instance suspended; later ones suspend it so rate and
      // block size change only while it is suspended.
      if (p->IsResumed()) p->Suspend();
      p->SetSampleRate(rate);
      p->SetBlockSize(block);
      p->Resume();
      AudioDriver audio(*p, c, block);
      audio.where = Where(rate, block);
      // At least one full block even where the block outlasts the time.
      const int64_t frames = std::max<int64_t>(static_cast<int64_t>(rate * seconds), block);
      if (std::string e = audio.Run(frames, true, true); !e.empty()) return e;
      // Notes still sounding are switched off before the driver is destroyed. The peak, the
      // rendered time and the combination count add up across all rates and block sizes.
      audio.AllNotesOff();
      c.peak = std::max(c.peak, audio.Peak());
      c.secondsRendered += static_cast<double>(frames) / rate;
      ++c.combinations;
    }
  }
  return {};
}

// In order: a block before Resume, then zero-frame processes checked against a canary, then events
// on both edges of a block, an empty list and a 1000-event burst. A full run also sends offsets
// outside the block, assorted channel messages and a sysex event. The step ends with an All Notes
// Off controller and a silent tail.
std::string StepEdges(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  constexpr VstInt32 kBlock = 64;
  p->Open();
  p->SetSampleRate(44100.0);
  p->SetBlockSize(kBlock);
  AudioDriver audio(*p, c, kBlock);

  // Before resume a host may still call process: it must stay harmless.
  audio.where = "before resume";
  // The block before Resume is judged only by the driver's output check for NaN, infinity and
  // denormals.
  if (std::string e = audio.Block(kBlock, nullptr); !e.empty()) return e;
  p->Resume();

  // Zero frames writes nothing.
  constexpr float kCanary = 12345.0f;
  // Each output is filled with the canary and processed with 0 frames; any sample that changed
  // means the plug-in wrote anyway. This is done twice, with a 256-frame render without parameter
  // changes after each pass.
  for (int round = 0; round < 2; ++round) {
    // At least one buffer even when the plug-in declares no outputs, matching the driver's own
    // buffer count.
    for (VstInt32 o = 0; o < std::max<VstInt32>(p->NumOutputs(), 1); ++o)
      std::fill_n(audio.Outputs()[o], kBlock, kCanary);
    p->Process(audio.Inputs(), audio.Outputs(), 0);
    for (VstInt32 o = 0; o < std::max<VstInt32>(p->NumOutputs(), 1); ++o) {
      for (VstInt32 f = 0; f < kBlock; ++f) {
        if (audio.Outputs()[o][f] != kCanary)
          return "processReplacing with 0 frames wrote into output " + std::to_string(o);
      }
    }
    audio.where = "after a block of 0 frames";
    if (std::string e = audio.Run(kBlock * 4, true, false); !e.empty()) return e;
  }

  // Events on the first and last frame of a block, and an empty list.
  EventBlock events(1100);
  const uint8_t on[3] = {0x90, 60, 100};
  const uint8_t on2[3] = {0x90, 67, 100};
  events.AddMidi(0, on, 3);
  events.AddMidi(kBlock - 1, on2, 3);
  audio.where = "with events at both block edges";
  if (std::string e = audio.Block(kBlock, events.Events()); !e.empty()) return e;
  events.Clear();
  if (std::string e = audio.Block(kBlock, events.Events()); !e.empty()) return e;

  // A burst larger than any internal event list; every note switched off again.
  events.Clear();
  // Even i is a note-on and odd i the note-off of the same pitch: i 0 and 1 use pitch 24, i 2 and
  // 3 use pitch 25, and pitches cycle over 24..103. Offsets are i % 64, so event 64 goes back to
  // frame 0 and the list is not in time order.
  for (int i = 0; i < 1000; ++i) {
    const uint8_t msg[3] = {static_cast<uint8_t>(i % 2 == 0 ? 0x90 : 0x80), static_cast<uint8_t>(24 + (i / 2) % 80),
                            100};
    events.AddMidi(static_cast<VstInt32>(i % kBlock), msg, 3);
  }
  audio.where = "after a burst of 1000 events";
  if (std::string e = audio.Block(kBlock, events.Events()); !e.empty()) return e;

  if (!c.Options().quick) {
    // Offsets outside the block are outside input: they must not crash.
    events.Clear();
    // Offsets of -1, one past the block, four blocks, and the largest 32-bit value.
    for (VstInt32 delta : {-1, kBlock, kBlock * 4, 0x7FFFFFFF}) {
      const uint8_t msg[3] = {0x90, 72, 90};
      events.AddMidi(delta, msg, 3);
    }
    audio.where = "after events with offsets outside the block";
    if (std::string e = audio.Block(kBlock, events.Events()); !e.empty()) return e;
    // Channel messages of every kind and a short system-exclusive dump.
    events.Clear();
    const uint8_t kinds[][3] = {{0xB0, 7, 100}, {0xE0, 0, 0x7F}, {0xD0, 90, 0},  {0xA0, 60, 50},
                                {0xC0, 5, 0},   {0xB0, 64, 127}, {0xB0, 123, 0}, {0xE0, 0, 0x40}};
    for (const auto& k : kinds) events.AddMidi(3, k, 3);
    if (std::string e = audio.Block(kBlock, events.Events()); !e.empty()) return e;
    // The sysex goes in a hand-built VstEvents whose built-in array holds the single event,
    // instead of going through EventBlock.
    char dump[6] = {static_cast<char>(0xF0), 0x7E, 0x7F, 0x09, 0x01, static_cast<char>(0xF7)};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof sysex;
    sysex.dumpBytes = sizeof dump;
    sysex.sysexDump = dump;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&sysex);
    audio.where = "after a system-exclusive event";
    if (std::string e = audio.Block(kBlock, &list); !e.empty()) return e;
  }
  audio.where = "after the edge cases";
  // Controller 123 (All Notes Off) clears whatever the bursts left sounding; the final run adds no
  // notes and no parameter changes, so only the tail is checked.
  const uint8_t allOff[3] = {0xB0, 123, 0};
  events.Clear();
  events.AddMidi(0, allOff, 3);
  if (std::string e = audio.Block(kBlock, events.Events()); !e.empty()) return e;
  return audio.Run(kBlock * 16, false, false);
}

// An editor thread sets, reads and formats random parameters, with an idle call every 16th change,
// while the main thread renders with notes. The thread is stopped and joined before the render
// result is looked at.
std::string StepThreads(Context& c) {
  std::string error;
  auto p = c.NewInstance(error);
  if (!p) return error;
  constexpr VstInt32 kBlock = 256;
  p->Open();
  p->SetSampleRate(44100.0);
  p->SetBlockSize(kBlock);
  p->Resume();
  AudioDriver audio(*p, c, kBlock);
  audio.where = "while another thread changed parameters";

  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  const VstInt32 params = p->NumParams();
  // The seed is drawn here from the shared generator, so the editor thread uses its own mt19937
  // and never touches c.Rng(), which the driver uses at the same time.
  const uint32_t seed = c.Rng()();
  PluginInstance& plugin = *p;
  std::thread editor([&plugin, &stop, &changes, params, seed] {
    // With no parameters the thread ends at once, and the render runs alone.
    if (params <= 0) return;
    std::mt19937 rng(seed);
    while (!stop.load(std::memory_order_relaxed)) {
      const auto index = std::uniform_int_distribution<VstInt32>(0, params - 1)(rng);
      plugin.SetParameter(index, std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
      plugin.GetParameter(index);
      plugin.Text(effGetParamDisplay, index);
      // Hosts send idle calls from this kind of thread too.
      if (changes.fetch_add(1, std::memory_order_relaxed) % 16 == 0) plugin.Dispatch(effIdle);
      std::this_thread::yield();
    }
  });
  const int64_t frames = c.Options().quick ? 8192 : 22050;
  std::string result = audio.Run(frames, true, false);
  // Joined before any return: destroying a joinable std::thread calls std::terminate, and the
  // lambda refers to locals of this function.
  stop.store(true);
  editor.join();
  if (!result.empty()) return result;
  audio.AllNotesOff();
  return audio.Run(kBlock * 4, false, false);
}

}  // namespace vsthost::check
