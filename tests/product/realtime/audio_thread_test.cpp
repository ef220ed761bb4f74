// The instrument's audio thread allocates nothing, frees nothing and takes no
// blocking lock: a host of its own loads each built library, plays through
// its VST entry points and counts what every call a host makes on its audio
// thread does: processEvents, the automation it plays there (setParameter,
// between the blocks) and processReplacing. What the host does between
// blocks (idle calls) is not counted, nor are the plug-in's calls back into
// the host; of those, only the ones a host answers on its audio thread (the
// time, pin connections, MIDI out) may come from there.
#include "AudioThreadCounter.h"
#include "PictureDecodeCounter.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst/VstInterface.h"

namespace {

constexpr double kRate = 48000.0;
constexpr VstInt32 kBlock = 256;
constexpr int kMaxEvents = 64;

VstTimeInfo gTime{};
// How many outputs the host connects.
std::atomic<VstInt32> gConnected{64};

// Host callbacks that came from the audio thread, by opcode.
constexpr VstInt32 kOpcodes = 64;
std::atomic<int> gAudioCallbacks[kOpcodes];
std::atomic<int> gDisplayUpdates{0};

bool MayComeFromTheAudioThread(VstInt32 opcode) {
  return opcode == audioMasterGetTime || opcode == audioMasterPinConnected || opcode == audioMasterProcessEvents;
}

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float) {
  if (rtcount::Counting() && opcode >= 0 && opcode < kOpcodes) gAudioCallbacks[opcode].fetch_add(1);
  if (opcode == audioMasterUpdateDisplay) gDisplayUpdates.fetch_add(1);
  const rtcount::PauseScope hostSide;
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetTime:
      return reinterpret_cast<VstIntPtr>(&gTime);
    case audioMasterGetSampleRate:
      return static_cast<VstIntPtr>(kRate);
    case audioMasterGetBlockSize:
      return kBlock;
    case audioMasterGetVendorString:
      std::strcpy(static_cast<char*>(ptr), "Dravo Tools");
      return 1;
    case audioMasterGetProductString:
      std::strcpy(static_cast<char*>(ptr), "rt-count");
      return 1;
    case audioMasterGetVendorVersion:
      return 1000;
    case audioMasterCanDo: {
      const char* what = static_cast<const char*>(ptr);
      return what != nullptr &&
                     (std::strcmp(what, "sendVstEvents") == 0 || std::strcmp(what, "sendVstMidiEvent") == 0 ||
                      std::strcmp(what, "sendVstTimeInfo") == 0 || std::strcmp(what, "supplyIdle") == 0)
                 ? 1
                 : 0;
    }
    case audioMasterPinConnected:
      return index < gConnected.load() ? 0 : 1;  // 0: connected
    default:
      return 0;  // nothing else offered
  }
}

struct Midi {
  VstInt32 frame;
  uint8_t bytes[3];
};

struct Automation {
  VstInt32 index;
  float value;
};

struct Build {
  const char* name;
  const char* path;
  VstInt32 outputs;
};

