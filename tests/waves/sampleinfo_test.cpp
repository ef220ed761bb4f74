// Sample identity codes and the hand-over of own, lent and borrowed arrays,
// with a store that binds its samples (as the multisample does) and without.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "waves/SampleInfo.h"
#include "waves/SampleInfoSummary.h"
#include "waves/WaveSample.h"

namespace {

// The code packs part * 4000 + slot * 4 + share state, so part 0, slot 63 and state 2 give 63 * 4
// + 2 = 254; the checks show that state 2 reads as borrowed and state 1 as lent.
TEST(SampleInfoTest, CodePacksPartSlotAndState) {
  SampleInfo_c info;
  EXPECT_EQ(info.SetId(0, 63, 2), 254);
  EXPECT_EQ(info.GetSlotIndex(), 63);
  EXPECT_EQ(info.GetShareState(), 2);
  EXPECT_TRUE(info.IsBorrowed());
  EXPECT_EQ(info.SetId(2, 17, 1), 2 * 4000 + 17 * 4 + 1);
  EXPECT_EQ(info.GetPartIndex(), 2);
  EXPECT_EQ(info.GetSlotIndex(), 17);
  EXPECT_TRUE(info.IsLent());
  // SetOwn sets only the share state to zero: 2 * 4000 + 17 * 4 + 1 = 8069 becomes 8068, with part
  // 2 and slot 17 kept.
  info.SetOwn();
  EXPECT_EQ(info.GetCode(), 8068);
  EXPECT_TRUE(info.IsOwn());
  EXPECT_FALSE(info.IsShared());
}

TEST(SampleInfoTest, NamesAreOwnedCopies) {
  SampleInfo_c a;
  std::string text = "/samples/kick.wav";
  // SetName copies the text, so editing the caller's string afterwards leaves the stored name as
  // it was.
  a.SetName(text.c_str());
  text[1] = 'X';
  EXPECT_STREQ(a.GetName(), "/samples/kick.wav");
  a.SetName(a.GetName());  // its own text stays valid
  EXPECT_STREQ(a.GetName(), "/samples/kick.wav");

  SampleInfo_c b;
  b.SetId(0, 3, 0);
  // Gives b a non-null source pointer, so the last check can show that Assign copies the code and
  // the name text but keeps the source b had.
  b.SetBorrowed(reinterpret_cast<WaveSample_c*>(&b));
  a.SetId(0, 9, 1);
  b.Assign(a);
  EXPECT_EQ(b.GetCode(), a.GetCode());
  EXPECT_NE(b.GetName(), a.GetName());
  EXPECT_STREQ(b.GetName(), a.GetName());
  EXPECT_NE(b.GetSource(), nullptr);  // Assign leaves the source

  // The copy constructor also copies the name text, so clearing a's name with nullptr leaves the
  // copy's name intact.
  SampleInfo_c copy(a);
  a.SetName(nullptr);
  EXPECT_STREQ(copy.GetName(), "/samples/kick.wav");
  EXPECT_EQ(a.GetName(), nullptr);
}

// A store that binds its zones and moves shared arrays the way the
// multisample part does: the lowest borrower inherits, the rest follow it.
class ZoneStore : public WaveBase_c {
 public:
  static constexpr int kZones = 12;
  // Each zone is bound with slot index z and this store as owner; the handlers below find the zone
  // a notice is about through that slot index.
  ZoneStore() {
    for (int z = 0; z < kZones; ++z) {
      SampleInfo_c id;
      id.SetId(0, z, 0);
      zones[z].BindOwner(id, this);
    }
  }
  ~ZoneStore() override {
    for (auto& z : zones) z.BindOwner(SampleInfo_c(), nullptr);
  }

  // Counts every notice for the tests, then routes it by share state: a borrower's notice makes
  // that zone copy, a lender's notice hands its borrowers on.
  void HandleShareNotice(const SampleInfo_c& notice) override {
    ++notices;
    if (notice.IsBorrowed()) CopyBorrowedSample(notice);
    if (notice.IsLent()) HandOverLentSample(notice);
  }
  void CopyBorrowedSample(const SampleInfo_c& notice) override {
    if (notice.IsBorrowed()) zones[notice.GetSlotIndex()].MakePrivateCopy();
  }
  void HandOverLentSample(const SampleInfo_c& notice) override {
    // A lender with a null or empty name has nothing handed over.
    if (!notice.IsLent() || !notice.GetName() || !notice.GetName()[0]) return;
    WaveSample_c* lender = &zones[notice.GetSlotIndex()];
    WaveSample_c* heir = nullptr;
    // Zones are scanned upwards, so the lowest borrower of this lender becomes the heir, takes a
    // private copy and turns lent, and later borrowers re-borrow from it: with lender 3 and
    // borrowers 5 and 9, zone 5 inherits and 9 follows 5.
    for (int z = 0; z < kZones; ++z) {
      if (&zones[z] == lender || zones[z].info_.GetSource() != lender) continue;
      if (!heir) {
        heir = &zones[z];
        heir->MakePrivateCopy();
        heir->info_.SetLent();
      } else {
        zones[z].BorrowFrom(heir);
      }
    }
    // An heir that no other zone followed goes back to own, as zone 5 does when lender 3 of a
    // two-zone pair is cleared.
    if (heir && heir->GetBorrowerCount() == 0) heir->info_.SetOwn();
  }

