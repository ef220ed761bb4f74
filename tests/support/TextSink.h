// A message sink for tests: keeps the text of every error box, in order, and
// answers every question "no". Installed with platform::SetMessageSink.
#pragma once

#include <string>
#include <vector>

#include "platform/os/MessageSink.h"

namespace testsupport {

class TextSink : public platform::MessageSink {
 public:
  int ErrorBox(const char*, const char* text) override {
    texts.emplace_back(text != nullptr ? text : "");
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return false; }

  std::vector<std::string> texts;
};

}  // namespace testsupport
