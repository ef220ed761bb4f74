// What the shell keeps of the host's transport between blocks, and the
// tempo and bar position an arpeggiator takes at a key.
#include "shell/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

VstTimeInfo Info(double tempo, double ppq, VstInt32 flags) {
  VstTimeInfo info{};
  info.tempo = tempo;
  info.ppqPos = ppq;
  info.timeSigNumerator = 4;
  info.timeSigDenominator = 4;
  info.flags = flags;
  return info;
}

constexpr VstInt32 kAll = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying | kVstTimeSigValid;

TEST(HostTransportTempo, OnlyAValidFiniteNewTempoAboveOneBpmIsNew) {
  HostTransport transport;
  EXPECT_EQ(transport.Tempo(), -1.0);
  const struct {
    double tempo;
    VstInt32 flags;
    bool isNew;
  } cases[] = {
      {120.0, kVstTempoValid, true},
      {120.0, 0, false},  // the host does not vouch for it
      {1.0, kVstTempoValid, false},
      {0.5, kVstTempoValid, false},
      {std::numeric_limits<double>::quiet_NaN(), kVstTempoValid, false},
      {std::numeric_limits<double>::infinity(), kVstTempoValid, false},
  };
  for (const auto& c : cases) EXPECT_EQ(transport.IsNewTempo(Info(c.tempo, 0.0, c.flags)), c.isNew) << c.tempo;
  transport.TakeTempo(120.0);
  EXPECT_EQ(transport.Tempo(), 120.0);
  EXPECT_FALSE(transport.IsNewTempo(Info(120.0, 0.0, kVstTempoValid)));
  EXPECT_TRUE(transport.IsNewTempo(Info(121.0, 0.0, kVstTempoValid)));
}

TEST(HostTransportPlaying, StartsAndStopsAreReportedOnce) {
  HostTransport transport;
  const struct {
    bool playing;
    int32_t edge;
  } steps[] = {{false, 0}, {true, 1}, {true, 0}, {false, -1}, {false, 0}, {true, 1}};
  for (const auto& s : steps) EXPECT_EQ(transport.TakePlaying(s.playing), s.edge);
}

TEST(HostTransportTiming, TempoAndPositionComeFromOneReadingAndCountFromThePiece) {
  // 120 bpm in 4/4 at 48 kHz: a beat is 24000 frames, a bar 96000.
  const VstTimeInfo playing = Info(120.0, 5.0, kAll);  // one beat into the second bar
  StepSeqHostTiming t = HostTransport::Timing(&playing, 48000.0f, 0);
  EXPECT_TRUE(t.tempoValid);
  EXPECT_FLOAT_EQ(t.tempo, 120.0f);
  EXPECT_TRUE(t.positionValid);
  EXPECT_EQ(t.positionInBar, 24000);
  // A piece later in the host's block; past the bar's end it wraps.
  EXPECT_EQ(HostTransport::Timing(&playing, 48000.0f, 256).positionInBar, 24256);
  const VstTimeInfo nearEnd = Info(120.0, 7.99, kAll);
  const int32_t late = HostTransport::Timing(&nearEnd, 48000.0f, 1000).positionInBar;
  EXPECT_GE(late, 0);
  EXPECT_LT(late, 1000);

  // Stopped: the tempo holds, the position does not.
  const VstTimeInfo stopped = Info(90.0, 5.0, kAll & ~kVstTransportPlaying);
  t = HostTransport::Timing(&stopped, 48000.0f, 0);
  EXPECT_TRUE(t.tempoValid);
  EXPECT_FALSE(t.positionValid);
  EXPECT_EQ(t.positionInBar, 0);
}

TEST(HostTransportTiming, NothingValidWithoutAnAnswerOrWithAnAbsurdTempoHeldToFloat) {
  const StepSeqHostTiming none = HostTransport::Timing(nullptr, 48000.0f, 64);
  EXPECT_FALSE(none.tempoValid);
  EXPECT_FALSE(none.positionValid);
  EXPECT_EQ(none.positionInBar, 0);
  const VstTimeInfo huge = Info(1e300, 0.0, kVstTempoValid);
  const StepSeqHostTiming t = HostTransport::Timing(&huge, 48000.0f, 0);
  EXPECT_TRUE(t.tempoValid);
  EXPECT_TRUE(std::isfinite(t.tempo));
}

}  // namespace