// One instance of a built library, driven block by block as a host's audio
// thread would; everything it needs is made before the first block.
class AudioThreadHost {
 public:
  explicit AudioThreadHost(const Build& build) {
    library_ = dlopen(build.path, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library_, "VSTPluginMain"));
    if (entry == nullptr) return;
    effect_ = entry(HostCallback);
    if (effect_ == nullptr) return;
    outputs_.assign(static_cast<std::size_t>(effect_->numOutputs), std::vector<float>(kBlock));
    inputs_.assign(static_cast<std::size_t>(std::max<VstInt32>(effect_->numInputs, 2)), std::vector<float>(kBlock));
    for (auto& o : outputs_) outputPointers_.push_back(o.data());
    for (auto& i : inputs_) inputPointers_.push_back(i.data());
    eventStorage_.resize(sizeof(VstEvents) + kMaxEvents * sizeof(VstEvent*));
    events_ = reinterpret_cast<VstEvents*>(eventStorage_.data());
    midi_.resize(kMaxEvents);
    gTime = VstTimeInfo{};
    gTime.sampleRate = kRate;
    gTime.tempo = 120.0;
    gTime.timeSigNumerator = 4;
    gTime.timeSigDenominator = 4;
    gTime.flags = kVstTransportPlaying | kVstTransportChanged | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                  kVstTimeSigValid;
  }

  ~AudioThreadHost() {
    if (effect_ != nullptr) {
      Dispatch(effMainsChanged, 0, 0);
      Dispatch(effClose);
    }
    if (library_ != nullptr) dlclose(library_);
  }

  AEffect* Effect() const { return effect_; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  void Start() {
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    Dispatch(effSetBlockSize, 0, kBlock);
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
  }

  std::vector<std::string> ParameterNames() {
    std::vector<std::string> names;
    for (VstInt32 i = 0; i < effect_->numParams; ++i) {
      char text[256] = {};
      Dispatch(effGetParamName, i, 0, text);
      names.emplace_back(text);
    }
    return names;
  }

  // The index of the n-th host parameter of that name; -1 when none.
  VstInt32 FindParameter(const std::string& name, int n = 0) {
    const std::vector<std::string> names = ParameterNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name && n-- == 0) return static_cast<VstInt32>(i);
    }
    return -1;
  }

  // One block on the audio thread: the block's events, automation, then the
  // audio; then the host's idle call on the same thread, unless idle is
  // false. False when an output is not finite.
  bool Block(const std::vector<Midi>& midi, const std::vector<Automation>& automation, bool idle = true) {
    const std::size_t count = std::min<std::size_t>(midi.size(), kMaxEvents);
    events_->numEvents = static_cast<VstInt32>(count);
    events_->reserved = 0;
    for (std::size_t i = 0; i < count; ++i) {
      VstMidiEvent& e = midi_[i];
      e = VstMidiEvent{};
      e.type = kVstMidiType;
      e.byteSize = sizeof(VstMidiEvent);
      e.deltaFrames = midi[i].frame;
      for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(midi[i].bytes[b]);
      events_->events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    for (auto& o : outputs_) std::fill(o.begin(), o.end(), 1e9f);
    {
      const rtcount::AudioThreadScope audioThread;
      if (count > 0) effect_->dispatcher(effect_, effProcessEvents, 0, 0, events_, 0.0f);
      for (const Automation& a : automation) effect_->setParameter(effect_, a.index, a.value);
      effect_->processReplacing(effect_, inputPointers_.data(), outputPointers_.data(), kBlock);
    }
    bool finite = true;
    for (const auto& o : outputs_) {
      for (float v : o) finite = finite && std::isfinite(v) && std::fabs(v) < 1e6f;
    }
    // Between blocks, as a host does: the transport moves, idle time comes.
    gTime.samplePos += kBlock;
    gTime.ppqPos += kBlock / kRate * 2.0;
    gTime.flags &= ~kVstTransportChanged;
    if (idle) Dispatch(effIdle);
    return finite;
  }

  // Automation the host applies on the audio thread at the head of a cycle,
  // before that cycle's block.
  void Automate(const std::vector<Automation>& automation) {
    const rtcount::AudioThreadScope audioThread;
    for (const Automation& a : automation) effect_->setParameter(effect_, a.index, a.value);
  }

  // Suspend and resume from the host's main thread, as most hosts make them.
  void SuspendAndResumeOnAnotherThread() {
    std::thread main([this] {
      Dispatch(effStopProcess);
      Dispatch(effMainsChanged, 0, 0);
      Dispatch(effMainsChanged, 0, 1);
      Dispatch(effStartProcess);
    });
    main.join();
  }

  // The host's idle call from its main thread, as most hosts make it.
  void IdleOnAnotherThread() {
    std::thread main([this] { Dispatch(effIdle); });
    main.join();
  }

  // Mean square of the last block over every output.
  double Energy() const {
    double sum = 0.0;
    for (const auto& o : outputs_) {
      for (float v : o) sum += static_cast<double>(v) * v;
    }
    return sum / static_cast<double>(outputs_.size() * kBlock);
  }

 private:
  void* library_ = nullptr;
  AEffect* effect_ = nullptr;
  std::vector<std::vector<float>> outputs_;
  std::vector<std::vector<float>> inputs_;
  std::vector<float*> outputPointers_;
  std::vector<float*> inputPointers_;
  std::vector<unsigned char> eventStorage_;
  VstEvents* events_ = nullptr;
  std::vector<VstMidiEvent> midi_;
};

