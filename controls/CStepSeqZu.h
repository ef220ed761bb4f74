// CStepSeqZu: the step grid of the arpeggiator's pattern. The pattern is one
// text parameter of 258 bytes (current step + 1, length + 1, then note + 1
// and velocity + 1 of each of 128 steps), which the grid shows as columns of
// rows of steps (step = column x rows + row), each with a marker and its
// note and/or velocity; steps past the pattern length are dimmed and the
// running step's marker lit. A press, drag or wheel edits one field of one
// step and sends the whole pattern back as text, always built on the
// pattern as the engine last sent it, so the engine's own changes (the
// running step) survive the edit.
#pragma once

#include "controls/CControlZu.h"

class CBitmap;

class CStepSeqZu : public CControlZu {
 public:
  static constexpr int32_t kPatternLength = 258;
  static constexpr int32_t kSteps = 128;
  static constexpr int32_t kDefaultNote = 60;
  static constexpr int32_t kDefaultVelocity = 100;
  static constexpr int32_t kTie = 128;

  CStepSeqZu(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* fieldBackground, CBitmap* marker,
             const CColor& textColour, int32_t columns, int32_t rows, CCoord columnGap, bool noteField,
             bool velocityField, bool markers, bool enabled);
  ~CStepSeqZu() override;

  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  void SetDisplayText(const char* text) override;
  void SetColour(const CColor& colour) override { textColour_ = colour; }

  // The pattern as the engine last sent it ("" before the first).
  const char* GetPattern() const { return pattern_; }
  bool IsReady() const { return fieldBackground_ != nullptr && marker_ != nullptr; }

  struct Hit {
    int32_t step;
    bool note;  // else the velocity field
  };
  Hit HitTest(const CPoint& point) const;

 private:
  int32_t FieldValue(int32_t step, bool note) const;
  // Writes x into the hit field and sends the pattern.
  void Write(CDrawContext* context, const Hit& hit, int32_t x);
  CCoord ColumnPitch() const;
  CCoord RowHeight() const;

  CBitmap* fieldBackground_;
  CBitmap* marker_;
  CColor textColour_;
  int32_t columns_;
  int32_t rows_;
  CCoord gap_;
  bool noteField_;
  bool velocityField_;
  bool markers_;
  bool enabled_;
  CPoint origin_;
  char pattern_[kPatternLength + 1] = {};
  char send_[kPatternLength + 1] = {};
};
