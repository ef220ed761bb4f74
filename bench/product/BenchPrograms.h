#pragma once
// What the programs that play the plug-in share: the factory bank's programs
// as the build made them (FACTORY_BANK_DIR names the bank's folder) and a
// settings folder of their own.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shell/PresetFile.h"

namespace bench {

// A program to play: its file's name and its chunk.
struct Program {
  std::string name;
  std::string chunk;
};

// The programs in their order; none when the bank was not made. A program
// names its samples beside it ("./Choir Aah.Q9X") and a chunk carries no
// folder: they resolve against the current folder, which the bank's programs
// share, so the bank's folder becomes the current one. Elsewhere they would
// play without them.
inline std::vector<Program> FactoryPrograms() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(FACTORY_BANK_DIR, ignored)) {
    if (entry.path().extension() == ".fxp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (!files.empty()) fs::current_path(files.front().parent_path(), ignored);
  std::vector<Program> programs;
  const auto any = [](void*, int32_t) { return true; };
  for (const fs::path& file : files) {
    std::vector<uint8_t> chunk;
    if (presetfile::Read(file.c_str(), any, nullptr, chunk) != presetfile::Result::kOk) continue;
    programs.push_back({file.stem().string(), std::string(chunk.begin(), chunk.end())});
  }
  return programs;
}

// Instances keep their settings in a folder of the program's own, named
// after `prefix` and the process, removed at exit: a user's settings change
// nothing, and nothing is left behind. Returns the folder.
inline std::filesystem::path UseOwnSettings(const char* prefix) {
  namespace fs = std::filesystem;
  static fs::path folder;
  folder = fs::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()));
  fs::create_directories(folder);
  setenv("DRAVO_SETTINGS_FILE", (folder / "user").c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", (folder / "machine").c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  return folder;
}

}  // namespace bench
