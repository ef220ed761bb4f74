/*
 * Drives kZoneCount sample zones from one parameter set. Each zone's fields lie in a block found
 * with ZoneParam, with global parameters before the blocks and Alt Mode after them. Handle decodes
 * an index into zone and field, and HandleZone copies parameters into that zone's WaveSample_c
 * under its lock, clamping frame positions to the zone's length and snapping them to zero
 * crossings. Loading first borrows arrays from another zone holding the same file, or else reads
 * and prepares the file as centred, normalised running sums. Alterne zones follow the ranges of
 * the zone before them, and filename changes send a summary to updateLink_.
 */
#include "waves/WaveRAM2.h"

#include <algorithm>
#include <string>

#include "waves/SampleLoadFailure.h"

namespace {
const char* const kZoneLoadFailed = "File Error - Load failed";
// "Alt Mode" entries, 7 characters each.
const char* const kAltModeEntries = "CyclingRandom Random+";
constexpr int32_t kAltModeWidth = 7;
// "Zone Hi" 128 shows "all" and is kept as 127.
constexpr int32_t kZoneHiAll = 128;
// Zone gain limits: a little below zero so -oo stays silent, +12 dB at most.
constexpr float kMinZoneGain = -0.0001f;
constexpr float kMaxZoneGain = 4.0f;
}  // namespace

WaveRAM2_c::WaveRAM2_c() {
  paraSet_ = new ParaSet_c(GetTypeId(), 1, kParameterCount);
  ownsSet_ = true;
  // The flags and zone identities below are set only when the parameter set is valid.
  if (!paraSet_->IsValid()) return;
  loopFromFile_ = true;
  loadFiles_ = true;
  for (int32_t z = 0; z < kZoneCount; ++z) {
    // lastPicked_ starts as the identity, one entry per zone.
    lastPicked_[z] = static_cast<uint8_t>(z);
    SampleInfo_c identity;
    // Each zone gets an id built from set 0, its own index and kStateOwn, and has this part as its
    // owner.
    identity.SetId(0, z, SampleInfo_c::kStateOwn);
    zones_[z].BindOwner(identity, this);
  }
}

WaveRAM2_c::~WaveRAM2_c() {
  // Every zone is emptied first, while the part can still take their notices.
  ClearZones(0);
  // The zones outlive this body; their last notices must not reach a part half gone.
  for (WaveSample_c& zone : zones_) zone.BindOwner(SampleInfo_c(), nullptr);
}

int32_t WaveRAM2_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("TM04");
}

