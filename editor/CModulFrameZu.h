// CModulFrameZu: a named view container of the editor: the two full-size
// panels ("MainEditFrame", "MainBackFrame") and the numbered sub-frames that
// pages and panels are built from. It draws and takes the mouse exactly as a
// container does.
#pragma once

#include "platform/gui/CViewContainer.h"

class CModulFrameZu : public CViewContainer {
 public:
  static constexpr int32_t kNameSize = 64;

  // A container over (x, y) to (x + width, y + height) in the frame, with the
  // bitmap as background.
  CModulFrameZu(CCoord x, CCoord y, CCoord width, CCoord height, CFrame* frame, CBitmap* background, const char* name);
  ~CModulFrameZu() override;

  const char* GetName() const { return name_; }

 private:
  char name_[kNameSize] = {};
};
