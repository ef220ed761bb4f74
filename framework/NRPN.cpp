/*
 * Turns each of 16 channels' controller stream into NRPN messages. Controllers 99 and 98 store the
 * number bytes with a timestamp, 101 and 100 clear them, and a data entry on 6 or 38 is rewritten
 * in place into a (number, value) pair. All state lives per channel in channels_, and the clock is
 * read once per message.
 */
#include "framework/NRPN.h"

#include <algorithm>

namespace {

constexpr int32_t kNumberMsb = 99;
constexpr int32_t kNumberLsb = 98;
constexpr int32_t kRpnMsb = 101;
constexpr int32_t kRpnLsb = 100;
constexpr int32_t kDataEntry = 6;
constexpr int32_t kDataEntryFine = 38;
constexpr int32_t kMaxNumber = 16383;

}  // namespace

NRPN_c::NRPN_c() = default;

void NRPN_c::Forget(ChannelState& state) {
  state.numberMsb = -1;
  state.numberLsb = -1;
  state.pending = false;
}

// A channel outside 0..15 passes through untouched; controller and value are changed only on the
// paths that return true.
bool NRPN_c::ProcessController(int32_t channel, int32_t& controller, int32_t& value) {
  if (channel < 0 || channel >= kChannels) return false;
  ChannelState& state = channels_[channel];
  const uint32_t now = os_.GetTimeMs();

  switch (controller) {
    case kNumberMsb:
      state.numberMsb = std::clamp(value, 0, 127);
      state.pending = true;
      state.stampMs = now;
      return false;
    case kNumberLsb:
      state.numberLsb = std::clamp(value, 0, 127);
      state.pending = true;
      state.stampMs = now;
      return false;
    case kRpnMsb:
    case kRpnLsb:
      Forget(state);
      return false;
    default:
      break;
  }

  // A difference of stamps, so the clock's wrap changes nothing. Stale bytes
  // are ignored, not forgotten: a later 99 or 98 renews them both.
  if (state.pending && now - state.stampMs >= kStaleMs) return false;
  if (controller != kDataEntry && controller != kDataEntryFine) return false;
  if (state.numberMsb < 0 || state.numberLsb < 0) return false;

  // The two 7-bit bytes join high part first: 99 = 3 and 98 = 10 give number 3 * 128 + 10 = 394.
  const int32_t number = std::clamp(state.numberLsb + state.numberMsb * 128, 0, kMaxNumber);
  if (controller == kDataEntry) {
    state.dataMsb = std::clamp(value, 0, 127);
    value = state.dataMsb;
  } else {
    // Controller 38 combines with the last coarse byte kept for the channel: dataMsb 64 and fine 5
    // give 64 * 128 + 5 = 8197; before any controller 6 the coarse part is 0.
    const int64_t fine = static_cast<int64_t>(value) + static_cast<int64_t>(state.dataMsb) * 128;
    value = static_cast<int32_t>(std::clamp<int64_t>(fine, 0, kMaxNumber));
  }
  controller = number;
  // Clearing pending turns off the stale test, so later data entries keep reaching this number
  // with no time limit.
  state.pending = false;
  return true;
}
