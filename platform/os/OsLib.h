// The small system services every engine object reaches through an embedded
// OsLib_c: clock, random numbers, message boxes, sleeping and the settings
// values (the registry of the original platform). All operations are static;
// the object only exists so classes can embed it.
#pragma once

#include <cstdint>

class OsLib_c {
 public:
  virtual ~OsLib_c() = default;

  static uint32_t GetTimeMs();

  // The classic C runtime rule, with state kept per thread (starting at 1):
  // 0..32767.
  static int Random();
  static void SeedRandom(uint32_t seed);
  // Installs state as the thread's and answers the state it replaces.
  static uint32_t ExchangeRandomState(uint32_t state);
  // Random() / 32767: 0.0..1.0.
  static float RandomUnit();
  // count RandomUnit() values in a row (none for count <= 0): the same
  // draws, the thread's state looked up once rather than at each.
  static void RandomUnits(float* out, int32_t count);

  static int ErrorBox(const char* caption, const char* text);
  static bool AskYesNo(const char* text, const char* caption);

  static void SleepMs(int ms);

  // Reads a value (user first, then machine) into buffer. The buffer is
  // emptied first; a value that does not fit in size - 1 bytes fails.
  static bool ReadRegistryString(const char* name, char* buffer, int size);
  static bool WriteRegistryString(const char* name, const char* text);
  // Reads the value named prefix followed by suffix; a joined name of 320
  // characters or more fails.
  static bool ReadRegistryStringJoined(const char* prefix, const char* suffix, char* buffer, int size);

  // Byte blocks stored as upper-case hex text. The block from ReadRegistryHex
  // holds length + 2 bytes and is freed by the caller with free().
  static bool ReadRegistryHex(const char* name, uint8_t** data, int32_t* length);
  static bool WriteRegistryHex(const char* name, const uint8_t* bytes, int32_t length);

  // Longest value text ReadRegistryHex accepts, and so the longest block
  // WriteRegistryHex stores (half of it).
  static constexpr int kHexTextLimit = 16383;
  // Size of the buffer a joined value name is built in.
  static constexpr int kJoinedNameSize = 320;
};