void WaveRAM2_c::SetupParameters(ParaSet_c** shared, int32_t) {
  // One set whatever the row stores: the set the constructor made is kept.
  if (!AdoptParameterSet(shared, 1, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (p == nullptr) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 300, 0);
  p[kReserve00].DefineOffOn("Reserve00", 0);
  p[kDistortion].DefineNumeric("Distortion", "%", 0.0f, 0, 100, 2, 0, 0);
  p[kCompression].DefineNumeric("Compression", ":1", 0.0f, 100, 2000, 2, 100, 0);
  p[kBitCrushing].DefineNumeric("BitCrushing", "Bit", 0.0f, 10, 240, 1, 240, 0);
  p[kKeySync].DefineOffOn("Key Sync", 0);
  p[kReserve05].DefineOffOn("Reserve05", 0);
  p[kReserve06].DefineOffOn("Reserve06", 0);
  p[kReserve07].DefineOffOn("Reserve07", 0);
  for (int32_t z = 0; z < kZoneCount; ++z) {
    Parameter_c* q = p + ZoneParam(z, 0);
    q[kFilename].DefineText("Filename", true, false, "");
    q[kRoot].DefineNote("Root", 0, 127, 0, 60);
    q[kZoneLo].DefineNote("Zone Lo", 0, 127, 0, 0);
    q[kZoneHi].DefineNote("Zone Hi", 0, kZoneHiAll, 0, 127);
    q[kVeloLo].DefineNumeric("Velo Lo", "", 0.0f, 1, 127, 0, 1, 0);
    q[kVeloHi].DefineNumeric("Velo Hi", "", 0.0f, 1, 127, 0, 127, 0);
    q[kStartFrame].DefineNumeric("Start Frame", "Samples", 0.0f, 0, kMaxFrameValue, 0, 0, 0);
    q[kEndFrame].DefineNumeric("End Frame", "Samples", 0.0f, 0, kMaxFrameValue, 0, 0, 0);
    q[kVolume].DefineDecibel("Volume", -48, 6, 0, true);
    q[kPanorama].DefineNumeric("Panorama", "", 0.0f, -100, 100, 2, 0, 0);
    q[kReverse].DefineOffOn("Reverse", 0);
    q[kLoopStartFrame].DefineNumeric("Loop Start Frame", "Samples", 0.0f, 0, kMaxFrameValue, 0, 0, 0);
    q[kLoopEndFrame].DefineNumeric("Loop End Frame", "Samples", 0.0f, 0, kMaxFrameValue, 0, 0, 0);
    q[kLoopCounter].DefineNumeric("Loop Counter", "Samples", 0.0f, 1, 9999, 0, 9999, 0);
    q[kLoopMode].DefineNumeric("Loop Mode", "", 0.0f, 0, 3, 0, 0, 0);
    q[kCmdLoadFilename].DefineText("Cmd Load Filename", false, false, "");
    q[kLoopModRange].DefineNumeric("Loop Mod Range", "Samples", 0.0f, 1, kMaxFrameValue, 0, 10, 0);
    q[kSuppressAutoXCross].DefineOffOn("Suppress AutoXCross", 0);
    q[kAlterne].DefineOffOn("Alterne", 0);
    q[kDelay].DefineNumeric("Delay", "", 0.0f, 0, 999, 1, 0, 0);
  }
  // Alt Mode comes after every zone block and chooses from kCycling to kRandomPlus out of the
  // fixed-width entry text.
  p[kAltMode].DefineList("Alt Mode", "", kCycling, kRandomPlus, kAltModeWidth, kCycling, kAltModeEntries, nullptr);
  paraSet_->CopyFirstSetToAll();
}

void WaveRAM2_c::StoreZoneInt(int32_t zone, int32_t field, int32_t value) {
  if (paraSet_) paraSet_->SetInt(0, ZoneParam(zone, field), value);
}

void WaveRAM2_c::StoreZoneText(int32_t zone, int32_t field, const char* text) {
  // Nothing is stored without a parameter set, and a null text is stored as empty.
  if (paraSet_) paraSet_->SetText(0, ZoneParam(zone, field), text ? text : "");
}

// ---- loading -------------------------------------------------------------------

bool WaveRAM2_c::LoadZone(int32_t set, int32_t zone, const char* path) {
  // Rejects any set but 0, an undefined set, a zone outside 0..kZoneCount-1 and a null path.
  if (set != 0 || !paraSet_ || !paraSet_->IsDefined() || zone < 0 || zone >= kZoneCount || path == nullptr)
    return false;
  // The path becomes the zone's Filename whether or not the load succeeds.
  StoreZoneText(zone, kFilename, path);
  WaveSample_c& sample = zones_[zone];
  {
    // A lender hands its arrays on here, before any twin is looked for.
    LockGuard_c guard(sample.lock_);
    sample.Clear();
    // The name is set on the emptied zone before FindLoadedTwin looks at the other zones.
    sample.info_.SetName(path);
  }
  const int32_t twin = FindLoadedTwin(0, zone);
  if (twin >= 0) {
    // Lender before borrower, as every hand-over nests them.
    LockGuard_c lenderGuard(zones_[twin].lock_);
    LockGuard_c guard(sample.lock_);
    sample.BorrowFrom(&zones_[twin]);
    if (sample.HasData()) {
      // Borrowed arrays were already prepared by their lender, so they are not processed again;
      // only window, loop and reverse are applied.
      PrepareZone(set, zone, false);
      return true;
    }
  }
  // Reached with no twin, or with a twin that lent no data: the file is read and fully prepared.
  LockGuard_c guard(sample.lock_);
  if (!sample.LoadFile(path)) return false;
  PrepareZone(set, zone, true);
  return true;
}

void WaveRAM2_c::PrepareZone(int32_t set, int32_t zone, bool process) {
  if (set != 0 || !paraSet_ || zone < 0 || zone >= kZoneCount) return;
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  // Only raw data are processed; a zone already holding running sums only takes its parameters.
  if (process && !s.integrated_ && s.HasData()) {
    // Processing writes the arrays: never into arrays another zone plays.
    s.DetachShare();
    const int32_t frames = s.frameCount_;
    // Both channels are normalised with one gain, so their balance stays as in the file. The
    // second channel is integrated here and the first channel after the branch, in both cases.
    if (s.channelCount_ > 1 && s.data2_) {
      RemoveDcOffset(s.data1_, frames);
      RemoveDcOffset(s.data2_, frames);
      NormalizeStereo(s.data1_, s.data2_, frames);
      Integrate(s.data2_, frames);
    } else {
      RemoveDcOffset(s.data1_, frames);
      Normalize(s.data1_, frames);
    }
    Integrate(s.data1_, frames);
    s.integrated_ = true;
  }
  // The frame parameters' ranges are matched to this zone's length before their values are read
  // below.
  LowerFrameMaxima(zone);
  // File loop points replace the loop parameters only when both the part and the sample allow it;
  // HandleFilename turns the part's flag off while a whole program is applied.
  if (loopFromFile_ && s.loopFromFile_) {
    StoreZoneInt(zone, kLoopStartFrame, s.loopStart_);
    StoreZoneInt(zone, kLoopEndFrame, s.loopEnd_);
  }
  // Play and loop positions come from the parameters as stored, without the clamping done in
  // SetZoneStart and SetZoneLoop.
  s.playStart_ = ZoneInt(zone, kStartFrame);
  s.playEnd_ = ZoneInt(zone, kEndFrame);
  s.loopStart_ = ZoneInt(zone, kLoopStartFrame);
  s.loopEnd_ = ZoneInt(zone, kLoopEndFrame);
  SetZoneLoopModRange(zone, true);
  ApplyReverse(zone);
}

// The frame parameters' normalised values become fractions of the zone's length.
void WaveRAM2_c::LowerFrameMaxima(int32_t zone) {
  const int32_t frames = zones_[zone].frameCount_;
  if (frames <= 0) return;
  // The limit is the last frame, capped at kMaxFrameValue; a 48000-frame zone gives 47999 when
  // that lies below the cap.
  const int32_t max = frames - 1 < kMaxFrameValue ? frames - 1 : kMaxFrameValue;
  for (int32_t field : {kStartFrame, kEndFrame, kLoopStartFrame, kLoopEndFrame, kLoopModRange})
    paraSet_->SetMaxOverride(0, ZoneParam(zone, field), max);
}

// An empty zone has no length to limit the frame parameters: a program read
// into it next must keep its values.
// A parameter still on its definition has that maximum already: overriding
// it would only give it a private copy of the definition (all 64 zones of
// both stores are emptied at every open).
void WaveRAM2_c::RestoreFrameMaxima(int32_t zone) {
  if (!paraSet_) return;
  for (int32_t field : {kStartFrame, kEndFrame, kLoopStartFrame, kLoopEndFrame, kLoopModRange}) {
    Parameter_c* p = paraSet_->GetParameter(0, ZoneParam(zone, field));
    const ParamDescriptor* d = p != nullptr ? p->GetDescriptor() : nullptr;
    // A descriptor not copied from another and still at kMaxFrameValue is the shared definition,
    // so it is left alone.
    if (d != nullptr && d->copiedFrom == nullptr && d->max == kMaxFrameValue) continue;
    paraSet_->SetMaxOverride(0, ZoneParam(zone, field), kMaxFrameValue);
  }
}

void WaveRAM2_c::SetSampleRate(float rate) {
  // The base class takes the rate first, and zones are revisited only with a defined set.
  Part_c::SetSampleRate(rate);
  if (!paraSet_ || !paraSet_->IsDefined()) return;
  for (int32_t z = 0; z < kZoneCount; ++z) {
    // Only zones with data have a length to clamp against.
    if (!zones_[z].HasData()) continue;
    LowerFrameMaxima(z);
    // As if each had been edited: the loop end's handler lets the end follow
    // a start the loop start was pushed to.
    for (int32_t field : {kStartFrame, kLoopStartFrame, kLoopEndFrame, kLoopModRange}) HandleZone(z, field, false);
  }
}

// ---- parameter changes ---------------------------------------------------------

void WaveRAM2_c::ParameterChanged(int32_t set, int32_t index) {
  // The handler runs only for set 0, a defined set and an index from -1 to the last parameter;
  // Part_c is told of every change.
  if (set == 0 && paraSet_ && paraSet_->IsDefined() && index >= -1 && index < kParameterCount) Handle(index);
  Part_c::ParameterChanged(set, index);
}

void WaveRAM2_c::Handle(int32_t index) {
  if (index == -1) {
    // Index -1 runs every zone with all set, which loads files and skips the single-field
    // clamping.
    for (int32_t z = 0; z < kZoneCount; ++z) HandleZone(z, -1, true);
    return;
  }
  // Global parameters before the first zone block, and Alt Mode after the last, have no zone step
  // here.
  if (index < kFirstZoneParam || index >= kAltMode) return;
  // For example, index kFirstZoneParam + 2 * kZoneParams + kRoot decodes to zone 2 and field
  // kRoot.
  const int32_t zone = (index - kFirstZoneParam) / kZoneParams;
  const int32_t field = (index - kFirstZoneParam) % kZoneParams;
  HandleZone(zone, field, false);
  // For the load command, the text is copied into Filename and that field's step loads the file;
  // an empty command text changes nothing.
  if (field == kCmdLoadFilename) {
    std::string path;
    GetTextString(0, index, path);
    if (!path.empty()) {
      StoreZoneText(zone, kFilename, path.c_str());
      HandleZone(zone, kFilename, false);
    }
  }
}

void WaveRAM2_c::HandleZone(int32_t zone, int32_t field, bool all) {
  WaveSample_c& s = zones_[zone];
  if (all || field == kFilename) HandleFilename(zone, all);

  // With Key Sync on, a key range edit in one zone is written to every zone.
  const bool keySync = GetBool(0, kKeySync);
  if (all || field == kZoneLo) {
    const int32_t lo = ZoneInt(zone, kZoneLo);
    if (keySync) {
      for (int32_t z = 0; z < kZoneCount; ++z) {
        StoreZoneInt(z, kZoneLo, lo);
        LockGuard_c guard(zones_[z].lock_);
        zones_[z].keyLow_ = lo;
      }
    }
    LockGuard_c guard(s.lock_);
    s.keyLow_ = lo;
  }
  if (all || field == kZoneHi) {
    const int32_t hi = ZoneInt(zone, kZoneHi);
    // Zone Hi 128, which shows all, is stored back as 127, while the samples get the value as
    // read, 128.
    const int32_t stored = hi >= kZoneHiAll ? kZoneHiAll - 1 : hi;
    // With Key Sync the loop covers every zone, otherwise only this one.
    for (int32_t z = keySync ? 0 : zone; z < (keySync ? kZoneCount : zone + 1); ++z) {
      StoreZoneInt(z, kZoneHi, stored);
      LockGuard_c guard(zones_[z].lock_);
      zones_[z].keyHigh_ = hi;
    }
  }
  if (all || field == kVeloLo || field == kVeloHi) {
    LockGuard_c guard(s.lock_);
    s.velocityLow_ = ZoneInt(zone, kVeloLo);
    s.velocityHigh_ = ZoneInt(zone, kVeloHi);
  }
  // Alterne following is checked on every call, whatever the field.
  SyncAlternateRanges(zone, field, all);
  if (all || field == kVolume) {
    float gain = GetGain(0, ZoneParam(zone, kVolume));
    // The gain is held between kMinZoneGain and kMaxZoneGain before it reaches the sample.
    gain = std::clamp(gain, kMinZoneGain, kMaxZoneGain);
    LockGuard_c guard(s.lock_);
    s.gain_ = gain;
  }
  // Start and end are clamped only for single edits; under all, PrepareZone has already taken them
  // when a file was loaded.
  if (!all && field == kStartFrame) SetZoneStart(zone, true);
  if (!all && field == kEndFrame) SetZoneEnd(zone);
  if (all || field == kLoopStartFrame || field == kLoopEndFrame)
    SetZoneLoop(zone, !all, all || field == kLoopStartFrame);
  if (all || field == kLoopModRange) SetZoneLoopModRange(zone, !all);
  if (all || field == kReverse) ApplyReverse(zone);
}

void WaveRAM2_c::HandleFilename(int32_t zone, bool all) {
  std::string path;
  GetTextString(0, ZoneParam(zone, kFilename), path);
  {
    // The zone is emptied before the checks below, so with loading off the change only drops the
    // old sample.
    LockGuard_c guard(zones_[zone].lock_);
    zones_[zone].Clear();
  }
  RestoreFrameMaxima(zone);
  // This early return sends no summary.
  if (!loadFiles_ || path.empty()) return;
  // A whole program brings its own loop points.
  const bool loopFromFile = loopFromFile_;
  if (all) loopFromFile_ = false;
  const bool ok = LoadZone(0, zone, path.c_str());
  // The flag is restored whether or not the load succeeded.
  loopFromFile_ = loopFromFile;
  if (!ok) {
    // The zone is empty and its row shows no name; the box names the file.
    StoreZoneText(zone, kFilename, "");
    OsLib_c::ErrorBox(kZoneLoadFailed, samplefile::LoadFailureText(path, zones_[zone].LoadResult()).c_str());
  }
  // Sent after every load attempt, successful or not.
  SendSummary();
}

void WaveRAM2_c::SendSummary() {
  // Without an update link nothing is sent; the summary covers set 0 and goes out with index -1.
  if (!updateLink_) return;
  InstrumentSamplesInfo_c info;
  info.partIndex = 0;
  info.maxChannels = MaxChannels(0);
  info.maxBitsPerSample = MaxBits(0);
  info.maxSampleRate = MaxSampleRate(0);
  info.maxLengthSeconds = MaxSeconds(0);
  updateLink_->HandleUpdateData(&info, -1);
}

// ---- frame window and loop -----------------------------------------------------

void WaveRAM2_c::SetZoneStart(int32_t zone, bool clamp) {
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  int32_t start = ZoneInt(zone, kStartFrame);
  // Without clamping, or with an empty zone, the stored value is used as it stands.
  if (clamp && s.HasData()) {
    const int32_t last = s.frameCount_ - 1;
    // Clamped into 0..last and then, unless Suppress AutoXCross is on, moved to a zero crossing;
    // frame 0 is never moved.
    start = start < 0 ? 0 : (start > last ? last : start);
    if (start > 0 && !GetBool(0, ZoneParam(zone, kSuppressAutoXCross))) s.SnapToZeroCrossing(true, false, start);
    StoreZoneInt(zone, kStartFrame, start);
    // A loop start left before the new start is pushed up to it, and the loop is clamped again
    // with startChanged set.
    if (ZoneInt(zone, kLoopStartFrame) < start) {
      StoreZoneInt(zone, kLoopStartFrame, start);
      SetZoneLoop(zone, true, true);
    }
  }
  s.playStart_ = start;
}

void WaveRAM2_c::SetZoneEnd(int32_t zone) {
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  int32_t end = ZoneInt(zone, kEndFrame);
  if (s.HasData()) {
    const int32_t last = s.frameCount_ - 1;
    // The end is always clamped when the zone has data; for example, 1000 frames and an end of
    // 5000 give 999.
    end = end < 0 ? 0 : (end > last ? last : end);
    if (end > 0 && !GetBool(0, ZoneParam(zone, kSuppressAutoXCross))) s.SnapToZeroCrossing(true, false, end);
    StoreZoneInt(zone, kEndFrame, end);
  }
  s.playEnd_ = end;
}

void WaveRAM2_c::SetZoneLoop(int32_t zone, bool clamp, bool startChanged) {
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  int32_t ls = ZoneInt(zone, kLoopStartFrame);
  int32_t le = ZoneInt(zone, kLoopEndFrame);
  if (clamp) {
    const int32_t last = s.frameCount_ - 1;
    // For an empty zone last is -1, so the loop end becomes 0.
    le = le < 0 ? 0 : (le > last ? (last < 0 ? 0 : last) : le);
    ls = ls < 0 ? 0 : (ls > le ? le : ls);
    if (!GetBool(0, ZoneParam(zone, kSuppressAutoXCross))) {
      s.SnapToZeroCrossing(true, false, ls);
      s.SnapToZeroCrossing(true, false, le);
    }
    const int32_t start = ZoneInt(zone, kStartFrame);
    // After snapping, the loop start is kept at or after Start Frame.
    if (ls < start) ls = start;
    // Crossed points, traced: with Start Frame 500, loop start 100 and loop end 300, the start is
    // first raised to 500; with startChanged it then drops to 300, otherwise the end rises to 500.
    if (startChanged && le < ls)
      ls = le;
    else if (le < ls)
      le = ls;
    StoreZoneInt(zone, kLoopStartFrame, ls);
    StoreZoneInt(zone, kLoopEndFrame, le);
  }
  s.loopStart_ = ls;
  s.loopEnd_ = le;
}

void WaveRAM2_c::SetZoneLoopModRange(int32_t zone, bool clamp) {
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  int32_t range = ZoneInt(zone, kLoopModRange);
  if (clamp) {
    // For an empty zone last is 0, so 0 is stored and the read-back gives the parameter's minimum
    // of 1 instead.
    const int32_t last = s.frameCount_ - 1 < 0 ? 0 : s.frameCount_ - 1;
    range = range < 0 ? 0 : (range > last ? last : range);
    StoreZoneInt(zone, kLoopModRange, range);
    range = ZoneInt(zone, kLoopModRange);  // the parameter's own minimum holds
  }
  s.loopModRange_ = range;
}

void WaveRAM2_c::ApplyReverse(int32_t zone) {
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  const bool reversed = GetBool(0, ZoneParam(zone, kReverse));
  // The savers undo a reversal by the integrated flag; so must the zone, or
  // a saved zone would not sound as it played.
  if (s.integrated_)
    s.ReverseIntegrated(reversed);
  else
    s.Reverse(reversed);
}

// ---- Alterne groups ------------------------------------------------------------

void WaveRAM2_c::CopyRanges(int32_t from, int32_t to) {
  // Copies the four range parameters, then pushes them into the target zone's sample.
  for (int32_t field : {kZoneLo, kZoneHi, kVeloLo, kVeloHi}) StoreZoneInt(to, field, ZoneInt(from, field));
  ApplyRangeFields(to);
}

void WaveRAM2_c::CopyRangesFromPrevious(int32_t zone) {
  // Zone 0 has no previous zone and is left as it is.
  if (zone > 0) CopyRanges(zone - 1, zone);
}

void WaveRAM2_c::ApplyRangeFields(int32_t zone) {
  WaveSample_c& s = zones_[zone];
  LockGuard_c guard(s.lock_);
  s.keyLow_ = ZoneInt(zone, kZoneLo);
  s.keyHigh_ = ZoneInt(zone, kZoneHi);
  s.velocityLow_ = ZoneInt(zone, kVeloLo);
  s.velocityHigh_ = ZoneInt(zone, kVeloHi);
}

void WaveRAM2_c::SyncAlternateRanges(int32_t zone, int32_t field, bool all) {
  const bool alterne = GetBool(0, ZoneParam(zone, kAlterne));
  // Switching Alterne on, or a full pass with it on, makes the zone take the previous zone's
  // ranges; zone 0 has the switch turned off instead.
  if ((all || field == kAlterne) && alterne) {
    // Zone 0 has nothing before it to follow.
    if (zone == 0)
      StoreZoneInt(0, kAlterne, 0);
    else
      CopyRangesFromPrevious(zone);
  }
  if (all || (field >= kZoneLo && field <= kVeloHi)) {
    if (zone > 0 && GetBool(0, ZoneParam(zone, kAlterne))) {
      CopyRangesFromPrevious(zone);  // a follower's own range edits do not stick
    } else {
      // A zone that is not a follower hands its ranges down the run of followers right after it.
      // For example, with zones 3 and 4 following and zone 5 not, an edit in zone 2 reaches zones
      // 3 and 4 and stops at 5.
      for (int32_t next = zone + 1; next < kZoneCount && GetBool(0, ZoneParam(next, kAlterne)); ++next)
        CopyRanges(zone, next);
    }
  }
}