  // The zone loader: clear, name, then share with a twin or "read" the data.
  void LoadZone(int z, const char* name, const std::vector<float>& data) {
    // Clearing first drops any earlier data or sharing; the name must be set before the twin
    // search, since IsSameSample compares names.
    WaveSample_c& s = zones[z];
    s.Clear();
    s.info_.SetName(name);
    for (int j = 0; j < kZones; ++j) {
      // The first other zone that counts as the same sample is borrowed and no data is read; a
      // borrower does not count, so later twins attach to the loaded zone.
      if (j == z || !s.IsSameSample(zones[j])) continue;
      s.BorrowFrom(&zones[j]);
      return;
    }
    // Otherwise the data is "read": a fresh array of data.size() floats, filled, then described as
    // one channel at 44100 Hz.
    s.data1_ = Part_c::AllocBuffer(static_cast<int32_t>(data.size()));
    std::memcpy(s.data1_, data.data(), data.size() * sizeof(float));
    s.frameCount_ = static_cast<int32_t>(data.size());
    s.channelCount_ = 1;
    s.sampleRate_ = 44100;
  }

  WaveSample_c zones[kZones];
  int notices = 0;
};

// Four rising values, so a reversal shows as 0.4 at index 0 and a crop or copy is easy to check.
const std::vector<float> kData = {0.1f, 0.2f, 0.3f, 0.4f};

class SharingTest : public ::testing::Test {
 protected:
  // Zone 3 reads kData and turns lent; 5 and 9 each find 3 first in the twin search and borrow it,
  // so 3 ends with two borrowers.
  void LoadThreeTwins() {
    store.LoadZone(3, "/s/a.wav", kData);
    store.LoadZone(5, "/s/a.wav", kData);
    store.LoadZone(9, "/s/a.wav", kData);
  }
  WaveSample_c& Z(int z) { return store.zones[z]; }
  ZoneStore store;
};

TEST_F(SharingTest, TwinsShareOneCopy) {
  LoadThreeTwins();
  EXPECT_TRUE(Z(3).info_.IsLent());
  EXPECT_TRUE(Z(5).info_.IsBorrowed());
  EXPECT_TRUE(Z(9).info_.IsBorrowed());
  EXPECT_EQ(Z(5).info_.GetSource(), &Z(3));
  EXPECT_EQ(Z(5).data1_, Z(3).data1_);
  EXPECT_EQ(Z(9).data1_, Z(3).data1_);
  EXPECT_EQ(Z(3).GetBorrowerCount(), 2);
  EXPECT_STREQ(Z(9).info_.GetName(), "/s/a.wav");
}

TEST_F(SharingTest, ReversingTheLenderHandsItsBorrowersOn) {
  LoadThreeTwins();
  const float* shared = Z(3).data1_;
  // Reversing the lender hands its borrowers on: 5, the lowest, inherits a forward copy and 9 now
  // borrows from 5.
  Z(3).Reverse(true);
  EXPECT_TRUE(Z(3).info_.IsOwn());
  EXPECT_EQ(Z(3).data1_, shared);  // the lender reverses its own arrays
  EXPECT_EQ(Z(3).data1_[0], 0.4f);
  EXPECT_TRUE(Z(5).info_.IsLent());
  EXPECT_NE(Z(5).data1_, shared);
  EXPECT_EQ(Z(9).info_.GetSource(), &Z(5));
  EXPECT_EQ(Z(9).data1_, Z(5).data1_);
  EXPECT_EQ(Z(5).data1_[0], 0.1f);  // nobody else sees the edit
  EXPECT_EQ(Z(3).GetBorrowerCount(), 0);
}

TEST_F(SharingTest, ReverseToTheSameStateSendsNoNotice) {
  LoadThreeTwins();
  const int before = store.notices;
  // Asking each zone for the state it already has changes nothing, so no notice is sent and the
  // sharing stays as loaded.
  for (int z : {3, 5, 9}) {
    Z(z).Reverse(false);
    Z(z).ReverseIntegrated(false);
  }
  EXPECT_EQ(store.notices, before);
  EXPECT_TRUE(Z(3).info_.IsLent());
  EXPECT_EQ(Z(5).data1_, Z(3).data1_);
  EXPECT_EQ(Z(9).data1_, Z(3).data1_);
  Z(5).Reverse(true);  // a real change does notify
  EXPECT_EQ(store.notices, before + 1);
}

TEST_F(SharingTest, ReversingALoneBorrowerCopies) {
  store.LoadZone(3, "/s/a.wav", kData);
  store.LoadZone(5, "/s/a.wav", kData);
  Z(5).Reverse(true);
  EXPECT_TRUE(Z(5).info_.IsOwn());
  EXPECT_NE(Z(5).data1_, Z(3).data1_);
  EXPECT_EQ(Z(5).data1_[0], 0.4f);
  EXPECT_EQ(Z(3).data1_[0], 0.1f);
  EXPECT_TRUE(Z(3).info_.IsLent());  // stays lent with no borrower
  EXPECT_EQ(Z(3).GetBorrowerCount(), 0);
  Z(3).Clear();  // its notice finds nobody
  EXPECT_FALSE(Z(3).HasData());
  EXPECT_TRUE(Z(5).HasData());
}

TEST_F(SharingTest, ClearingALenderLeavesTheBorrowerACopy) {
  store.LoadZone(3, "/s/a.wav", kData);
  store.LoadZone(5, "/s/a.wav", kData);
  // With a single borrower, 5 inherits a copy and, having no followers, turns own; its data
  // outlives the lender's freed arrays.
  Z(3).Clear();
  EXPECT_FALSE(Z(3).HasData());
  EXPECT_TRUE(Z(5).info_.IsOwn());
  ASSERT_TRUE(Z(5).HasData());
  EXPECT_EQ(Z(5).data1_[3], 0.4f);  // read after the lender's arrays were freed
}

TEST_F(SharingTest, ReversedTwinIsNotASource) {
  store.LoadZone(3, "/s/a.wav", kData);
  // A reversed zone fails IsSameSample, so zone 5 cannot borrow it and loads its own forward data.
  Z(3).Reverse(true);
  store.LoadZone(5, "/s/a.wav", kData);
  EXPECT_TRUE(Z(5).info_.IsOwn());
  EXPECT_NE(Z(5).data1_, Z(3).data1_);
}

TEST_F(SharingTest, CropAndMixOfABorrowerWorkOnItsOwnCopy) {
  LoadThreeTwins();
  // Crop(1, 2) keeps frames 1 through 2, so 2 frames, on 9's own copy; 3 and its other borrower 5
  // keep all 4 frames and the shared array.
  Z(9).Crop(1, 2);
  EXPECT_EQ(Z(9).frameCount_, 2);
  EXPECT_EQ(Z(3).frameCount_, 4);
  EXPECT_EQ(Z(3).data1_[1], 0.2f);
  EXPECT_EQ(Z(5).data1_, Z(3).data1_);
}

float* NoMemory(int32_t) {
  return nullptr;
}

TEST_F(SharingTest, FailedCopyLeavesTheBorrowerEmpty) {
  LoadThreeTwins();
  // Every allocation fails during the clear, so the heir's private copy cannot be made;
  // SetArrayAllocator returns the allocator it replaced, which is put back right after.
  const auto previous = WaveSample_c::SetArrayAllocator(&NoMemory);
  Z(3).Clear();
  WaveSample_c::SetArrayAllocator(previous);
  // Nobody may point at the freed arrays: both borrowers are empty and own.
  for (int z : {5, 9}) {
    EXPECT_FALSE(Z(z).HasData()) << z;
    EXPECT_EQ(Z(z).data1_, nullptr) << z;
    EXPECT_TRUE(Z(z).info_.IsOwn()) << z;
  }
  EXPECT_FALSE(Z(3).HasData());
}

// ---- samples no store is bound to ---------------------------------------------

TEST(UnboundSharingTest, LenderDestroyedWhileABorrowerExists) {
  auto lender = std::make_unique<WaveSample_c>();
  lender->data1_ = Part_c::AllocBuffer(4);
  std::memcpy(lender->data1_, kData.data(), 4 * sizeof(float));
  lender->frameCount_ = 4;
  lender->channelCount_ = 1;
  lender->info_.SetName("/s/b.wav");
  WaveSample_c first;
  WaveSample_c second;
  first.BorrowFrom(lender.get());
  second.BorrowFrom(&first);  // follows the chain to the lender
  EXPECT_EQ(second.info_.GetSource(), lender.get());
  EXPECT_TRUE(lender->info_.IsLent());
  // Both borrowers count against the lender, since second was redirected past first.
  EXPECT_EQ(lender->GetBorrowerCount(), 2);

  lender.reset();
  ASSERT_TRUE(first.HasData());
  ASSERT_TRUE(second.HasData());
  // kData[2] is 0.3 in each, so the sum is 0.6.
  EXPECT_EQ(first.data1_[2] + second.data1_[2], 0.6f);
  // One became the new lender, the other borrows from it.
  EXPECT_EQ(first.data1_, second.data1_);
  EXPECT_NE(first.info_.IsLent(), second.info_.IsLent());
}

TEST(UnboundSharingTest, BorrowerDestroyedFirstUnlinksItself) {
  WaveSample_c lender;
  lender.data1_ = Part_c::AllocBuffer(4);
  lender.frameCount_ = 4;
  lender.channelCount_ = 1;
  {
    WaveSample_c borrower;
    borrower.BorrowFrom(&lender);
    EXPECT_EQ(lender.GetBorrowerCount(), 1);
  }
  EXPECT_EQ(lender.GetBorrowerCount(), 0);
  EXPECT_TRUE(lender.HasData());
  lender.Reverse(true);  // no borrower left to notify
  EXPECT_TRUE(lender.info_.IsOwn());
}

TEST(UnboundSharingTest, BorrowingNothingOrItselfChangesNothing) {
  WaveSample_c s;
  s.data1_ = Part_c::AllocBuffer(2);
  s.frameCount_ = 2;
  s.BorrowFrom(nullptr);
  s.BorrowFrom(&s);
  EXPECT_TRUE(s.HasData());
  EXPECT_TRUE(s.info_.IsOwn());
  WaveSample_c empty;
  s.BorrowFrom(&empty);  // drops its own data, borrows nothing
  EXPECT_FALSE(s.HasData());
  EXPECT_TRUE(s.info_.IsOwn());
}

// Names match only exactly and when non-empty; a channel count of 0, as on a fresh sample, does
// not block a match, but 1 against b's 2 does.
TEST(UnboundSharingTest, IsSameSampleRules) {
  WaveSample_c a;
  WaveSample_c b;
  b.data1_ = Part_c::AllocBuffer(4);
  b.frameCount_ = 4;
  b.channelCount_ = 2;
  b.data2_ = Part_c::AllocBuffer(4);
  b.info_.SetName("/s/C.wav");
  a.info_.SetName("/s/C.wav");
  EXPECT_TRUE(a.IsSameSample(b));
  a.channelCount_ = 1;
  EXPECT_FALSE(a.IsSameSample(b));
  a.channelCount_ = 0;
  a.info_.SetName("/s/c.wav");  // case counts
  EXPECT_FALSE(a.IsSameSample(b));
  a.info_.SetName("");
  EXPECT_FALSE(a.IsSameSample(b));
  a.info_.SetName("/s/C.wav");
  b.reversed_ = true;
  EXPECT_FALSE(a.IsSameSample(b));
  b.reversed_ = false;
  WaveSample_c c;
  c.BorrowFrom(&b);
  EXPECT_FALSE(a.IsSameSample(c));  // a borrower is never a source
}

}  // namespace

