// Every page of both builds' editors as a person sees it on a private X
// server: written as pictures for review and read back for what a reader
// needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/editor/product/editor_session_support.h"

namespace {

using x11user::IdleUntil;
using x11user::kHeight;
using x11user::kPages;
using x11user::kWidth;
using x11user::Screen;

// Each build has a name, used in picture file names and test names, and the path of its library.
struct Build {
  const char* name;
  const char* path;
};

// Overriding LibraryPath makes the session fixture load the library of the build this instance
// runs for, rather than the fixture's own default.
class EditorPages : public x11user::EditorSessionFixture, public testing::WithParamInterface<Build> {
 protected:
  const char* LibraryPath() const override { return GetParam().path; }
};

// Uses $DRAVO_SCREENSHOT_DIR when it is set and not empty; otherwise the folder fixed at build
// time by SCREENSHOT_DIR.
std::string PictureFolder() {
  const char* dir = std::getenv("DRAVO_SCREENSHOT_DIR");
  return dir != nullptr && dir[0] != 0 ? dir : SCREENSHOT_DIR;
}

// Indexed by the page number that ClickTab and ShownPage use, and part of each picture's file
// name: page 4 of the stereo build becomes "stereo-fx.png".
const char* const kPageNames[kPages] = {"main", "gen12", "gen34", "filter", "fx", "mod", "setup"};

TEST_P(EditorPages, EveryPageIsWrittenAsAPicture) {
  ASSERT_EQ(plugin_->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
  for (int p = 0; p < kPages; ++p) {
    ClickTab(p);
    ASSERT_TRUE(IdleUntil(*plugin_, [&] { return ShownPage(*screen_) == p; })) << p;
    // A few more idle passes after the page is shown, before the whole window is grabbed.
    for (int i = 0; i < 3; ++i) plugin_->Dispatch(effEditIdle);
    const std::vector<uint32_t> pixels = screen_->Grab(0, 0, kWidth, kHeight);
    const std::string path = PictureFolder() + "/" + GetParam().name + "-" + kPageNames[p] + ".png";
    EXPECT_TRUE(x11user::WritePng(path, pixels, kWidth, kHeight)) << path;
  }
  plugin_->Dispatch(effEditClose);
}

// The name generator gives the instances the names "surround" and "stereo" instead of their
// indices.
INSTANTIATE_TEST_SUITE_P(Builds, EditorPages,
                         testing::Values(Build{"surround", SURROUND_PATH}, Build{"stereo", STEREO_PATH}),
                         [](const testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