// Keeps a pointer visible, so that the compiler cannot drop an allocation
// and its free as a pair.
void Keep(void* p) {
  asm volatile("" : : "r"(p) : "memory");
}

Midi Event(VstInt32 frame, uint8_t status, uint8_t a, uint8_t b) {
  return Midi{frame, {status, a, b}};
}

// Settings of the instances go to a folder of the test's own.
class ProductHost : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("DRAVO_BUILD_DIR");
    folder_ = std::filesystem::path(build != nullptr ? build : std::filesystem::temp_directory_path().string()) /
              "tmp" / ("rt-count-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    setenv("DRAVO_SETTINGS_FILE", (folder_ / "user").c_str(), 1);
    setenv("DRAVO_SETTINGS_MACHINE_FILE", (folder_ / "machine").c_str(), 1);
    rtcount::Reset();
    for (auto& calls : gAudioCallbacks) calls.store(0);
    gDisplayUpdates.store(0);
    gConnected.store(64);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Fails the test with what was counted and where it came from, and with
  // every host callback that came from the audio thread but should not.
  static void ExpectNothingCounted(const char* phase) {
    const rtcount::Counts c = rtcount::Taken();
    EXPECT_EQ(c.Total(), 0) << phase << ": " << c.allocations << " allocations, " << c.frees << " frees, " << c.locks
                            << " blocking locks on the audio thread; first calls:\n"
                            << rtcount::FirstCallers();
    rtcount::Reset();
    for (VstInt32 opcode = 0; opcode < kOpcodes; ++opcode) {
      if (MayComeFromTheAudioThread(opcode)) continue;
      EXPECT_EQ(gAudioCallbacks[opcode].exchange(0), 0) << phase << ": host callback " << opcode
                                                        << " made from the audio thread";
    }
  }

  std::filesystem::path folder_;
};

class AudioThread : public ProductHost, public ::testing::WithParamInterface<Build> {};

// Notes past the 32 voices (stealing), held and released under the sustain
// pedal, controllers, pitch bend and pressure moving every block.
TEST_P(AudioThread, NotesStealingAndControllersTakeNothing) {
  AudioThreadHost host(GetParam());
  ASSERT_NE(host.Effect(), nullptr) << dlerror();
  ASSERT_EQ(host.Effect()->numOutputs, GetParam().outputs);
  host.Start();
  for (int b = 0; b < 96; ++b) {
    std::vector<Midi> midi;
    const auto key = static_cast<uint8_t>(36 + (b * 7) % 60);
    midi.push_back(Event(b % kBlock, 0x90, key, static_cast<uint8_t>(20 + b % 100)));
    if (b % 3 == 0) midi.push_back(Event(kBlock - 1, 0x91, static_cast<uint8_t>(key + 5), 90));
    if (b >= 48 && b % 2 == 0) midi.push_back(Event(7, 0x80, static_cast<uint8_t>(36 + ((b - 40) * 7) % 60), 64));
    midi.push_back(Event(3, 0xB0, 1, static_cast<uint8_t>(b * 5 % 128)));    // modulation wheel
    midi.push_back(Event(9, 0xB0, 7, static_cast<uint8_t>(127 - b % 64)));   // volume
    midi.push_back(Event(11, 0xB0, 10, static_cast<uint8_t>(b * 9 % 128)));  // pan
    midi.push_back(Event(13, 0xB0, 11, static_cast<uint8_t>(b * 3 % 128)));  // expression
    midi.push_back(Event(15, 0xB0, 74, static_cast<uint8_t>(b * 11 % 128)));
    midi.push_back(Event(17, 0xE0, 0, static_cast<uint8_t>(b * 13 % 128)));  // pitch bend
    midi.push_back(Event(19, 0xD0, static_cast<uint8_t>(b % 128), 0));       // channel pressure
    midi.push_back(Event(21, 0xA0, key, 100));                               // key pressure
    if (b == 20) midi.push_back(Event(0, 0xB0, 64, 127));                    // sustain on
    if (b == 60) midi.push_back(Event(0, 0xB0, 64, 0));                      // and off
    ASSERT_TRUE(host.Block(midi, {})) << "block " << b;
    ExpectNothingCounted(("notes, block " + std::to_string(b)).c_str());
  }
  // Everything ends: all notes off, all sound off, a tail.
  ASSERT_TRUE(host.Block({Event(0, 0xB0, 123, 0), Event(1, 0xB1, 123, 0), Event(2, 0xB0, 120, 0)}, {}));
  for (int b = 0; b < 40; ++b) ASSERT_TRUE(host.Block({}, {}));
  ExpectNothingCounted("notes ending");
}

