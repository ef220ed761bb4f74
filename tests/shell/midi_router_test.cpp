// MidiRouter on its own: which instruments a host event reaches by their
// channel filters, system messages to the first instrument only, and the
// holes a table may have. The zone gains are ZoneFades' (zone_fades_test.cpp)
// and the note test is driven through a Synth in synth_midi_test.cpp.
#include "shell/MidiRouter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/ParaSet.h"
#include "shell/Instrument.h"
#include "shell/SynGloIns.h"

namespace midi_router_test {
namespace {

// An instrument that only notes what reaches it.
class HeardInstrument : public Instrument_c {
 public:
  HeardInstrument() : Instrument_c(0) {}
  void QueueMidiEvent(int32_t frame, const uint8_t* midi) override {
    heard.push_back(midi[0]);
    frames.push_back(frame);
  }
  std::vector<uint8_t> heard;
  std::vector<int32_t> frames;
};

constexpr int32_t kInstruments = 3;
constexpr int32_t kAllChannels = 16;

class MidiRouterTest : public ::testing::Test {
 protected:
  MidiRouterTest() {
    ParaSet_c* shared = nullptr;
    settings_.SetupParameters(&shared, kInstruments);
  }

  void Fill(bool withHole) {
    table_ = std::make_unique<Instrument_c*[]>(kInstruments);
    for (int32_t i = 0; i < kInstruments; ++i) table_[i] = withHole && i == 1 ? nullptr : &instruments_[i];
  }

  void Filters(int32_t a, int32_t b, int32_t c) {
    const int32_t filters[kInstruments] = {a, b, c};
    for (int32_t i = 0; i < kInstruments; ++i) settings_.SetInt(i, SynGloIns_c::kInsChIdx, filters[i]);
  }

  // Which instruments heard the one event routed since the last call.
  std::vector<int32_t> Heard() {
    std::vector<int32_t> who;
    for (int32_t i = 0; i < kInstruments; ++i) {
      if (!instruments_[i].heard.empty()) who.push_back(i);
      instruments_[i].heard.clear();
    }
    return who;
  }

  SynGloIns_c settings_{128, 1, 0};
  HeardInstrument instruments_[kInstruments];
  std::unique_ptr<Instrument_c*[]> table_;
  MidiRouter router_{settings_, kInstruments, table_};
};

TEST_F(MidiRouterTest, EventsReachTheInstrumentsWhoseChannelFilterTakesThem) {
  struct Case {
    const char* what;
    int32_t filters[kInstruments];
    bool hole;  // instrument 1 not set
    uint8_t status;
    std::vector<int32_t> heard;
  };
  const Case cases[] = {
      {"note on channel 5", {4, kAllChannels, 5}, false, 0x94, {0, 1}},
      {"note off channel 6", {4, kAllChannels, 5}, false, 0x85, {1, 2}},
      {"controller on a channel nobody takes", {4, 0, 5}, false, 0xB9, {}},
      {"every instrument on all channels", {kAllChannels, kAllChannels, kAllChannels}, false, 0xE0, {0, 1, 2}},
      {"a hole in the table is passed over", {kAllChannels, kAllChannels, kAllChannels}, true, 0x90, {0, 2}},
      {"system message: the first instrument, whatever its filter", {4, kAllChannels, kAllChannels}, false, 0xF8, {0}},
      {"system reset as well", {kAllChannels, kAllChannels, kAllChannels}, false, 0xFF, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.hole);
    Filters(c.filters[0], c.filters[1], c.filters[2]);
    const uint8_t midi[4] = {c.status, 60, 100, 0};
    router_.RouteMidiEvent(17, midi);
    EXPECT_EQ(Heard(), c.heard);
  }
  // The frame goes along as it is.
  Fill(false);
  Filters(kAllChannels, kAllChannels, kAllChannels);
  const uint8_t note[4] = {0x90, 60, 100, 0};
  router_.RouteMidiEvent(31, note);
  EXPECT_EQ(instruments_[2].frames.back(), 31);
}

TEST_F(MidiRouterTest, NothingIsRoutedBeforeTheTableExistsOrWithoutAFirstInstrument) {
  Filters(kAllChannels, kAllChannels, kAllChannels);
  const uint8_t note[4] = {0x90, 60, 100, 0};
  const uint8_t clock[4] = {0xF8, 0, 0, 0};
  router_.RouteMidiEvent(0, note);
  router_.RouteMidiEvent(0, clock);
  EXPECT_TRUE(Heard().empty());
  Fill(false);
  table_[0] = nullptr;
  router_.RouteMidiEvent(0, clock);
  EXPECT_TRUE(Heard().empty());
  // No instruments at all: no channel is taken.
  MidiRouter none(settings_, 0, table_);
  none.RouteMidiEvent(0, note);
  EXPECT_TRUE(Heard().empty());
  EXPECT_FALSE(none.AcceptsMidiChannel(0, 0));
}

}  // namespace
}  // namespace midi_router_test
