#include "platform/os/Timer.h"

#include <atomic>

struct Timer_c::State {
  std::atomic<bool> running{false};
};

Timer_c::Timer_c() : state_(std::make_shared<State>()) {}
Timer_c::~Timer_c() = default;
bool Timer_c::Start(TimerCallback, int32_t, void*) { return false; }
void Timer_c::Stop() {}
void Timer_c::Fire(uint32_t, uintptr_t, uint32_t) {}
bool Timer_c::IsRunning() const { return false; }
int32_t Timer_c::PeriodMs() const { return kDefaultPeriodMs; }
void* Timer_c::UserData() const { return nullptr; }
TimerCallback Timer_c::Callback() const { return nullptr; }
uintptr_t Timer_c::TimerId() const { return 0; }
bool Timer_c::EnsureWorker() { return false; }