// Every host parameter automated across its range while notes play, then the
// type selectors (effect and filter types) stepped through their values.
TEST_P(AudioThread, AutomationAndTypeChangesTakeNothing) {
  AudioThreadHost host(GetParam());
  ASSERT_NE(host.Effect(), nullptr) << dlerror();
  host.Start();
  const std::vector<std::string> names = host.ParameterNames();
  const auto params = static_cast<VstInt32>(names.size());
  std::vector<VstInt32> types;
  for (VstInt32 i = 0; i < params; ++i) {
    if (names[static_cast<std::size_t>(i)].find("Type") != std::string::npos) types.push_back(i);
  }
  int block = 0;
  const auto notes = [&block] {
    std::vector<Midi> midi;
    const auto key = static_cast<uint8_t>(40 + (block * 5) % 48);
    midi.push_back(Event(block % kBlock, 0x90, key, 100));
    if (block >= 34) midi.push_back(Event(0, 0x80, static_cast<uint8_t>(40 + ((block - 34) * 5) % 48), 0));
    midi.push_back(Event(5, 0xB0, 1, static_cast<uint8_t>(block % 128)));
    ++block;
    return midi;
  };
  // The host's audio thread has run the instance before it plays automation.
  ASSERT_TRUE(host.Block({}, {}));
  constexpr int kPerBlock = 12;
  for (float value : {1.0f, 0.0f, 0.5f, 0.25f, 0.75f, 0.999f}) {
    for (VstInt32 first = 0; first < params; first += kPerBlock) {
      std::vector<Automation> automation;
      for (VstInt32 i = first; i < std::min(params, first + kPerBlock); ++i) automation.push_back({i, value});
      ASSERT_TRUE(host.Block(notes(), automation)) << "automation " << value << " from " << first;
    }
    ExpectNothingCounted(("automation to " + std::to_string(value)).c_str());
  }
  for (int step = 0; step <= 32; ++step) {
    std::vector<Automation> automation;
    for (VstInt32 index : types) automation.push_back({index, static_cast<float>(step) / 32.0f});
    for (int repeat = 0; repeat < 4; ++repeat) ASSERT_TRUE(host.Block(notes(), automation)) << "type step " << step;
    ExpectNothingCounted(("type step " + std::to_string(step)).c_str());
  }
  for (int b = 0; b < 40; ++b)
    ASSERT_TRUE(host.Block(b == 0 ? std::vector<Midi>{Event(0, 0xB0, 123, 0)} : notes(), {}));
  ExpectNothingCounted("after automation");
}

