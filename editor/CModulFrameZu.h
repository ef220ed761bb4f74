// CModulFrameZu: a named view container of the editor: the two full-size
// panels ("MainEditFrame", "MainBackFrame") and the numbered sub-frames that
// pages and panels are built from. It draws and takes the mouse exactly as a
// container does. Adding a view that already lies in a container (this one
// included) does nothing, so a frame-switch pass can never list a sub-frame
// twice.
#pragma once

#include "platform/gui/CViewContainer.h"

class CModulFrameZu : public CViewContainer {
 public:
  static constexpr int32_t kNameSize = 64;

  // A container over (x, y) to (x + width, y + height) in the frame, with the
  // bitmap as background.
  CModulFrameZu(CCoord x, CCoord y, CCoord width, CCoord height, CFrame* frame, CBitmap* background, const char* name);
  ~CModulFrameZu() override;

  bool addView(CView* view) override;
  // Whether the container is one of this frame's parents, each parent
  // listing the view below it as its child.
  bool IsInside(const CViewContainer* container) const;

  const char* GetName() const { return name_; }

 private:
  char name_[kNameSize] = {};
};
