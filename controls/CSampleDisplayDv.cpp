/*
 * Waveform view of a shared sample with start, loop-start, loop-end and modulation-range entries.
 * draw loads the sample from the atomic holder, and ReadSample copies rate and length under the
 * sample's lock and fills the shown column tables for the visible range. DrawColumns and
 * DrawMarkers then paint from those tables. When the lock is busy, retry_ asks for another draw.
 * The zoom and scroll entries choose the visible range. mouse picks the nearest marker, or the
 * range strip, and reports the pointer's position as that entry until release, while dragging_
 * keeps engine values from replacing the edited ones.
 */
#include "controls/CSampleDisplayDv.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/SafeDivide.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "waves/WaveSample.h"

namespace {

// The zoom is 2^(13 * v), so v = 0 shows 1 frame per pixel and v = 1 shows 8192. The bounds sit a
// little outside these values to absorb float noise.
constexpr float kMinZoom = 0.9999f;
constexpr float kMaxZoom = 8192.1f;
constexpr float kZoomOctaves = 13.0f;
// Markers stop just short of the right edge.
constexpr float kMarkerSpan = 0.999f;

}  // namespace

CSampleDisplayDv_c::CSampleDisplayDv_c(const CRect& size, CControlListenerZu* listener, int32_t tag,
                                       CBitmap* background)
    : CSampleDisplayBase_c(size, listener, tag, kEntries),
      width_(std::max(0, size.width())),
      background_(background),
      backgroundOffset_(size.left, size.top) {}

CSampleDisplayDv_c::~CSampleDisplayDv_c() {
  delete[] shownMaxima_;
  delete[] shownMinima_;
}

void CSampleDisplayDv_c::SetSource(const std::atomic<WaveSample_c*>* holder, bool difference, const CColor& normal,
                                   const CColor& beforeStart, const CColor& loop) {
  holder_ = holder;
  difference_ = difference;
  normal_ = normal;
  beforeStart_ = beforeStart;
  loop_ = loop;
  // Any earlier tables are freed and new ones sized width + kSpareColumns. Either both tables
  // exist or neither does, so draw's test of shownMaxima_ covers both.
  delete[] shownMaxima_;
  delete[] shownMinima_;
  const auto columns = static_cast<size_t>(width_ + kSpareColumns);
  shownMaxima_ = new (std::nothrow) float[columns]();
  shownMinima_ = new (std::nothrow) float[columns]();
  if (shownMaxima_ == nullptr || shownMinima_ == nullptr) {
    delete[] shownMaxima_;
    delete[] shownMinima_;
    shownMaxima_ = shownMinima_ = nullptr;
  }
  setDirty();
}

void CSampleDisplayDv_c::setValue(float value) {
  CSampleDisplayBase_c::setValue(value);
}

void CSampleDisplayDv_c::SetValueByTag(int32_t tag, float value) {
  CSampleDisplayBase_c::SetValueByTag(tag, value);
  // The engine's values are the base of the next gesture, but not during one.
  if (!dragging_) SetEditedValueByTag(tag, std::clamp(value, 0.0f, 1.0f));
}

float CSampleDisplayDv_c::GetShownColumnMinimum(int32_t column) const {
  // Columns beyond width_ (the spare entries) read as 0.
  return shownMinima_ != nullptr && column >= 0 && column < width_ ? shownMinima_[column] : 0.0f;
}

float CSampleDisplayDv_c::GetShownColumnMaximum(int32_t column) const {
  return shownMaxima_ != nullptr && column >= 0 && column < width_ ? shownMaxima_[column] : 0.0f;
}

CSampleDisplayDv_c::Range CSampleDisplayDv_c::VisibleRange() const {
  // visible is the fraction of the sample across the view. With width 400, zoom 1 and 40000 frames
  // at 40000 Hz, visible is 0.01; scroll 0.5 then gives start (1 - 0.01) * 0.5 * 1 s = 0.495 s and
  // end 0.505 s. When visible is 1 or more, the range starts at 0 and may reach past the sample's
  // end.
  const float zoom = std::clamp(std::exp2(kZoomOctaves * GetValueAt(kZoom)), kMinZoom, kMaxZoom);
  const float visible = SafeDivide(static_cast<float>(width_) * zoom, static_cast<float>(frameCount_));
  Range range;
  range.start = visible < 1.0f ? (1.0f - visible) * GetValueAt(kScroll) * duration_ : 0.0f;
  range.end = range.start + visible * duration_;
  range.length = range.end - range.start;
  return range;
}

CColor CSampleDisplayDv_c::ColourAt(float time) const {
  // Before start gives beforeStart_, inside [loop start, loop end) gives loop_, and everything
  // else gives normal_. A loop that ends before it starts is never coloured.
  if (time < GetValueAt(kStart) * duration_) return beforeStart_;
  if (time >= GetValueAt(kLoopStart) * duration_ && time < GetValueAt(kLoopEnd) * duration_) return loop_;
  return normal_;
}

