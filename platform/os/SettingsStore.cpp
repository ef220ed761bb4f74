#include "platform/os/SettingsStore.h"

namespace platform {

SettingsEntries ParseSettings(const uint8_t*, size_t) { return {}; }
std::string FormatSettings(const SettingsEntries&) { return {}; }
bool SettingsNamesEqual(const std::string& a, const std::string& b) { return a == b; }
bool SettingsStore::Read(const char*, std::string& out) { out.clear(); return false; }
bool SettingsStore::ReadUser(const char*, std::string& out) { out.clear(); return false; }
bool SettingsStore::ReadMachine(const char*, std::string& out) { out.clear(); return false; }
bool SettingsStore::Write(const char*, const char*) { return false; }
std::string SettingsStore::UserPath() { return {}; }
std::string SettingsStore::MachinePath() { return {}; }

}  // namespace platform
