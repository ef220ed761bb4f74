// Shared pieces of the product tests: the settings store pointed at a
// temporary folder, and a scripted host for the product object in process.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/vst/VstInterface.h"

namespace product_test {

struct ScriptedHost {
  std::string product = "vsthost";
  std::atomic<int> connectedOutputs{64};
};

void InstallHost(ScriptedHost* host);
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

class ProductFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string root_;
  ScriptedHost host_;
};

}  // namespace product_test
