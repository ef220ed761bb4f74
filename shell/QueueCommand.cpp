/*
 * Error-box texts are copied with malloc so that the queues' release hook can free them with free
 * when a record is dropped.
 */
#include "shell/QueueCommand.h"

#include <cstdlib>
#include <cstring>

void ReleaseQueueRecord(const HoldData_c& record) {
  if (record.code == IdleQueueCommand::kErrorBox) std::free(record.p1);
}

char* CopyQueueText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}
