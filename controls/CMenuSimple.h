// CMenuSimple: a popup menu with one entry per entry of a list parameter,
// read from the parameter's descriptor in the engine (entry texts of equal
// width, blank-padded, one after the other).
//
// Display of an entry: trailing blanks cut, the first '$' shown as a blank.
// Values: list index i stands for i / (max - min); a normalised value x
// selects trunc((max - min) x + 0.1).
#pragma once

#include <cstdint>

#include "controls/CMenuBase.h"

class EditorEngine_i;

class CMenuSimple : public CMenuBase {
 public:
  // Entry texts are read through a buffer of this size.
  static constexpr int32_t kTextBufferSize = 320;

  CMenuSimple(const CRect& size, CControlListener* listener, int32_t tag, EditorEngine_i* engine,
              const CColor& fontColour, bool drawFlag, CBitmap* background, CBitmap* backgroundWhenClick, int32_t style,
              bool build, int32_t menuOption, CHoriTxtAlign align);
  ~CMenuSimple() override;

  void draw(CDrawContext* context) override;
  float getValue() const override;

  virtual void SetNormalizedValue(float value);
  virtual void AddListEntry(COptionMenu* target, int32_t index, int32_t position, int32_t offset);
  virtual void AddEntryAt(COptionMenu* target, int32_t index, int32_t position);
  virtual void Rebuild();

  int32_t GetMin() const { return min_; }
  int32_t GetMax() const { return max_; }
  int32_t GetEntryWidth() const { return width_; }
  bool GetDrawFlag() const { return drawFlag_; }
  int32_t GetMenuOption() const { return menuOption_; }

 protected:
  // Whether the list texts can be read (engine, texts, width 1..319).
  bool HasUsableList() const;
  // The display text of entry i from character offset (false when out of range).
  bool EntryText(int32_t index, int32_t offset, char* text) const;
  int32_t Span() const { return max_ - min_; }

  EditorEngine_i* engine_;
  int32_t min_ = 0;
  int32_t max_ = 0;
  int32_t width_ = 0;
  const char* listTexts_ = nullptr;
  bool drawFlag_;
  int32_t menuOption_;
};
