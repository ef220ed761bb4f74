// `vsthost check`: a validation battery run against a plug-in library the way
// the strictest hosts and validators drive one. Each step returns the reason
// of its first failure; the battery stops there.
//
// RunCheckIsolated runs the battery in a child process so that a plug-in that
// crashes or hangs still yields one "FAIL: <reason>" line naming the step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsthost {

struct CheckOptions {
  bool quick = false;  // fewer rates, block sizes and shorter renders
  uint32_t seed = 1;   // random notes and parameter values
  int timeoutSeconds = 600;
};

struct CheckResult {
  bool passed = false;
  std::string failure;  // "<step>: <reason>" when not passed
  std::string summary;
  std::vector<std::string> warnings;
};

// In this process; onStep hears each step's name before it starts.
CheckResult RunCheck(const std::string& path, const CheckOptions& options,
                     const std::function<void(const std::string&)>& onStep = {});

// In a child process.
CheckResult RunCheckIsolated(const std::string& path, const CheckOptions& options);

}  // namespace vsthost
