// A zeroed text buffer of the engine's path size, for passing a file name or
// path around without allocating.
#pragma once

class NormString_c {
 public:
  static constexpr int kSize = 320;

  NormString_c() = default;
  virtual ~NormString_c() = default;

  char* Text() { return text; }
  const char* Text() const { return text; }

  char text[kSize] = {};
};