void CSampleDisplayDv_c::draw(CDrawContext* context) {
  CControlZu::draw(context);
  // retry_ is set again only when this draw finds the sample lock busy.
  retry_ = false;
  if (background_ == nullptr) return;
  background_->draw(context, size_, backgroundOffset_);
  WaveSample_c* sample = holder_ != nullptr ? holder_->load() : nullptr;
  if (sample == nullptr || shownMaxima_ == nullptr) return;
  bool shown = false;
  if (!ReadSample(*sample, shown)) {
    // Being loaded: the next idle pass draws it.
    retry_ = true;
    return;
  }
  if (!shown) return;
  const Range range = VisibleRange();
  DrawColumns(context, range);
  DrawMarkers(context, range);
}

bool CSampleDisplayDv_c::ReadSample(const WaveSample_c& sample, bool& shown) {
  // The lock lives in the sample passed as const. If TryEnter fails, nothing is read and the false
  // return asks for a later draw.
  auto& lock = const_cast<WaveSample_c&>(sample).lock_;
  if (!lock.TryEnter()) return false;
  const float* data = sample.data1_;
  const int32_t rate = sample.sampleRate_;
  // Without data the length counts as 0, so duration_ and mouse's check both see an empty sample.
  const int32_t frames = data != nullptr ? sample.frameCount_ : 0;
  rate_ = static_cast<float>(rate);
  frameCount_ = frames;
  duration_ = SafeDivide(static_cast<float>(frames), rate_);
  shown = data != nullptr && rate > kMinRate && frames > 0;
  if (shown) {
    const Range range = VisibleRange();
    visibleLength_ = range.length;
    ComputeColumns(data, frames, rate, range);
  }
  lock.Leave();
  return true;
}

void CSampleDisplayDv_c::ComputeColumns(const float* data, int32_t frames, int32_t rate, const Range& range) {
  // Frames per column. In the example above, 0.01 s * 40000 / 400 gives 1 frame per column.
  const double perColumn = static_cast<double>(rate) * SafeDivide(range.length, static_cast<float>(width_));
  const int32_t last = frames - 1;
  double position = static_cast<double>(range.start) * rate;
  int32_t i = 0;
  for (; i < width_; ++i) {
    // Once the position reaches the last frame, the remaining columns are zeroed below.
    if (position >= last) break;
    const double next = position + perColumn;
    // The ends are rounded. For example, position 10.2 with 2.5 frames per column gives a = 10 and
    // b = 13, so frames 11..13 are read, and always at least a + 1.
    const auto a = static_cast<int32_t>(position + 0.5);
    const auto b = static_cast<int32_t>(std::min(next, static_cast<double>(last)) + 0.5);
    float lo = 1.0f, hi = -1.0f;
    for (int32_t k = a + 1; k <= std::max(b, a + 1); ++k) {
      // The column's last step may reach one past the end: hold it there.
      const int32_t at = std::min(k, last);
      if (difference_) {
        const float step = data[at] - data[std::min(at - 1, last)];
        hi = std::max(hi, step);
        lo = std::min(lo, step);
      } else {
        hi = std::max(hi, data[at]);
        lo = std::min(lo, data[at]);
      }
    }
    if (difference_) {
      // Differences between neighbours can reach ±2, so they are clamped to the drawable range.
      hi = std::clamp(hi, -1.0f, 1.0f);
      lo = std::clamp(lo, -1.0f, 1.0f);
    }
    shownMaxima_[i] = hi;
    shownMinima_[i] = lo;
    position = next;
  }
  for (; i < width_; ++i) shownMaxima_[i] = shownMinima_[i] = 0.0f;
}

void CSampleDisplayDv_c::DrawColumns(CDrawContext* context, const Range& range) {
  const float half = static_cast<float>(size_.height() - 1) * 0.5f;
  const float centre = static_cast<float>(size_.top) + half;
  // One pixel of margin is kept at the top and the bottom.
  const float scale = half - 1.0f;
  // At the sample's very beginning the first column starts from the centre line.
  const bool scrolled = GetValueAt(kScroll) > 0.0f;
  float previousLo = scrolled ? shownMinima_[0] : 0.0f;
  float previousHi = scrolled ? shownMaxima_[0] : 0.0f;
  const float step = SafeDivide(range.length, static_cast<float>(width_));
  float time = range.start;
  for (int32_t i = 0; i < width_; ++i) {
    // The same neighbour stretch as DrawWaveform, so steep edges leave no gaps.
    const float hi = std::clamp(std::max(shownMaxima_[i], previousLo), -1.0f, 1.0f);
    const float lo = std::clamp(std::min(shownMinima_[i], previousHi), -1.0f, 1.0f);
    const auto yHi = static_cast<CCoord>(std::trunc(centre - hi * scale));
    const auto yLo = static_cast<CCoord>(std::trunc(centre - lo * scale));
    // The colour follows the time at the column's left edge, which advances one column's share of
    // the range each step.
    const CColor colour = ColourAt(time);
    // Kept without a redraw request: this is the draw.
    colour_ = colour;
    context->setFrameColor(colour);
    const CCoord x = size_.left + i;
    // Points on odd columns form a dotted centre line; the stroke then runs from the low value up
    // toward the high one.
    if ((i & 1) != 0) context->drawPoint(CPoint(x, static_cast<CCoord>(centre)), colour);
    DrawColumn(context, x, yLo, yHi, colour);
    previousLo = lo;
    previousHi = hi;
    time += step;
  }
}

