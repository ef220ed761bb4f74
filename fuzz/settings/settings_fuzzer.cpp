// Damaged settings files must parse without crashing, and whatever parses
// must survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/os/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::SettingsEntries entries = platform::ParseSettings(data, size);
  const std::string text = platform::FormatSettings(entries);
  const platform::SettingsEntries again =
      platform::ParseSettings(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (again != entries) std::abort();
  // Names are unique without regard to ASCII case, and never empty.
  std::set<std::string> folded;
  for (const auto& entry : entries) {
    if (entry.first.empty()) std::abort();
    std::string name = entry.first;
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (!folded.insert(name).second) std::abort();
  }
  return 0;
}
