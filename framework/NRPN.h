// NRPN_c: assembles MIDI non-registered parameter numbers per channel.
// Controllers 99 and 98 give the number's high and low parts, controller 6
// (and optionally 38) the data; a completed message turns into one
// (number, value) pair for the shell's controller handling.
//
// Number bytes not used within 1000 ms are stale: data entry is ignored until a
// new 99 or 98 arrives (the other byte is kept). Once used they keep addressing
// the same number until new number bytes arrive, and an RPN select (101, 100)
// forgets them, so that its data entry is not mistaken for the old NRPN.
#pragma once

#include <cstdint>

#include "platform/os/OsLib.h"

class NRPN_c {
 public:
  static constexpr int32_t kChannels = 16;
  // How long number bytes wait for their data entry.
  static constexpr uint32_t kStaleMs = 1000;

  NRPN_c();
  virtual ~NRPN_c() = default;

  // True when the message completed an NRPN: controller then holds the number
  // (0..16383) and value the data (0..127 for controller 6, 0..16383 with the
  // fine part of controller 38). False leaves the message as an ordinary
  // controller.
  bool ProcessController(int32_t channel, int32_t& controller, int32_t& value);

 private:
  struct ChannelState {
    int32_t numberMsb = -1;
    int32_t numberLsb = -1;
    bool pending = false;  // number bytes arrived and wait for their first data
    uint32_t stampMs = 0;  // when the last number byte arrived
    int32_t dataMsb = 0;
  };

  void Forget(ChannelState& state);

  ChannelState channels_[kChannels];
  OsLib_c os_;
};
