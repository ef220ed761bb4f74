// Program and bank loads racing the audio thread and the readers of texts,
// through the built libraries as a host drives them: the audio thread plays
// notes and automation (setParameter, then processReplacing, as some hosts
// do on that thread) while the host's main thread loads the plug-in's own
// bank and program chunks; a third thread reads parameter displays. The
// automation switches the pattern gates' "Link", whose change rewrites the
// gates' pattern texts, and the displays read those texts. Every loop is
// bounded by a count; the address sanitizer run reports a freed text read
// or freed twice, the thread sanitizer run any unguarded overlap.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/ScriptedPlatform.h"
#include "platform/os/Clock.h"
#include "product/Dravo.h"
#include "shell/LifeCycleState.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace product_load_concurrency_test {
namespace {

constexpr VstInt32 kFrames = 128;

std::unique_ptr<vsthost::PluginInstance> Start(const char* path) {
  std::string error;
  auto p = vsthost::PluginInstance::Load(path, error);
  EXPECT_TRUE(p) << error;
  if (!p) return p;
  p->Open();
  p->SetSampleRate(48000.0);
  p->SetBlockSize(kFrames);
  p->Resume();
  return p;
}

// Host indices whose name contains every one of the words.
std::vector<VstInt32> FindParameters(vsthost::PluginInstance& p, std::initializer_list<const char*> words) {
  std::vector<VstInt32> found;
  for (VstInt32 i = 0; i < p.NumParams(); ++i) {
    const std::string name = p.Text(effGetParamName, i);
    bool all = true;
    for (const char* w : words) all = all && name.find(w) != std::string::npos;
    if (all) found.push_back(i);
  }
  return found;
}

// The host's audio thread: notes, automation of the given indices (each
// block a new value), then the block; until stopped. Counts blocks and
// keeps whether every output sample stayed finite.
class AutomationThread {
 public:
  AutomationThread(vsthost::PluginInstance& plugin, std::vector<VstInt32> automated)
      : plugin_(plugin),
        automated_(std::move(automated)),
        buffers_(static_cast<size_t>(plugin.NumOutputs()), std::vector<float>(kFrames)) {
    for (auto& b : buffers_) outputs_.push_back(b.data());
    thread_ = std::thread([this] { Run(); });
  }
  ~AutomationThread() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  void AwaitBlocks(long count) {
    const long target = blocks_.load() + count;
    while (blocks_.load() < target) std::this_thread::yield();
  }
  bool Finite() const { return finite_.load(); }

 private:
  void Run() {
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    for (long n = 0; !stop_.load(); ++n) {
      // A chord held and released in turn keeps voices starting and ending.
      note.midiData[0] = static_cast<char>(n % 4 == 3 ? 0x80 : 0x90);
      note.midiData[1] = static_cast<char>(48 + (n / 4) % 24);
      note.midiData[2] = 100;
      plugin_.SendEvents(&events);
      // A tempo ramp: each new tempo has every module recalculate on this thread.
      plugin_.Host().SetTempo(100.0 + static_cast<double>(n % 40));
      for (size_t k = 0; k < automated_.size(); ++k) {
        // Off, link and inverse link in turn for the list parameters.
        plugin_.SetParameter(automated_[k], static_cast<float>((n + static_cast<long>(k)) % 3) * 0.5f);
      }
      plugin_.Process(nullptr, outputs_.data(), kFrames);
      for (const auto& b : buffers_) {
        for (float x : b) {
          if (!std::isfinite(x)) finite_.store(false);
        }
      }
      blocks_.fetch_add(1);
    }
  }

