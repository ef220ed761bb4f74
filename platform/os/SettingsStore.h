// The settings store that stands in for the registry key "Software\Quarnel".
// Values live in a per-user file with a read-only machine-wide fallback:
//   user:    $XDG_CONFIG_HOME/Quarnel/settings (default ~/.config/Quarnel/settings)
//   machine: /etc/xdg/Quarnel/settings
// DRAVO_SETTINGS_FILE and DRAVO_SETTINGS_MACHINE_FILE override the two paths
// (tests point them at temporary files).
// Writes go to the user file only; each is a read-modify-write under a
// process lock and an flock on "<file>.lock", finished by an atomic rename,
// so concurrent writers in several threads or processes lose no value. A
// write replaces one line and keeps every other line as it was. Only regular
// files are read, and opening one never waits; a read-only settings file is
// left as it is, with one message through the message sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One name/value pair of a settings file, in file order.
using SettingsEntry = std::pair<std::string, std::string>;
using SettingsEntries = std::vector<SettingsEntry>;

// Parses the bytes of a settings file (outside input: never fails, damaged
// lines are skipped; a name seen twice keeps its last value, at the place of
// its first appearance).
SettingsEntries ParseSettings(const uint8_t* data, size_t size);

// The text of a settings file holding the entries.
std::string FormatSettings(const SettingsEntries& entries);

// The bytes of a settings file after storing one value: the value's first
// line is replaced (later lines of the same name dropped), or a line is
// appended; every other line is kept byte for byte, understood or not.
std::string RewriteSettings(const uint8_t* data, size_t size, const std::string& name, const std::string& value);

// True when the two value names are equal without regard to ASCII case.
bool SettingsNamesEqual(const std::string& a, const std::string& b);

class SettingsStore {
 public:
  // The user's value, else the machine's. False (out emptied) when neither has it.
  static bool Read(const char* name, std::string& out);
  static bool ReadUser(const char* name, std::string& out);
  static bool ReadMachine(const char* name, std::string& out);

  // Stores the value in the user file, creating its folder when missing.
  // Null or empty names and null texts are refused; so is a write to a
  // read-only file or to anything but a regular file (told once per file).
  static bool Write(const char* name, const char* text);

  // The paths in use now (empty when no home folder can be found).
  static std::string UserPath();
  static std::string MachinePath();
};

}  // namespace platform