// An effect type set on the audio thread is taken over by the idle side
// (the new effect's lines are allocated there): after the host's next idle
// call it is the one heard. Both input slots go from the equaliser, which
// leaves nothing behind a note, to the delay, whose echoes ring on after it.
TEST_P(AudioThread, AnEffectTypeSetOnTheAudioThreadIsHeardAfterTheNextIdlePass) {
  AudioThreadHost host(GetParam());
  ASSERT_NE(host.Effect(), nullptr) << dlerror();
  host.Start();
  const VstInt32 slots[2] = {host.FindParameter("Effect 1 Type"), host.FindParameter("Effect 2 Type")};
  ASSERT_GE(slots[0], 0);
  ASSERT_GE(slots[1], 0);
  constexpr float kTypes = 11.0f;  // the list's last entry (crusher) is 11
  constexpr float kEqualiser = 10.0f / kTypes;
  constexpr float kDelay = 0.0f;
  // A short note, then the energy of each block after its release.
  const auto tail = [&host] {
    std::vector<double> energy;
    EXPECT_TRUE(host.Block({Event(0, 0x90, 60, 127)}, {}));
    for (int b = 0; b < 8; ++b) EXPECT_TRUE(host.Block({}, {}));
    EXPECT_TRUE(host.Block({Event(0, 0x80, 60, 0)}, {}));
    for (int b = 0; b < 160; ++b) {
      EXPECT_TRUE(host.Block({}, {}));
      energy.push_back(host.Energy());
    }
    ExpectNothingCounted("notes");
    return energy;
  };
  // The host's audio thread has run the instance before it automates.
  ASSERT_TRUE(host.Block({}, {}));
  std::vector<double> loudest;
  for (float type : {kEqualiser, kDelay}) {
    // Set on the audio thread; the block after it allocates nothing either.
    ASSERT_TRUE(host.Block({}, {{slots[0], type}, {slots[1], type}}, false));
    ASSERT_TRUE(host.Block({}, {}, false));
    ExpectNothingCounted("type set on the audio thread");
    host.IdleOnAnotherThread();
    const std::vector<double> energy = tail();
    loudest.push_back(*std::max_element(energy.begin(), energy.end()));
  }
  // The outputs' own floor (the +-1e-7 prefill) is 1e-14.
  EXPECT_LT(loudest[0], 1e-10) << "the equaliser leaves silence behind the note";
  EXPECT_GT(loudest[1], 1e-5) << "the delay's echoes ring on";
}

// After a resume the host applies its automation on the audio thread before
// the first block: that thread is still the audio thread then, so every
// parameter (effect types and texts included) set there takes nothing, and
// neither does the block that follows.
TEST_P(AudioThread, AutomationAfterResumeBeforeTheFirstBlockTakesNothing) {
  AudioThreadHost host(GetParam());
  ASSERT_NE(host.Effect(), nullptr) << dlerror();
  host.Start();
  ASSERT_TRUE(host.Block({Event(0, 0x90, 60, 100)}, {}));
  ExpectNothingCounted("before the suspend");
  const auto params = static_cast<VstInt32>(host.ParameterNames().size());
  for (float value : {0.999f, 0.0f, 0.5f}) {
    host.SuspendAndResumeOnAnotherThread();
    std::vector<Automation> automation;
    for (VstInt32 i = 0; i < params; ++i) automation.push_back({i, value});
    host.Automate(automation);
    ExpectNothingCounted(("every parameter to " + std::to_string(value) + " after resume").c_str());
    ASSERT_TRUE(host.Block({Event(0, 0x90, 64, 100)}, {}));
    ASSERT_TRUE(host.Block({}, {}));
    ExpectNothingCounted(("the first blocks after resume, values at " + std::to_string(value)).c_str());
  }
}

// A 5.1 library in a host that connects two outputs renders stereo from its
// first block on; the host hears of it (its display) from the idle side only.
TEST_F(ProductHost, TheOutputProbeTellsTheHostOnTheIdleSide) {
  gConnected.store(2);
  AudioThreadHost host(Build{"Surround", SURROUND_PATH, 6});
  ASSERT_NE(host.Effect(), nullptr) << dlerror();
  host.Start();
  const int before = gDisplayUpdates.load();
  ASSERT_TRUE(host.Block({Event(0, 0x90, 60, 100)}, {}, false));
  ExpectNothingCounted("first block");
  EXPECT_EQ(gDisplayUpdates.load(), before);
  host.IdleOnAnotherThread();
  EXPECT_GT(gDisplayUpdates.load(), before);
}

