// Writes <count> values named <prefix><i> = "value <i>" through the settings
// store; exits 0 when every write reported success.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/SettingsStore.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int count = std::atoi(argv[2]);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(argv[1]) + std::to_string(i);
    const std::string value = "value " + std::to_string(i);
    if (!platform::SettingsStore::Write(name.c_str(), value.c_str())) ++failures;
  }
  if (failures) std::fprintf(stderr, "%d writes failed\n", failures);
  return failures ? 1 : 0;
}
