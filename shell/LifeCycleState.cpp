// LifeCycleState: the rate rule (the flags and counters are in the header).
#include "shell/LifeCycleState.h"

void LifeCycleState::SetRate(float rate) {
  rate_.store(rate);
  // Written as "above", so that NaN fails it too.
  rateValid_.store(rate > kMinValidRate);
}
