// The editor's pictures as the plug-in carries them: every resource the
// editor fetches exists at its size, strips hold their images, and the
// images of a strip really differ, so each value shows as its own picture.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/PngResources.h"

namespace {

enum class Layout {
  kSingle,      // one picture
  kStrip,       // `images` pictures stacked top to bottom (knobs, switches)
  kRadio,       // the group unselected above the group selected: `images` = 2
  kSideBySide,  // `images` pictures side by side (keyboard strips)
};

struct Resource {
  int32_t id;
  int32_t width;
  int32_t height;
  Layout layout;
  int32_t images;
};

std::string Name(const testing::TestParamInfo<Resource>& info) {
  return "id" + std::to_string(info.param.id);
}

// Sizes and image counts as the editor's design gives them.
const Resource kResources[] = {
    {128, 762, 477, Layout::kSingle, 1},
    {200, 762, 290, Layout::kSingle, 1},
    {201, 762, 290, Layout::kSingle, 1},
    {202, 762, 290, Layout::kSingle, 1},
    {203, 762, 290, Layout::kSingle, 1},
    {204, 762, 290, Layout::kSingle, 1},
    {205, 762, 290, Layout::kSingle, 1},
    {206, 762, 290, Layout::kSingle, 1},
    {240, 762, 129, Layout::kSingle, 1},
    {241, 762, 129, Layout::kSingle, 1},
    {220, 636, 145, Layout::kSingle, 1},
    {221, 636, 145, Layout::kSingle, 1},
    {222, 636, 145, Layout::kSingle, 1},
    {223, 636, 145, Layout::kSingle, 1},
    {224, 636, 145, Layout::kSingle, 1},
    {225, 636, 145, Layout::kSingle, 1},
    {226, 636, 145, Layout::kSingle, 1},
    {227, 636, 145, Layout::kSingle, 1},
    {229, 221, 110, Layout::kSingle, 1},
    {242, 128, 128, Layout::kSingle, 1},
    {243, 128, 128, Layout::kSingle, 1},
    {244, 353, 101, Layout::kSingle, 1},
    {247, 253, 130, Layout::kSingle, 1},
    {245, 197, 127, Layout::kSingle, 1},
    {251, 197, 127, Layout::kSingle, 1},
    {239, 197, 127, Layout::kSingle, 1},
    {246, 197, 127, Layout::kSingle, 1},
    // Knob strips (styles 0 to 14) and the small knob.
    {350, 33, 33 * 71, Layout::kStrip, 71},
    {353, 78, 38 * 53, Layout::kStrip, 53},
    {352, 73, 36 * 51, Layout::kStrip, 51},
    {354, 114, 114 * 83, Layout::kStrip, 83},
    {356, 120, 57 * 41, Layout::kStrip, 41},
    {355, 120, 57 * 41, Layout::kStrip, 41},
    {357, 107, 107 * 80, Layout::kStrip, 80},
    {360, 58, 57 * 42, Layout::kStrip, 42},
    {361, 58, 57 * 42, Layout::kStrip, 42},
    {362, 58, 57 * 42, Layout::kStrip, 42},
    {363, 58, 57 * 42, Layout::kStrip, 42},
    {364, 58, 57 * 42, Layout::kStrip, 42},
    {365, 58, 57 * 42, Layout::kStrip, 42},
    {366, 58, 57 * 42, Layout::kStrip, 42},
    {367, 58, 57 * 42, Layout::kStrip, 42},
    {374, 65, 363, Layout::kStrip, 33},
    {376, 19, 86, Layout::kSingle, 1},
    {377, 10, 73, Layout::kSingle, 1},
    {373, 10, 13, Layout::kSingle, 1},
    {382, 60, 95, Layout::kSideBySide, 6},
    {383, 48, 95, Layout::kSideBySide, 6},
    {321, 648, 89, Layout::kSingle, 1},
    {396, 12, 84, Layout::kStrip, 7},
    {306, 8, 24, Layout::kStrip, 2},
    {393, 40, 12, Layout::kSingle, 1},
    {394, 32, 12, Layout::kSingle, 1},
    {369, 11, 22, Layout::kStrip, 2},
    // Radio groups.
    {320, 762, 74, Layout::kRadio, 2},
    {372, 92, 48, Layout::kRadio, 2},
    {322, 37, 136, Layout::kRadio, 2},
    {324, 76, 220, Layout::kRadio, 2},
    {323, 120, 44, Layout::kRadio, 2},
    {248, 192, 32, Layout::kRadio, 2},
    {305, 11, 224, Layout::kRadio, 2},
    {328, 8, 192, Layout::kRadio, 2},
    {307, 14, 112, Layout::kRadio, 2},
    {337, 26, 60, Layout::kRadio, 2},
    {338, 37, 72, Layout::kRadio, 2},
    {340, 38, 60, Layout::kRadio, 2},
    {380, 30, 108, Layout::kRadio, 2},
    // Switches: one image per value (glide mode has four).
    {330, 35, 34, Layout::kStrip, 2},
    {341, 33, 66, Layout::kStrip, 2},
    {342, 33, 66, Layout::kStrip, 2},
    {343, 33, 66, Layout::kStrip, 2},
    {344, 33, 66, Layout::kStrip, 2},
    {345, 46, 44, Layout::kStrip, 2},
    {346, 46, 44, Layout::kStrip, 2},
    {347, 50, 42, Layout::kStrip, 2},
    {333, 38, 30, Layout::kStrip, 2},
    {371, 48, 88, Layout::kStrip, 4},
    {300, 71, 40, Layout::kStrip, 2},
    {349, 55, 40, Layout::kStrip, 2},
    {250, 16, 30, Layout::kStrip, 2},
    {339, 16, 30, Layout::kStrip, 2},
    {348, 43, 30, Layout::kStrip, 2},
    {249, 35, 28, Layout::kStrip, 2},
    {325, 81, 38, Layout::kStrip, 2},
    {326, 48, 38, Layout::kStrip, 2},
    {331, 51, 28, Layout::kStrip, 2},
    {301, 37, 32, Layout::kStrip, 2},
    {303, 33, 24, Layout::kStrip, 2},
    {334, 37, 32, Layout::kStrip, 2},
    {335, 39, 32, Layout::kStrip, 2},
    {302, 10, 20, Layout::kStrip, 2},
    {368, 32, 24, Layout::kStrip, 2},
    {375, 14, 28, Layout::kStrip, 2},
    {381, 14, 28, Layout::kStrip, 2},
    {378, 16, 32, Layout::kStrip, 2},
    {379, 16, 32, Layout::kStrip, 2},
    {252, 16, 30, Layout::kSingle, 1},
    {327, 8, 96, Layout::kSingle, 1},
    {332, 41, 72, Layout::kSingle, 1},
};

// The pixels of image i of a bitmap laid out as the resource says.
std::string ImagePixels(cairo_surface_t* surface, const Resource& r, int32_t i) {
  const int32_t stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const bool across = r.layout == Layout::kSideBySide;
  const int32_t w = across ? r.width / r.images : r.width;
  const int32_t h = across ? r.height : r.height / r.images;
  const int32_t x0 = across ? i * w : 0;
  const int32_t y0 = across ? 0 : i * h;
  std::string pixels;
  for (int32_t y = y0; y < y0 + h; ++y) {
    pixels.append(reinterpret_cast<const char*>(data + y * stride + 4 * x0), static_cast<size_t>(4 * w));
  }
  return pixels;
}

class EditorArt : public testing::TestWithParam<Resource> {};

TEST_P(EditorArt, IsEmbeddedAtItsSize) {
  const Resource& r = GetParam();
  ASSERT_NE(gui::FindPngResource(r.id), nullptr);
  auto bitmap = std::make_unique<CBitmap>(r.id);
  ASSERT_TRUE(bitmap->isLoaded());
  EXPECT_EQ(bitmap->getWidth(), r.width);
  EXPECT_EQ(bitmap->getHeight(), r.height);
  // A strip must divide into whole images.
  const bool across = r.layout == Layout::kSideBySide;
  EXPECT_EQ((across ? r.width : r.height) % r.images, 0);
}

// Only the resources of more than one image.
std::vector<Resource> Strips() {
  std::vector<Resource> strips;
  for (const Resource& r : kResources) {
    if (r.images > 1) strips.push_back(r);
  }
  return strips;
}

class EditorArtStrip : public testing::TestWithParam<Resource> {};

TEST_P(EditorArtStrip, ImagesDiffer) {
  const Resource& r = GetParam();
  CBitmap bitmap(r.id);
  ASSERT_TRUE(bitmap.isLoaded());
  cairo_surface_t* surface = bitmap.getSurface();
  cairo_surface_flush(surface);
  std::vector<std::string> images;
  for (int32_t i = 0; i < r.images; ++i) images.push_back(ImagePixels(surface, r, i));
  for (int32_t i = 0; i < r.images; ++i) {
    // No image is blank: something is drawn in every one.
    EXPECT_NE(images[i].find_first_not_of('\0'), std::string::npos) << "image " << i << " is empty";
    for (int32_t j = i + 1; j < r.images; ++j) EXPECT_NE(images[i], images[j]) << "images " << i << " and " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, EditorArt, testing::ValuesIn(kResources), Name);
INSTANTIATE_TEST_SUITE_P(Resources, EditorArtStrip, testing::ValuesIn(Strips()), Name);

// Knobs redraw their piece of the page under them: the corners of a knob
// image must let the page show through.
TEST(EditorArtKnobs, CornersAreTransparent) {
  for (int32_t id : {350, 352, 353, 354, 355, 356, 357, 360, 367}) {
    CBitmap bitmap(id);
    ASSERT_TRUE(bitmap.isLoaded()) << id;
    cairo_surface_t* surface = bitmap.getSurface();
    cairo_surface_flush(surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    EXPECT_EQ(data[0] >> 24, 0u) << id;
  }
}

// The filters' tracking knobs (style 1) show their value 5 pixels below the
// centre on a plate of the page (36 x 10): no image of the strip may reach
// under it, or the plate would cut the knob.
TEST(EditorArtKnobs, TheWideStyleLeavesRoomForAValueBelowItsCentre) {
  constexpr int kWidth = 78, kHeight = 38, kImages = 53;
  constexpr int kLabelTop = kHeight / 2 + 5 - 5, kLabelBottom = kHeight / 2 + 5 + 5;
  constexpr int kLabelLeft = kWidth / 2 - 18, kLabelRight = kWidth / 2 + 18;
  CBitmap bitmap(353);
  ASSERT_TRUE(bitmap.isLoaded());
  cairo_surface_t* surface = bitmap.getSurface();
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int k = 0; k < kImages; ++k) {
    int covered = 0;
    for (int y = kLabelTop; y < kLabelBottom; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + (k * kHeight + y) * stride);
      for (int x = kLabelLeft; x < kLabelRight; ++x) covered += (row[x] >> 24) != 0 ? 1 : 0;
    }
    EXPECT_EQ(covered, 0) << "image " << k;
  }
}

}  // namespace