CCoord CSampleDisplayDv_c::TimeToX(float time, const Range& range) const {
  // The ±1e6 clamp keeps far-off times within range of the coordinate type. For example, the range
  // end on a 400-pixel view gives 399.6, so x 399.
  const float x = SafeDivide(time - range.start, range.length) * static_cast<float>(width_) * kMarkerSpan;
  return static_cast<CCoord>(std::trunc(std::clamp(x, -1.0e6f, 1.0e6f)));
}

void CSampleDisplayDv_c::DrawMarkers(CDrawContext* context, const Range& range) {
  const struct {
    Entry entry;
    CColor colour;
  } markers[] = {{kStart, kStartMarker}, {kLoopStart, kLoopStartMarker}, {kLoopEnd, kLoopEndMarker}};
  for (const auto& m : markers) {
    const float time = GetValueAt(m.entry) * duration_;
    // Markers outside the visible range are skipped; lines run from 3 pixels below the top to the
    // last row.
    if (time < range.start || time > range.end) continue;
    const CCoord x = size_.left + TimeToX(time, range);
    context->setFrameColor(m.colour);
    context->drawLine(CPoint(x, size_.top + 3), CPoint(x, size_.bottom - 1));
  }
  // The reach is a fraction of the sample's duration. Bars cover loop start ± reach and loop end ±
  // reach, are cut to the view and columns 0..width - 1, and sit in a strip 3..8 pixels below the
  // top.
  const float reach = GetValueAt(kModRange) * duration_;
  for (const auto& m : {markers[1], markers[2]}) {
    const float time = GetValueAt(m.entry) * duration_;
    const float from = time - reach, to = time + reach;
    if (to < range.start || from > range.end) continue;
    const CCoord x1 = std::clamp(TimeToX(std::max(range.start, from), range), 0, std::max(0, width_ - 1));
    const CCoord x2 = std::clamp(TimeToX(std::min(range.end, to), range), 0, std::max(0, width_ - 1));
    context->setFrameColor(m.colour);
    context->drawRect(CRect(size_.left + x1, size_.top + 3, size_.left + x2 + 1, size_.top + 8));
  }
}

float CSampleDisplayDv_c::PointToFraction(const CPoint& point, const Range& range) const {
  // In the example above, 200 pixels across maps to 0.495 + 0.5 * 0.01 = 0.5 s, which is fraction
  // 0.5 of a 1 s sample.
  const float across = SafeDivide(static_cast<float>(point.h - size_.left), static_cast<float>(width_));
  return SafeDivide(across * range.length + range.start, duration_);
}

int32_t CSampleDisplayDv_c::PickEntry(const CPoint& point, float at) const {
  // A press in the top kRangeStrip pixels always edits the modulation range.
  if (point.v <= size_.top + kRangeStrip) return kModRange;
  int32_t best = kStart;
  for (int32_t e = kLoopStart; e <= kLoopEnd; ++e) {
    // Ties go to the later marker.
    if (std::fabs(at - GetValueAt(e)) <= std::fabs(at - GetValueAt(best))) best = e;
  }
  // Start and loop start on one place: the side of the press pulls them apart.
  if (GetValueAt(kStart) == GetValueAt(kLoopStart) && best != kLoopEnd) {
    // Otherwise, pressing at or right of the shared place moves loop start and pressing left of it
    // moves start.
    best = at >= GetValueAt(kStart) ? kLoopStart : kStart;
  }
  return best;
}

void CSampleDisplayDv_c::mouse(CDrawContext* context, CPoint& /*where*/, int32_t buttons) {
  // dragging_ is raised before CommitShownValues, so engine values arriving during the gesture no
  // longer reset the edited values.
  dragging_ = true;
  CommitShownValues();
  // frameCount_ comes from the last ReadSample; with no frames there is nothing to place a marker
  // on.
  if (frameCount_ <= 0) {
    dragging_ = false;
    return;
  }
  int32_t held = buttons != -1 ? buttons : context->getMouseButtons();
  CPoint point;
  getMouseLocation(context, point);
  // The range and the entry are fixed at the press, so the whole drag maps pixels the same way.
  const Range range = VisibleRange();
  const int32_t entry = PickEntry(point, PointToFraction(point, range));
  while (ButtonDown(held)) {
    float v = PointToFraction(point, range);
    // The range is reported relative to loop start. For example, the pointer at 0.6 with loop
    // start 0.5 reports 0.1.
    if (entry == kModRange) v -= GetValueAt(kLoopStart);
    ReportEditedValue(context, entry, std::clamp(v, 0.0f, 1.0f));
    getMouseLocation(context, point);
    // Idle processing lets the view redraw while the loop holds the pointer.
    doIdleStuff();
    held = context->getMouseButtons();
  }
  // From here on, engine values become the edited base again.
  dragging_ = false;
}
