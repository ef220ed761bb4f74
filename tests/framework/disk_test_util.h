// Temp folders and redirected settings for the file, list and dialog tests:
// nothing here touches the user's home or real settings.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace disktest {

using TempDir = testsupport::TempDir;

// Points the settings store at files in a temp folder for one scope.
class ScopedSettings {
 public:
  ScopedSettings() : user_("DRAVO_SETTINGS_FILE"), machine_("DRAVO_SETTINGS_MACHINE_FILE") {
    ::setenv("DRAVO_SETTINGS_FILE", dir_.Path("settings").c_str(), 1);
    ::setenv("DRAVO_SETTINGS_MACHINE_FILE", dir_.Path("machine").c_str(), 1);
  }
  ~ScopedSettings() {
    user_.Restore();
    machine_.Restore();
  }
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

 private:
  struct SavedVar {
    explicit SavedVar(const char* name) : name(name) {
      if (const char* v = std::getenv(name)) value = v;
    }
    void Restore() const {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
    const char* name;
    std::optional<std::string> value;
  };

  TempDir dir_;
  SavedVar user_;
  SavedVar machine_;
};

}  // namespace disktest
