#include "controls/COnOffBar.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gui/CBitmap.h"

COnOffBar::COnOffBar(const CRect& size, CControlListenerZu* listener, int32_t tag, CBitmap* bitmap, int32_t cells)
    : CControlZu(size, listener, tag),
      bitmap_(bitmap),
      cells_(std::max(cells, 0)),
      cellWidth_(cells_ > 0 ? size.width() / cells_ : 0) {
  SetKind(kKind);
  work_ = new (std::nothrow) char[static_cast<size_t>(cells_) + 2]();
  textValued_ = true;
}

COnOffBar::~COnOffBar() {
  delete[] work_;
}

void COnOffBar::draw(CDrawContext* context) {
  CControlZu::draw(context);
  const char* text = GetDisplayText();
  // A longer pattern shows its first cells; a shorter one is no pattern yet.
  if (bitmap_ == nullptr || cells_ < 1 || std::strlen(text) < static_cast<size_t>(cells_)) return;
  const CCoord height = size_.height();
  for (int32_t i = 0; i < cells_; ++i) {
    const int32_t state = text[i] >= '1' ? 1 : 0;
    const CRect cell(size_.left + i * cellWidth_, size_.top, size_.left + (i + 1) * cellWidth_, size_.bottom);
    const CPoint offset(0, state * height);
    if (IsTransparent()) {
      bitmap_->drawTransparent(context, cell, offset);
    } else {
      bitmap_->draw(context, cell, offset);
    }
  }
}

void COnOffBar::mouse(CDrawContext* context, CPoint& where, int32_t /*buttons*/) {
  CommitShownValues();
  stepUp_ = stepDown_ = false;
  if (work_ == nullptr || cells_ < 1) return;
  const int32_t tag = getTag();
  BeginEditTag(tag);
  const int32_t cell = cellWidth_ > 0 ? std::clamp((where.h - size_.left) / cellWidth_, 0, cells_ - 1) : 0;
  const char* text = GetDisplayText();
  const size_t length = std::strlen(text);
  // A longer pattern is cut to the cells; a shorter one counts its missing
  // cells as off, so the toggle always sends a whole pattern.
  for (int32_t i = 0; i < cells_; ++i) work_[i] = static_cast<size_t>(i) < length ? text[i] : '0';
  work_[cells_] = 0;
  if (length > static_cast<size_t>(cells_)) SetDisplayText(work_);
  work_[cell] = work_[cell] == '0' ? '1' : '0';
  textValue_ = work_;
  NotifyListener(context);
  EndEditTag(tag);
}