namespace {

// Maxima are taken only over zones that hold data; null entries and the empty zone's stale channel
// count and rate are skipped.
TEST(InstrumentSamplesInfoTest, MaximaOverLoadedSamplesOnly) {
  WaveSample_c a;
  WaveSample_c b;
  WaveSample_c empty;
  empty.channelCount_ = 2;  // left from an earlier load: not counted
  empty.sampleRate_ = 96000;
  ASSERT_TRUE(a.LoadPcm16(std::vector<uint8_t>(2 * 44100, 0).data(), 44100));
  // 44100 frames at 22050 Hz give 2 s, the longest; b has 4800 / 48000 = 0.1 s but the highest
  // rate and 24 bits.
  a.sampleRate_ = 22050;  // 2 s
  ASSERT_TRUE(b.LoadPcm16(std::vector<uint8_t>(2 * 4800, 0).data(), 4800));
  b.sampleRate_ = 48000;
  b.bitsPerSample_ = 24;
  const WaveSample_c* zones[] = {&a, nullptr, &empty, &b};
  const InstrumentSamplesInfo_c info(1, zones, 4);
  EXPECT_EQ(info.partIndex, 1);
  EXPECT_EQ(info.maxChannels, 1);
  EXPECT_EQ(info.maxBitsPerSample, 24);
  EXPECT_EQ(info.maxSampleRate, 48000);
  EXPECT_FLOAT_EQ(info.maxLengthSeconds, 2.0f);
  // From zones + 1 the two entries are the null and the empty zone, so every maximum stays zero.
  const InstrumentSamplesInfo_c none(0, zones + 1, 2);
  EXPECT_EQ(none.maxSampleRate, 0);
  EXPECT_EQ(none.maxLengthSeconds, 0.0f);
}

}  // namespace
