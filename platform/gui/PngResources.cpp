/*
 * Keeps a fixed registry of up to kMaxTables resource tables, each held by pointer with its entry
 * count, under one mutex. Register appends a table, Unregister removes the first table with that
 * pointer and shifts the later ones down to keep their order, and Find scans the tables newest
 * first.
 */
#include "platform/gui/PngResources.h"

#include <mutex>

namespace gui {

namespace {

struct Table {
  const PngResource* entries;
  int32_t count;
};

// A library registers one table, tests a few more.
constexpr int32_t kMaxTables = 16;

// A function-local static is built on first use, so it also exists for calls made from static
// initialisers.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
Table gTables[kMaxTables] = {};
int32_t gTableCount = 0;

}  // namespace

bool RegisterPngResources(const PngResource* table, int32_t count) {
  if (table == nullptr || count <= 0) return false;
  std::lock_guard<std::mutex> guard(RegistryLock());
  if (gTableCount >= kMaxTables) return false;
  gTables[gTableCount++] = Table{table, count};
  return true;
}

void UnregisterPngResources(const PngResource* table) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (int32_t i = 0; i < gTableCount; ++i) {
    if (gTables[i].entries == table) {
      for (int32_t j = i + 1; j < gTableCount; ++j) gTables[j - 1] = gTables[j];
      gTables[--gTableCount] = Table{};
      return;
    }
  }
}

const PngResource* FindPngResource(int32_t id) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  // Scanning from the newest table makes a later registration's id win over the same id in an
  // earlier table.
  for (int32_t t = gTableCount - 1; t >= 0; --t) {
    for (int32_t i = 0; i < gTables[t].count; ++i) {
      if (gTables[t].entries[i].id == id) return &gTables[t].entries[i];
    }
  }
  return nullptr;
}

}  // namespace gui
