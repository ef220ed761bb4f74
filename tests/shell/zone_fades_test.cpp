// Zone cross-fades on the per-instrument settings alone: overlapping key and
// velocity zones ramp towards their middles, muted and full-range neighbours
// fade nobody, and a note outside its zone is silent.
#include "shell/ZoneFades.h"

#include <gtest/gtest.h>

#include "framework/Note.h"
#include "framework/ParaSet.h"
#include "shell/SynGloIns.h"

namespace {

// Each test narrows zones on a fresh three-instrument table and reads gains through ZoneFades;
// instrument 2 keeps 0..127 except in the index test, where it is the table's last entry.
class ZoneFadesTest : public testing::Test {
 protected:
  static constexpr int32_t kInstruments = 3;

  ZoneFadesTest() {
    ParaSet_c* shared = nullptr;
    settings_.SetupParameters(&shared, kInstruments);
    // Instrument 2 spans everything, so it stays out of every fade.
    for (int32_t i = 0; i < kInstruments; ++i) SetZone(i, 0, 127, 1, 127);
  }

  // Key bounds are inclusive, as the gains at 64 and 65 below show for a zone ending at 64.
  void SetZone(int32_t i, int32_t keyLow, int32_t keyHigh, int32_t velocityLow, int32_t velocityHigh) {
    settings_.SetInt(i, SynGloIns_c::kNoteLo, keyLow);
    settings_.SetInt(i, SynGloIns_c::kNoteHi, keyHigh);
    settings_.SetInt(i, SynGloIns_c::kVeloLo, velocityLow);
    settings_.SetInt(i, SynGloIns_c::kVeloHi, velocityHigh);
  }

  float Gain(int32_t instrument, int32_t key, int32_t velocity) {
    return ZoneFades::LayerGain(settings_, kInstruments, instrument, NoteC_c(key, velocity, 0));
  }

  SynGloIns_c settings_{128, 1, 0};
};

TEST_F(ZoneFadesTest, OverlappingKeyZonesRampFromTheirEdgesAndMeetInTheMiddle) {
  SetZone(0, 0, 64, 1, 127);
  SetZone(1, 60, 127, 1, 127);
  // Zones 0..64 and 60..127 overlap on 60..64, and each layer's fade edge is the far end of that
  // overlap: 60 for instrument 0 and 64 for instrument 1.
  EXPECT_EQ(ZoneFades::KeyFadeHigh(settings_, kInstruments, 0, 64), 60);
  EXPECT_EQ(ZoneFades::KeyFadeLow(settings_, kInstruments, 1, 60), 64);
  struct Case {
    int32_t instrument;
    int32_t key;
    float gain;
  };
  // Across 60..64 instrument 0 falls by 1/6 per key and instrument 1 rises by the same steps, so
  // neither layer sits at full or zero gain inside the overlap; 59 and 65 lie outside the zones
  // and give 0.
  const Case cases[] = {
      {0, 40, 1.0f}, {0, 60, 5.0f / 6.0f}, {0, 62, 0.5f}, {0, 64, 1.0f / 6.0f}, {0, 65, 0.0f},
      {1, 59, 0.0f}, {1, 60, 1.0f / 6.0f}, {1, 62, 0.5f}, {1, 64, 5.0f / 6.0f}, {1, 90, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "instrument " << c.instrument << " key " << c.key);
    EXPECT_FLOAT_EQ(Gain(c.instrument, c.key, 100), c.gain);
  }
  // The two layers' gains across the overlap add up to one: no bump, no dip.
  for (int32_t key = 60; key <= 64; ++key) EXPECT_FLOAT_EQ(Gain(0, key, 100) + Gain(1, key, 100), 1.0f) << key;
}

TEST_F(ZoneFadesTest, MutedAndFullRangeNeighboursFadeNobody) {
  SetZone(0, 0, 64, 1, 127);
  SetZone(1, 60, 127, 1, 127);
  // A muted neighbour drops out of the fade, so key 62, mid-overlap, plays at full gain.
  settings_.SetInt(1, SynGloIns_c::kMute, 1);
  EXPECT_FLOAT_EQ(Gain(0, 62, 100), 1.0f);
  settings_.SetInt(1, SynGloIns_c::kMute, 0);
  // A neighbour covering every key overlaps instrument 0 everywhere, yet it still fades nothing.
  SetZone(1, 0, 127, 1, 127);
  EXPECT_FLOAT_EQ(Gain(0, 62, 100), 1.0f);
}

TEST_F(ZoneFadesTest, OverlappingVelocityZonesRampLikeKeyZones) {
  SetZone(0, 0, 127, 1, 80);
  SetZone(1, 0, 127, 70, 127);
  // Zones 1..80 and 70..127 overlap on 70..80; at 75, the middle, both layers give 0.5.
  EXPECT_EQ(ZoneFades::VelocityFadeHigh(settings_, kInstruments, 0, 80), 70);
  EXPECT_EQ(ZoneFades::VelocityFadeLow(settings_, kInstruments, 1, 70), 80);
  EXPECT_FLOAT_EQ(Gain(0, 60, 30), 1.0f);
  EXPECT_FLOAT_EQ(Gain(0, 60, 75), 0.5f);
  EXPECT_FLOAT_EQ(Gain(1, 60, 75), 0.5f);
  EXPECT_FLOAT_EQ(Gain(0, 60, 81), 0.0f);
}

TEST_F(ZoneFadesTest, WithoutANeighbourTheEdgeLiesJustOutsideTheZone) {
  SetZone(0, 20, 40, 10, 90);
  // Alone, the zone 20..40 by 10..90 fades from one step outside, so its own bounds (key 20,
  // velocity 10) already play at full gain.
  EXPECT_EQ(ZoneFades::KeyFadeLow(settings_, kInstruments, 0, 20), 19);
  EXPECT_EQ(ZoneFades::KeyFadeHigh(settings_, kInstruments, 0, 40), 41);
  EXPECT_EQ(ZoneFades::VelocityFadeLow(settings_, kInstruments, 0, 10), 9);
  EXPECT_EQ(ZoneFades::VelocityFadeHigh(settings_, kInstruments, 0, 90), 91);
  EXPECT_FLOAT_EQ(Gain(0, 20, 10), 1.0f);
  EXPECT_FLOAT_EQ(Gain(0, 19, 50), 0.0f);
  EXPECT_FLOAT_EQ(Gain(0, 30, 91), 0.0f);
}

TEST_F(ZoneFadesTest, InstrumentIndexIsHeldToTheTableAndNoTableGivesSilence) {
  SetZone(0, 0, 10, 1, 127);
  SetZone(2, 50, 60, 1, 127);
  // Index -5 reads as instrument 0 and 99 as instrument 2, as zones 0..10 and 50..60 show; a table
  // size of 0 silences every note.
  EXPECT_FLOAT_EQ(Gain(-5, 5, 100), 1.0f);  // instrument 0
  EXPECT_FLOAT_EQ(Gain(-5, 55, 100), 0.0f);
  EXPECT_FLOAT_EQ(Gain(99, 55, 100), 1.0f);  // instrument 2
  EXPECT_FLOAT_EQ(Gain(99, 5, 100), 0.0f);
  EXPECT_FLOAT_EQ(ZoneFades::LayerGain(settings_, 0, 0, NoteC_c(5, 100, 0)), 0.0f);
}

}  // namespace
