// The factory banks and their sounds: each a name that says what it is, a
// line on what it shows of the instrument, and the settings that make it.
#pragma once

#include <vector>

#include "tools/bankmaker/SoundProgram.h"

namespace bankmaker {

struct Sound {
  const char* name;
  const char* shows;
  void (*make)(SoundProgram&);
};

struct Bank {
  const char* name;
  std::vector<Sound> sounds;
};

const std::vector<Bank>& Banks();

}  // namespace bankmaker
