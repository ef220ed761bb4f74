// Every page and every panel the pages swap in, drawn off-screen on the fake
// engine and read as a person would: captions inside their panels and clear
// of every control (whose redraw would erase them), texts whole and
// readable, every menu marked as one, every generator's tuning value
// captioned. The pictures are written for review (to $DRAVO_SCREENSHOT_DIR,
// else the build's screenshots folder).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controls/CControlZu.h"
#include "controls/CLabelZu.h"
#include "controls/CPlusMinusDisplay.h"
#include "editor/CModulFrameZu.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/CFrame.h"
#include "tests/product/editor/page_reading_support.h"
#include "tests/product/editor/product_editor_support.h"

namespace editor_pages_test {

using producteditortest::OpenEditor;

struct Variant {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> ints;
};

// Pages by "Edit Page" (603); generator types by "Gen n Type" (769, 770,
// 777, 778); filter types (783, 784); effect types (213 to 218); the
// envelope views (796 to 802), LFO (606) and envelope (605) selectors and
// the lower area (604).
const Variant kVariants[] = {
    {"main-keys", {{603, 0}, {604, 1}}},
    {"main-parts", {{603, 0}, {604, 0}}},
    {"gen12-oscillators", {{603, 1}}},
    {"gen12-time-samplers", {{603, 1}, {769, 1}, {770, 1}}},
    {"gen12-wavetables", {{603, 1}, {769, 2}, {770, 2}}},
    {"gen12-loop-samplers", {{603, 1}, {769, 3}, {770, 3}}},
    {"gen34-time-samplers", {{603, 2}, {777, 1}, {778, 1}}},
    {"gen34-wavetables", {{603, 2}, {777, 2}, {778, 2}}},
    {"filter-classic", {{603, 3}}},
    {"filter-morph-enhanced", {{603, 3}, {783, 1}, {784, 1}, {796, 1}, {797, 1}}},
    {"fx-0", {{603, 4}, {213, 0}, {214, 1}, {215, 2}, {216, 3}, {217, 4}, {218, 5}}},
    {"fx-1", {{603, 4}, {213, 6}, {214, 7}, {215, 8}, {216, 9}, {217, 10}, {218, 11}}},
    {"fx-2", {{603, 4}, {213, 2}, {214, 3}, {215, 0}, {216, 1}, {217, 6}, {218, 7}}},
    {"fx-3", {{603, 4}, {213, 4}, {214, 5}, {215, 10}, {216, 11}, {217, 8}, {218, 9}}},
    {"fx-4", {{603, 4}, {213, 8}, {214, 9}, {215, 4}, {216, 5}, {217, 0}, {218, 1}}},
    {"fx-5", {{603, 4}, {213, 10}, {214, 11}, {215, 6}, {216, 7}, {217, 2}, {218, 3}}},
    {"mod-lfo1-env1", {{603, 5}, {606, 0}, {605, 0}}},
    {"mod-lfo4-amp", {{603, 5}, {606, 3}, {605, 4}}},
    {"mod-enhanced", {{603, 5}, {605, 2}, {800, 1}}},
    {"setup", {{603, 6}}},
};

std::string PictureFolder() {
  const char* dir = std::getenv("DRAVO_SCREENSHOT_DIR");
  return dir != nullptr && dir[0] != 0 ? dir : SCREENSHOT_DIR;
}

class PageVariant : public OpenEditor, public testing::WithParamInterface<Variant> {};

TEST_P(PageVariant, EveryTextReadsWholeInsideItsPanel) {
  for (const auto& [index, value] : GetParam().ints) engine.ints[index] = value;
  // The longest texts the engine shows in the labels.
  engine.texts[766] = "3.6.16 - 5.1 Surround";
  for (const int32_t first : {135, 141, 147, 153, 159, 165, 171}) {
    for (int32_t k = 0; k < 5; ++k) engine.texts[first + k] = "10.000";
  }
  for (const int32_t slot : {114, 115, 348, 349, 350}) engine.texts[slot] = "20000";
  engine.texts[961] = "mono";  // "Voices"' widest entry
  ASSERT_TRUE(Open());
  Idle();
  Idle();
  CFrame* frame = editor->getFrame();
  ASSERT_NE(frame, nullptr);
  cairo_surface_t* buffer = frame->getBuffer();
  ASSERT_NE(buffer, nullptr);
  cairo_surface_flush(buffer);
  const int w = cairo_image_surface_get_width(buffer);
  const int h = cairo_image_surface_get_height(buffer);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const CColor c = gui::PixelAt(buffer, x, y);
      pixels.push_back((static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue);
    }
  }
  const std::string path = PictureFolder() + "/offscreen-" + GetParam().name + ".png";
  EXPECT_EQ(cairo_surface_write_to_png(buffer, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
  pagereading::ExpectReadable(frame, {&pixels, w, h}, GetParam().name);
  pagereading::ExpectNoCaptionUnderControls(frame, GetParam().name);
  pagereading::ExpectMenusShown(frame, {&pixels, w, h}, GetParam().name);
  // A plus/minus display's value fits its text zone, clear of its keys.
  std::vector<pagereading::Placed> values;
  pagereading::Collect(frame, CPoint(0, 0), values);
  for (const pagereading::Placed& v : values) {
    const auto* display = dynamic_cast<CPlusMinusDisplay*>(v.view);
    if (display == nullptr) continue;
    EXPECT_LE(pagereading::TextWidth(display->GetDisplayText(), kNormalFontSmall), display->GetTextRect().width())
        << GetParam().name << ": \"" << display->GetDisplayText() << "\" runs out of "
        << pagereading::Describe(v.view, v.rect);
  }
  // A generator's tuning values say what they tune: each has a caption of
  // its panel beside it or right above it.
  if (std::string(GetParam().name).rfind("gen", 0) != 0) return;
  std::vector<pagereading::Placed> shown;
  pagereading::Collect(frame, CPoint(0, 0), shown);
  for (const pagereading::Placed& value : shown) {
    // The sample display's zoom ("SD Zoom", 943 and 944) is no tuning value:
    // it stands at the end of the display's scroll bar.
    const auto* display = dynamic_cast<CPlusMinusDisplay*>(value.view);
    if (display == nullptr || display->getTag() == 943 || display->getTag() == 944) continue;
    const CRect near(value.rect.left - 4, value.rect.top - 4, value.rect.right + 4, value.rect.bottom + 4);
    bool captioned = false;
    for (const pagereading::Placed& q : shown) {
      const auto* caption = dynamic_cast<const CLabelZu*>(q.view);
      captioned = captioned || (caption != nullptr && q.parent == value.parent && caption->getTag() == 0 &&
                                caption->GetDisplayText()[0] != 0 && pagereading::Overlap(near, q.rect));
    }
    EXPECT_TRUE(captioned) << GetParam().name << ": " << pagereading::Describe(value.view, value.rect)
                           << " has no caption";
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// What the pages show beyond their layout: the engine's "oo" as the sign of
// infinity, and the effect-type menus in their own colours however often the
// text colour is applied (the first open applies it once more at its first
// idle pass).
TEST_F(OpenEditor, VoicesShowInfinityAndEffectMenusKeepTheirColours) {
  engine.texts[961] = "oo";
  ASSERT_TRUE(Open());
  Idle();
  auto* voices = dynamic_cast<CControlZu*>(producteditortest::ControlOf(*editor, 961));
  ASSERT_NE(voices, nullptr);
  EXPECT_STREQ(voices->GetDisplayText(), "\u221e");
  const struct {
    int32_t slot;
    CColor colour;
  } menus[] = {{579, DravoEditor_c::kMainMenuColour},
               {584, DravoEditor_c::kMainMenuColour},
               {213, DravoEditor_c::kFxMenuColour},
               {218, DravoEditor_c::kFxMenuColour},
               {610, DravoEditor_c::kTextColour}};
  for (int pass = 0; pass < 2; ++pass) {
    editor->SetTextColour(210, 210, 210, 255);
    Idle();
    for (const auto& m : menus) {
      auto* menu = dynamic_cast<CParamDisplay*>(producteditortest::ControlOf(*editor, m.slot));
      ASSERT_NE(menu, nullptr) << m.slot;
      EXPECT_TRUE(menu->getFontColor() == m.colour) << m.slot << " pass " << pass;
    }
  }
}

}  // namespace editor_pages_test
