// What a reader needs from a picture of the editor: every text readable on
// its own background and whole in its rectangle, every caption inside its
// panel and clear of the controls. The texts and rectangles come from the
// editor's views; everything judged about them is measured from pixels.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "controls/CLabelZu.h"
#include "controls/CMenuSimple.h"
#include "editor/Edit.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CViewContainer.h"

namespace pagereading {

// A picture as rows of 0xRRGGBB.
struct Picture {
  const std::vector<uint32_t>* pixels;
  int width;
  int height;
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return (*pixels)[static_cast<size_t>(y * width + x)];
  }
};

inline double Luminance(uint32_t rgb) {
  auto channel = [](uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

// The contrast of two colours as readers' guidelines measure it (1 to 21).
inline double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A text as shown: its rectangle in the picture, the background it lies on
// (its commonest colour) and its strongest pixel against that.
struct ShownText {
  uint32_t background = 0;
  double contrast = 1;
};

inline ShownText Measure(const Picture& picture, const CRect& r) {
  ShownText shown;
  std::map<uint32_t, int> counts;
  for (CCoord y = r.top; y < r.bottom; ++y) {
    for (CCoord x = r.left; x < r.right; ++x) ++counts[picture.At(x, y)];
  }
  if (counts.empty()) return shown;
  shown.background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (CCoord y = r.top; y < r.bottom; ++y) {
    for (CCoord x = r.left; x < r.right; ++x) {
      shown.contrast = std::max(shown.contrast, Contrast(picture.At(x, y), shown.background));
    }
  }
  return shown;
}

// The width of a text in a standard font, as the editor draws it.
inline CCoord TextWidth(const char* text, int32_t font) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  CCoord width = 0;
  {
    CDrawContext context(nullptr, scratch);
    context.setFont(font);
    width = context.getStringWidth(text);
  }
  cairo_surface_destroy(scratch);
  return width;
}

// A view as placed in the window.
struct Placed {
  CView* view;
  CViewContainer* parent;
  CRect rect;  // window coordinates
};

// Every view shown under a container (depth first), in window coordinates.
inline void Collect(CViewContainer* container, CPoint origin, std::vector<Placed>& out) {
  for (int32_t i = 0; i < container->getNbViews(); ++i) {
    CView* v = container->getView(i);
    CRect r = v->getViewSize();
    r.offset(origin.h, origin.v);
    out.push_back({v, container, r});
    if (auto* child = dynamic_cast<CViewContainer*>(v)) Collect(child, CPoint(r.left, r.top), out);
  }
}

inline bool Overlap(const CRect& a, const CRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline std::string Describe(const CView* v, const CRect& r) {
  const auto* label = dynamic_cast<const CLabelZu*>(v);
  std::string text = label != nullptr ? std::string("\"") + label->GetDisplayText() + "\" " : std::string();
  return text + typeid(*v).name() + " at (" + std::to_string(static_cast<int>(r.left)) + ", " +
         std::to_string(static_cast<int>(r.top)) + ")-(" + std::to_string(static_cast<int>(r.right)) + ", " +
         std::to_string(static_cast<int>(r.bottom)) + ")";
}

constexpr double kReadableContrast = 3.0;

// Checks every text shown under the window's frame against the picture of
// it. Captions (labels no knob owns) must lie inside their panel and clear
// of every control beside them; value labels (labels a knob's Edit owns)
// may lie over their knob but must read clearly there.
inline void ExpectReadable(CViewContainer* window, const Picture& picture, const std::string& where,
                           const std::function<bool(const Placed&)>& keep = [](const Placed&) { return true; }) {
  std::vector<Placed> shown;
  Collect(window, CPoint(0, 0), shown);
  for (const Placed& p : shown) {
    auto* label = dynamic_cast<CLabelZu*>(p.view);
    if (label == nullptr || label->GetDisplayText()[0] == 0 || !keep(p)) continue;
    const std::string name = where + ": " + Describe(label, p.rect);
    const bool valueLabel = dynamic_cast<Edit*>(label->getListener()) != nullptr;
    const CRect parent = shown.empty() ? CRect() : [&] {
      for (const Placed& q : shown) {
        if (q.view == p.parent) return q.rect;
      }
      return CRect(0, 0, picture.width, picture.height);
    }();
    EXPECT_TRUE(p.rect.left >= parent.left && p.rect.top >= parent.top && p.rect.right <= parent.right &&
                p.rect.bottom <= parent.bottom)
        << name << " lies outside its panel";
    if (!valueLabel) {
      for (const Placed& q : shown) {
        if (q.parent != p.parent || q.view == p.view || dynamic_cast<CControl*>(q.view) == nullptr) continue;
        if (dynamic_cast<CLabelZu*>(q.view) != nullptr) continue;
        EXPECT_FALSE(Overlap(p.rect, q.rect)) << name << " is covered by " << Describe(q.view, q.rect);
      }
    }
    const ShownText text = Measure(picture, p.rect);
    EXPECT_GE(text.contrast, kReadableContrast) << name << " is hard to read";
    EXPECT_LE(TextWidth(label->GetDisplayText(), label->GetFont()), p.rect.width())
        << name << " runs out of its rectangle";
  }
}

// A caption box: a label no knob owns, or a text display (a menu showing its
// choice). Value labels may lie over their own knob and are judged by
// ExpectReadable.
inline bool IsCaptionBox(const CView* v) {
  if (const auto* label = dynamic_cast<const CLabelZu*>(v)) {
    return label->GetDisplayText()[0] != 0 && dynamic_cast<Edit*>(label->getListener()) == nullptr;
  }
  return dynamic_cast<const CParamDisplay*>(v) != nullptr;
}

// No caption box on the page overlaps another control's box, wherever the
// two sit in the frame tree: a control's redraw repaints its whole box, so
// anything under it is erased. Labels that show nothing are no boxes to
// keep clear of.
inline void ExpectNoCaptionUnderControls(CViewContainer* window, const std::string& where) {
  std::vector<Placed> shown;
  Collect(window, CPoint(0, 0), shown);
  for (const Placed& p : shown) {
    if (!IsCaptionBox(p.view)) continue;
    for (const Placed& q : shown) {
      if (q.view == p.view || dynamic_cast<CControl*>(q.view) == nullptr || !Overlap(p.rect, q.rect)) continue;
      const auto* label = dynamic_cast<const CLabelZu*>(q.view);
      if (label != nullptr && label->GetDisplayText()[0] == 0) continue;
      ADD_FAILURE() << where << ": " << Describe(p.view, p.rect) << " overlaps " << Describe(q.view, q.rect);
    }
  }
}

// A menu that does not write its choice is a click zone on the page's
// picture: the picture marks it as a menu, clearly set off from the box's
// background, or nobody finds it.
inline void ExpectMenusShown(CViewContainer* window, const Picture& picture, const std::string& where) {
  std::vector<Placed> shown;
  Collect(window, CPoint(0, 0), shown);
  for (const Placed& p : shown) {
    const auto* menu = dynamic_cast<const CMenuSimple*>(p.view);
    if (menu == nullptr || menu->GetDrawFlag()) continue;
    EXPECT_GE(Measure(picture, p.rect).contrast, kReadableContrast)
        << where << ": " << Describe(p.view, p.rect) << " shows nothing that marks it as a menu";
  }
}

}  // namespace pagereading