  vsthost::PluginInstance& plugin_;
  std::vector<VstInt32> automated_;
  std::vector<std::vector<float>> buffers_;
  std::vector<float*> outputs_;
  std::atomic<bool> stop_{false};
  std::atomic<long> blocks_{0};
  std::atomic<bool> finite_{true};
  std::thread thread_;
};

class LoadRaceTest : public ProductFixture, public testing::WithParamInterface<const char*> {};

TEST_P(LoadRaceTest, BankAndProgramLoadsDuringAutomationKeepTheInstrumentWhole) {
  auto p = Start(GetParam());
  ASSERT_TRUE(p);
  const std::vector<VstInt32> links = FindParameters(*p, {"Gator", "Link"});
  ASSERT_EQ(links.size(), 3u);
  // The bank and program as the plug-in gives them, with the gates linked,
  // so every load rewrites the pattern texts too.
  for (VstInt32 i : links) p->SetParameter(i, 1.0f);
  const std::string bank = p->GetChunk(false);
  const std::string program = p->GetChunk(true);
  ASSERT_FALSE(bank.empty());
  ASSERT_FALSE(program.empty());
  {
    AutomationThread audio(*p, links);
    audio.AwaitBlocks(4);
    for (int i = 0; i < 24; ++i) {
      EXPECT_EQ(p->SetChunk(i % 3 == 0, i % 3 == 0 ? program : bank),
                static_cast<VstIntPtr>(i % 3 == 0 ? program.size() : bank.size()));
      audio.AwaitBlocks(1);
    }
    audio.Stop();
    EXPECT_TRUE(audio.Finite());
  }
  // Whole afterwards: the program loads and plays.
  EXPECT_EQ(p->SetChunk(true, program), static_cast<VstIntPtr>(program.size()));
}

bool IsPattern(const std::string& text) {
  return text.size() == 16 && text.find_first_not_of("01") == std::string::npos;
}

TEST_P(LoadRaceTest, DisplaysReadWhileProgramsLoadShowWholeTexts) {
  auto p = Start(GetParam());
  ASSERT_TRUE(p);
  std::vector<VstInt32> patterns = FindParameters(*p, {"Gator", "Left"});
  const std::vector<VstInt32> right = FindParameters(*p, {"Gator", "Right"});
  patterns.insert(patterns.end(), right.begin(), right.end());
  ASSERT_EQ(patterns.size(), 6u);
  // Inverse links: each load rewrites the second pattern from the first.
  for (VstInt32 i : FindParameters(*p, {"Gator", "Link"})) p->SetParameter(i, 1.0f);
  const std::string program = p->GetChunk(true);
  ASSERT_FALSE(program.empty());
  for (VstInt32 i : patterns) ASSERT_TRUE(IsPattern(p->Text(effGetParamDisplay, i))) << i;

  AutomationThread audio(*p, {});
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::atomic<long> broken{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (VstInt32 i : patterns) {
        if (!IsPattern(p->Text(effGetParamDisplay, i))) broken.fetch_add(1);
      }
      reads.fetch_add(1);
    }
  });
  while (reads.load() < 2) std::this_thread::yield();
  for (int i = 0; i < 40; ++i) {
    const long seen = reads.load();
    EXPECT_EQ(p->SetChunk(true, program), static_cast<VstIntPtr>(program.size()));
    // Every load meets reads of its own.
    while (reads.load() < seen + 1) std::this_thread::yield();
  }
  done.store(true);
  reader.join();
  audio.Stop();
  EXPECT_EQ(broken.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, LoadRaceTest, testing::Values(SURROUND_PATH, STEREO_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Surround" : "Stereo");
                         });

// Frames without a display: the editor draws off-screen.
class ScriptedFrames : public FramePlatformFactory_i {
 public:
  FramePlatform_i* CreatePlatform(void*, const CRect&) override { return new ScriptedPlatform(); }
};

std::atomic<uint32_t> gNowMs{0};
uint32_t TestNow() {
  return gNowMs.load();
}

using EditorTimerRaceTest = ProductFixture;

// A host that gives the editor no idle calls: after 100 ms the editor's own
// timer thread idles it, and after each program load it redraws every
// control, reading their display texts while the host's thread goes on
// loading. (In process: the timer runs only on a display, so this thread
// plays the timer's part.)
TEST_F(EditorTimerRaceTest, TheEditorsOwnIdleReadsDisplaysWhileTheHostLoadsPrograms) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->setSampleRate(48000.0f);
  dravo->setBlockSize(kFrames);
  dravo->open();
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  dravo->resume();
  AEffect* effect = dravo->getAeffect();
  auto* editor = dynamic_cast<AEffGUIEditor*>(dravo->getEditor());
  ASSERT_NE(editor, nullptr);
  ScriptedFrames frames;
  editor->setPlatformFactory(&frames);
  const platform::ClockSource previous = platform::SetClockSource(&TestNow);
  gNowMs.store(1000);
  ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(1), 0.0f), 1);
  gNowMs.store(1000 + AEffGUIEditor::kHostIdleTimeoutMs);

  void* data = nullptr;
  const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 1, 0, &data, 0.0f);
  ASSERT_GT(size, 0);
  std::vector<char> program(static_cast<char*>(data), static_cast<char*>(data) + size);
  std::atomic<bool> done{false};
  std::atomic<long> ticks{0};
  std::thread timer([&] {
    while (!done.load()) {
      editor->timerTick();
      ticks.fetch_add(1);
    }
  });
  while (ticks.load() < 2) std::this_thread::yield();
  // Back to back: each load's refresh is drawn while the next one lands.
  for (int i = 0; i < 30; ++i) {
    std::vector<char> copy = program;
    EXPECT_EQ(effect->dispatcher(effect, effSetChunk, 1, size, copy.data(), 0.0f), size);
  }
  const long seen = ticks.load();
  while (ticks.load() < seen + 2) std::this_thread::yield();
  done.store(true);
  timer.join();
  effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
  platform::SetClockSource(previous);
  dravo->suspend();
  dravo.reset();
}

}  // namespace
}  // namespace product_load_concurrency_test
}  // namespace product_test