// The editor's pictures cost tens of megabytes and most of a load's time:
// creating, opening, rate changes and playing decode none of them (not on
// the audio thread, nor anywhere else); only opening the editor does. The
// editor finds no display here, but it decodes before it looks for one,
// which shows the counter sees the library's decoding.
TEST_P(AudioThread, OnlyTheEditorDecodesPictures) {
  const long before = rtcount::PicturesDecoded();
  {
    AudioThreadHost host(GetParam());
    ASSERT_NE(host.Effect(), nullptr) << dlerror();
    ERect* rect = nullptr;
    ASSERT_EQ(host.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 762);
    EXPECT_EQ(rect->bottom, 477);
    host.Start();
    for (int b = 0; b < 8; ++b) ASSERT_TRUE(host.Block({Event(0, 0x90, static_cast<uint8_t>(48 + b), 100)}, {}));
    host.Dispatch(effMainsChanged, 0, 0);
    host.Dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    host.Dispatch(effMainsChanged, 0, 1);
    ASSERT_TRUE(host.Block({Event(0, 0x90, 60, 100)}, {}));
    EXPECT_EQ(rtcount::PicturesDecoded(), before);

    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    // A window handle no display will be asked about.
    EXPECT_EQ(host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(1)), 0);
    if (display != nullptr) setenv("DISPLAY", savedDisplay.c_str(), 1);
    EXPECT_GT(rtcount::PicturesDecoded(), before);
  }
  rtcount::Reset();
}

INSTANTIATE_TEST_SUITE_P(Builds, AudioThread,
                         ::testing::Values(Build{"Surround", SURROUND_PATH, 6}, Build{"Stereo", STEREO_PATH, 2}),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

// The counter itself: it sees allocations, frees and locks of this thread
// inside a scope, in a loaded library as in this program, and nothing
// outside a scope or on another thread.
TEST(AudioThreadCounter, CountsOnlyInsideTheScopeOnThisThread) {
  rtcount::Reset();
  std::mutex mutex;
  {
    const rtcount::AudioThreadScope scope;
    int* p = new (std::nothrow) int[16];
    Keep(p);
    delete[] p;
    void* q = std::malloc(64);
    Keep(q);
    std::free(q);
    const std::lock_guard lock(mutex);
  }
  rtcount::Counts c = rtcount::Taken();
  EXPECT_EQ(c.allocations, 2);
  EXPECT_EQ(c.frees, 2);
  EXPECT_EQ(c.locks, 1);
  EXPECT_NE(rtcount::FirstCallers().find("allocation from"), std::string::npos) << rtcount::FirstCallers();

  rtcount::Reset();
  {
    void* outside = std::malloc(1000);
    Keep(outside);
    std::free(outside);
    const std::lock_guard lock(mutex);
  }
  std::thread other([&mutex] {
    void* there = std::malloc(1000);
    Keep(there);
    std::free(there);
    const std::lock_guard lock(mutex);
  });
  {
    const rtcount::AudioThreadScope scope;
    const rtcount::PauseScope pause;
    void* paused = std::malloc(1000);
    Keep(paused);
    std::free(paused);
  }
  other.join();
  EXPECT_EQ(rtcount::Taken().Total(), 0);
}

// The product's own calls reach the counter: opening and resuming an
// instance allocates and takes its life-cycle lock.
TEST_F(ProductHost, CounterSeesTheCallsOfALoadedPlugin) {
  AudioThreadHost host(Build{"Stereo", STEREO_PATH, 2});
  ASSERT_NE(host.Effect(), nullptr);
  {
    const rtcount::AudioThreadScope scope;
    host.Start();
    host.Dispatch(effMainsChanged, 0, 0);
  }
  const rtcount::Counts c = rtcount::Taken();
  EXPECT_GT(c.allocations, 0);
  EXPECT_GT(c.locks, 0);
  EXPECT_NE(rtcount::FirstCallers().find("Velmot3-Stereo.so"), std::string::npos) << rtcount::FirstCallers();
  rtcount::Reset();
}

}  // namespace
