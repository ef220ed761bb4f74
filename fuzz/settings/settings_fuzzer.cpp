// Damaged settings files must parse without crashing, and whatever parses
// must survive being written and read again unchanged. Storing one value in
// such a file changes that value and no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/os/SettingsStore.h"

namespace {

platform::SettingsEntries Parse(const std::string& text) {
  return platform::ParseSettings(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::SettingsEntries entries = platform::ParseSettings(data, size);
  const std::string text = platform::FormatSettings(entries);
  if (Parse(text) != entries) std::abort();
  // Names are unique without regard to ASCII case, and never empty.
  std::set<std::string> folded;
  for (const auto& entry : entries) {
    if (entry.first.empty()) std::abort();
    std::string name = entry.first;
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (!folded.insert(name).second) std::abort();
  }

  // One name from the file (its first) and one it lacks, each given a value
  // with the bytes that need escaping.
  const std::string value = "new\n=\\\x01value";
  for (const std::string& name :
       {entries.empty() ? std::string("Fresh") : entries.front().first, std::string("#Name=Not\nIn\\File")}) {
    platform::SettingsEntries expected = entries;
    bool replaced = false;
    for (auto& entry : expected) {
      if (platform::SettingsNamesEqual(entry.first, name)) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) expected.emplace_back(name, value);
    if (Parse(platform::RewriteSettings(data, size, name, value)) != expected) std::abort();
  }
  return 0;
}
