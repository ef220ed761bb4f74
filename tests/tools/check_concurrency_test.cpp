// The check battery in process, under the thread sanitizer: its second
// thread changes parameters (and the plug-in reports automation back to the
// host from there) while the audio thread renders and asks for the time.
#include "tools/vsthost/Checker.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(CheckBatteryThreads, AutomationFromTheEditorThreadWhileAudioRuns) {
  ::setenv("BADPLUG_FAULT", "automate", 1);
  vsthost::CheckOptions options;
  options.quick = true;
  const vsthost::CheckResult result = vsthost::RunCheck(BADPLUG_PATH, options);
  ::unsetenv("BADPLUG_FAULT");
  EXPECT_TRUE(result.passed) << result.failure;
}

TEST(CheckBatteryThreads, TestPlugUnderTheFullBattery) {
#ifndef TESTPLUG_PATH
  GTEST_SKIP() << "testplug is not built in this tree";
#else
  vsthost::CheckOptions options;
  options.quick = true;
  const vsthost::CheckResult result = vsthost::RunCheck(TESTPLUG_PATH, options);
  EXPECT_TRUE(result.passed) << result.failure;
#endif
}
