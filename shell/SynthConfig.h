// What a product tells the shell about itself. The Synth keeps the numbers for
// its whole life and the texts by pointer (they are the product's constants),
// except the internal name, which it copies.
#pragma once

#include <cstdint>

struct SynthConfig {
  int32_t programSlots = 1;        // stored program slots
  int32_t effectProgramSlots = 0;  // stored effect-program slots
  int32_t hostPrograms = 128;      // program count reported to the host
  int32_t parameterTotal = 0;      // entries of the parameter map
  int32_t hostParameters = 0;      // map entries the host sees
  int32_t stride = 1024;           // host index = instrument x stride + map index
  int32_t instruments = 1;         // below kMaxInstruments
  int32_t voices = 32;
  int32_t effectParts = 0;
  int32_t stereoPairs = 1;  // initial output layout
  int32_t monoOutputs = 0;
  const char* productName = "";      // product string, effect name, pin-name prefix
  const char* acceptedFormats = "";  // comma-separated four-character preset codes
  const char* versionText = "";      // shown to the user; source of the vendor version
  const char* internalName = "";     // prefix of settings value names
  bool hostAutomation = true;        // false: the host sees no parameters

  static constexpr int32_t kMaxInstruments = 440;
  static constexpr int32_t kMaxInternalName = 319;
};
