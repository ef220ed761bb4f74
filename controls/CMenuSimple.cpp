/*
 * Builds a flat popup from a list parameter's fixed-width entry texts, which it reads from the
 * engine together with the parameter's min and max. Entry i is added at position i. Rebuild checks
 * the entry matching the engine's current integer value, and getValue and SetNormalizedValue
 * convert between positions and normalised values over max - min.
 */
#include "controls/CMenuSimple.h"

#include <cmath>
#include <cstring>

#include "controls/EditorEngine.h"
#include "framework/SafeDivide.h"
#include "platform/gui/CDrawContext.h"

CMenuSimple::CMenuSimple(const CRect& size, CControlListener* listener, int32_t tag, EditorEngine_i* engine,
                         const CColor& fontColour, bool drawFlag, CBitmap* background, CBitmap* backgroundWhenClick,
                         int32_t style, bool build, int32_t menuOption, CHoriTxtAlign align)
    : CMenuBase(size, listener, tag, background, backgroundWhenClick, style),
      engine_(engine),
      drawFlag_(drawFlag),
      menuOption_(menuOption) {
  // Without an engine, min_, max_ and width_ stay 0 and there are no texts, so HasUsableList fails
  // and Rebuild and EntryText do nothing.
  if (engine_ == nullptr) return;
  min_ = engine_->GetParameterMin(tag);
  max_ = engine_->GetParameterMax(tag);
  width_ = engine_->GetParameterDisplayMode(tag);
  listTexts_ = engine_->GetParameterListText(tag);
  setFont(kNormalFontSmall);
  setFontColor(fontColour);
  setHoriAlign(align);
  // Callers that lay out the entries themselves pass false and build later.
  if (build) Rebuild();
}

CMenuSimple::~CMenuSimple() = default;

bool CMenuSimple::HasUsableList() const {
  // A width below 320 leaves room in the text buffer for a whole entry plus its terminator.
  return engine_ != nullptr && listTexts_ != nullptr && width_ >= 1 && width_ < kTextBufferSize;
}

bool CMenuSimple::EntryText(int32_t index, int32_t offset, char* text) const {
  // Indices run from 0 to Span() inclusive, and an offset equal to the width yields an empty text.
  if (!HasUsableList() || index < 0 || index > Span() || offset < 0 || offset > width_) return false;
  const int32_t length = width_ - offset;
  // Entry i starts at i × width. With a width of 12, index 3 and offset 0, bytes 36 to 47 are
  // copied.
  std::memcpy(text, listTexts_ + static_cast<size_t>(index) * static_cast<size_t>(width_) + offset,
              static_cast<size_t>(length));
  text[length] = 0;
  for (int32_t end = length - 1; end >= 0 && text[end] == ' '; --end) text[end] = 0;
  if (char* dollar = std::strchr(text, '$')) *dollar = ' ';
  return true;
}

void CMenuSimple::AddListEntry(COptionMenu* target, int32_t index, int32_t position, int32_t offset) {
  if (target == nullptr || index < 0 || position < 0 || index > Span()) return;
  char text[kTextBufferSize];
  if (EntryText(index, offset, text)) target->addEntry(text, position);
}

void CMenuSimple::AddEntryAt(COptionMenu* target, int32_t index, int32_t position) {
  AddListEntry(target, index, position, 0);
}

void CMenuSimple::Rebuild() {
  if (!HasUsableList()) return;
  removeAllEntry();
  const int32_t value = engine_->GetParameterInt(getTag());
  for (int32_t i = 0; i <= Span(); ++i) AddEntryAt(this, i, i);
  // Entries start at min_, so with min -2 and value 1 the checked entry is 3.
  setCurrent(value - min_);
  checkEntryAlone(value - min_);
}

float CMenuSimple::getValue() const {
  // An empty or inverted range gives 0 instead of a division by zero.
  if (min_ >= max_) return 0.0f;
  return SafeDivide(static_cast<float>(getCurrent()), static_cast<float>(Span()));
}

void CMenuSimple::SetNormalizedValue(float value) {
  // With a span of 4, a value of 0.75 gives 3.1. The 0.1 keeps float error from landing just below
  // 3.
  COptionMenu::setValue(static_cast<float>(Span()) * value + 0.1f);
}

void CMenuSimple::draw(CDrawContext* context) {
  if (drawFlag_) {
    COptionMenu::draw(context);
  } else {
    // When drawing is off the control is still marked clean, so it does not stay dirty.
    setDirty(false);
  }
}
