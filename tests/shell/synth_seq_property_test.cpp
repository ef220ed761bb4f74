// Random play through the VST interface on both instruments with arpeggiator
// and chord memory: keys, releases, sustain pedals, host blocks of any
// length with a host transport that jumps, and edits of every setting and of
// the pattern between blocks. Then the host stops everything. Whatever came
// before, every note the arpeggiators started is stopped exactly once, no
// more than 48 of them ever sound at once, and nothing is left sounding.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/shell/seqsynth_support.h"

namespace seqsynth_test {
namespace {

// Keys arrive on MIDI channels 3 and 4, so the arpeggiators' own notes
// (channel 1, number 0) stand apart from keys passed straight through.
constexpr uint8_t kKeyChannel[kInstruments] = {2, 3};

class SynthSeqProperty : public SeqSynthFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SynthSeqProperty, EveryStartedNoteStopsExactlyOnce) {
  std::mt19937 rng(GetParam());
  auto pick = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  std::unique_ptr<SeqSynth> synth = MakeSeq();
  for (int32_t i = 0; i < kInstruments; ++i) {
    Set(*synth, i, kChannel, kKeyChannel[i]);
    Set(*synth, i, kSeqMode, pick(2, 10));
    Set(*synth, i, kSeqResolution, pick(13, 18));
  }

  std::set<std::pair<int32_t, int32_t>> down;  // (instrument, key)
  std::vector<Event> pending;
  double ppq = 0.0;
  auto transport = [&](int64_t, int32_t frames) {
    ppq += frames / 24000.0;
    seqHost_.SetTransport(120.0, ppq, true);
  };
  for (int32_t op = 0; op < 600; ++op) {
    const int32_t i = pick(0, kInstruments - 1);
    const auto status = static_cast<uint8_t>(kKeyChannel[i]);
    switch (pick(0, 11)) {
      case 0:
      case 1:
      case 2: {
        const int32_t key = pick(0, 127);
        pending.push_back({pick(0, 300), static_cast<uint8_t>(0x90 | status), static_cast<uint8_t>(key),
                           static_cast<uint8_t>(pick(1, 127))});
        down.insert({i, key});
        break;
      }
      case 3:
      case 4:
        if (!down.empty()) {
          auto it = down.begin();
          std::advance(it, pick(0, static_cast<int32_t>(down.size()) - 1));
          pending.push_back(
              {pick(0, 300), static_cast<uint8_t>(0x80 | kKeyChannel[it->first]), static_cast<uint8_t>(it->second), 0});
          down.erase(it);
        }
        break;
      case 5:
        pending.push_back(
            {pick(0, 300), static_cast<uint8_t>(0xB0 | status), 64, static_cast<uint8_t>(pick(0, 1) * 127)});
        break;
      case 6:
      case 7:
      case 8: {
        // The host jumps now and then (a loop, a locate, a pre-roll).
        if (pick(0, 5) == 0) ppq = pick(-8, 64) * 0.37;
        const int32_t frames = pick(1, 2500);
        for (Event& e : pending) e.frame = std::min<int64_t>(e.frame, frames - 1);
        Play(*synth, frames, frames, pending, transport);
        pending.clear();
        for (int32_t k = 0; k < kInstruments; ++k) ASSERT_LE(synth->Seq(k).GetSoundingCount(), 48);
        break;
      }
      case 9:
        switch (pick(0, 7)) {
          case 0:
            Set(*synth, i, kSeqMode, pick(0, 10));
            break;
          case 1:
            Set(*synth, i, kSeqOctaves, pick(1, 4));
            break;
          case 2:
            Set(*synth, i, kSeqLength, pick(2, 32));
            break;
          case 3:
            Set(*synth, i, kSeqNoteLength, pick(0, 100));
            break;
          case 4:
            Set(*synth, i, kSeqSwing, pick(0, 100));
            break;
          case 5:
            Set(*synth, i, kChordMode, pick(0, 2));
            break;
          case 6:
            Set(*synth, i, kChordPolyphony, pick(0, 8));
            break;
          default:
            Set(*synth, i, kSeqRestart, pick(0, 1));
            break;
        }
        break;
      default: {
        // A pattern of notes, rests and ties for the edit instrument.
        std::vector<uint8_t> pattern(static_cast<size_t>(pick(2, 32)));
        for (uint8_t& v : pattern) {
          const int32_t r = pick(0, 5);
          v = static_cast<uint8_t>(r == 0 ? 0 : (r == 1 ? 128 : pick(1, 127)));
        }
        SetPattern(*synth, pattern);
        break;
      }
    }
  }

  // The host stops: pedals up, all notes off on the instruments' channels.
  std::vector<Event> stop;
  for (uint8_t channel : kKeyChannel) {
    stop.push_back({0, static_cast<uint8_t>(0xB0 | channel), 64, 0});
    stop.push_back({0, static_cast<uint8_t>(0xB0 | channel), 123, 0});
  }
  Play(*synth, 512, 512, stop, transport);
  const std::vector<float> tail = Play(*synth, 1024, 256, {}, transport);
  EXPECT_LT(tone_test::Peak(tail, 0, tail.size()), kSilence);
  EXPECT_EQ(synth->SoundingVoices(), 0);

  for (int32_t k = 0; k < kInstruments; ++k) {
    EXPECT_EQ(synth->Seq(k).GetSoundingCount(), 0);
    std::map<int32_t, int32_t> open;
    int32_t sounding = 0;
    int32_t most = 0;
    int32_t started = 0;
    for (const ShellNote& n : synth->notes) {
      if (n.instrument != k || n.channel != 0) continue;
      if (n.on) {
        ++open[n.key];
        ++started;
        most = std::max(most, ++sounding);
        continue;
      }
      ASSERT_GT(open[n.key], 0) << "instrument " << k << " stopped key " << n.key << " at frame " << n.frame
                                << " that was not sounding";
      --open[n.key];
      --sounding;
    }
    EXPECT_EQ(sounding, 0) << "instrument " << k;
    EXPECT_LE(most, 48) << "instrument " << k;
    EXPECT_GT(started, 0) << "instrument " << k << " never played";
  }
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, SynthSeqProperty, ::testing::Range(1u, 13u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
}  // namespace seqsynth_test
