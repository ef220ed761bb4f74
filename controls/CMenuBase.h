// The editor's popup menus for list parameters (COptionMenu underneath).
//
// CMenuBase notes whether the last press came with the right button (the
// editor then applies the change to the parameter's whole group) and is
// transparent when it has no background bitmap. CSubMenuZu is one group of a
// CMenuWithSub; it answers the value of its chosen entry in the parent's list.
#pragma once

#include <cstdint>

#include "platform/gui/COptionMenu.h"

class CControlListenerZu;

class CMenuBase : public COptionMenu {
 public:
  CMenuBase(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
            CBitmap* backgroundWhenClick, int32_t style);
  ~CMenuBase() override;

  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

  bool IsRightButton() const { return rightButton_; }
  int32_t GetFirstListIndex() const { return firstListIndex_; }

 protected:
  int32_t firstListIndex_ = 0;
  bool rightButton_ = false;
};

class CSubMenuZu : public CMenuBase {
 public:
  static constexpr int32_t kNameSize = 96;

  CSubMenuZu(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
             CBitmap* backgroundWhenClick, const CColor& fontColour, int32_t style, int32_t firstListIndex,
             int32_t listSpan);
  ~CSubMenuZu() override;

  // (current index + first list index) / list span; 0 for a span below 1.
  float getValue() const override;
  // Copies length characters of the text (blanks kept, at most kNameSize - 1).
  const char* SetName(const char* text, int32_t length);
  const char* GetName() const { return name_; }
  int32_t GetListSpan() const { return listSpan_; }

 private:
  int32_t listSpan_;
  char name_[kNameSize] = {};
};
