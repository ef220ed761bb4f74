// CleanPath: a text made fit for use as a path or file name. Characters no
// file name should hold are dropped, '\' becomes '/', and a colon survives only
// as a drive prefix. A text whose cleaned form would not fit the 320-byte
// buffer is refused (left empty) rather than cut into another path.
#pragma once

#include "framework/PathOps.h"

struct CleanPath {
  explicit CleanPath(const char* source);

  // Cleans source into text.
  void CleanText(const char* source);
  // "/..." or a stored Windows "C:\...".
  void UpdateAbsoluteFlag();

  const char* GetText() const { return text; }
  bool IsAbsolute() const { return absolute; }

  char text[kPathSize] = {};
  bool absolute = false;
};
