/*
 * Keeps the process-wide message sink in an atomic pointer that starts at a stderr sink and falls
 * back to it whenever null is installed, so CurrentMessageSink never returns null.
 */
#include "platform/os/MessageSink.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// Without a display there is nobody to answer: report and say "no".
class StderrSink final : public MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return 1;
  }
  bool AskYesNo(const char* text, const char* caption) override {
    std::fprintf(stderr, "%s: %s (answered no)\n", caption ? caption : "", text ? text : "");
    return false;
  }
};

StderrSink gDefaultSink;
std::atomic<MessageSink*> gSink{&gDefaultSink};

}  // namespace

MessageSink::~MessageSink() = default;

MessageSink* SetMessageSink(MessageSink* sink) {
  // Null maps to the stderr sink, so the previous pointer returned is never null either.
  return gSink.exchange(sink ? sink : &gDefaultSink, std::memory_order_acq_rel);
}

MessageSink* CurrentMessageSink() {
  return gSink.load(std::memory_order_acquire);
}

}  // namespace platform
