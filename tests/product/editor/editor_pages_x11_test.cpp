// Every page of both builds' editors as a person sees it on a private X
// server: written as pictures for review and read back for what a reader
// needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/CModulFrameZu.h"
#include "product/editor/DravoEditor.h"
#include "platform/gui/CFrame.h"
#include "tests/product/editor/editor_session_support.h"
#include "tests/product/editor/page_reading_support.h"
#include "tests/product/editor/product_editor_support.h"

namespace {

using x11user::IdleUntil;
using x11user::kHeight;
using x11user::kPages;
using x11user::kWidth;
using x11user::Screen;

struct Build {
  const char* name;
  const char* path;
  bool stereo;
};

class EditorPages : public x11user::EditorSessionFixture, public testing::WithParamInterface<Build> {
 protected:
  const char* LibraryPath() const override { return GetParam().path; }
};

std::string PictureFolder() {
  const char* dir = std::getenv("DRAVO_SCREENSHOT_DIR");
  return dir != nullptr && dir[0] != 0 ? dir : SCREENSHOT_DIR;
}

constexpr int kAreaTop = 348;

const char* const kPageNames[kPages] = {"main", "gen12", "gen34", "filter", "fx", "mod", "setup"};

// The editor's layout, built off-screen on a fake engine showing page p: it
// tells where the texts of the page itself (not of the panels that stand in
// for a module's type, which follow the program) lie.
struct PageModel : producteditortest::OpenEditor {
  explicit PageModel(int page, bool stereo = false, int lowerArea = 1) {
    engine.ints[DravoEditor_c::kEditPage] = page;
    engine.ints[DravoEditor_c::kLowerArea] = lowerArea;
    editor->SetStereoBuild(stereo);
    ready = Open();
    Idle();
  }
  void TestBody() override {}
  bool ready = false;
};

// Every page as the built library draws it, written as a picture; the texts
// that the page itself holds are read from it: each on its own background
// with a clear contrast, inside its panel, no caption under a control.
TEST_P(EditorPages, EveryPageIsWrittenAsAPictureAndReads) {
  ASSERT_EQ(plugin_->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
  for (int p = 0; p < kPages; ++p) {
    ClickTab(p);
    ASSERT_TRUE(IdleUntil(*plugin_, [&] { return ShownPage(*screen_) == p; })) << p;
    for (int i = 0; i < 3; ++i) plugin_->Dispatch(effEditIdle);
    const std::vector<uint32_t> pixels = screen_->Grab(0, 0, kWidth, kHeight);
    const std::string name = std::string(GetParam().name) + "-" + kPageNames[p];
    EXPECT_TRUE(x11user::WritePng(PictureFolder() + "/" + name + ".png", pixels, kWidth, kHeight)) << name;
    PageModel model(p);
    ASSERT_TRUE(model.ready);
    CViewContainer* page = model.editor->GetSubFrame(p + 1);
    CViewContainer* window = model.editor->GetMainContainer();
    ASSERT_NE(page, nullptr);
    pagereading::ExpectReadable(model.editor->getFrame(), {&pixels, kWidth, kHeight}, name,
                                [&](const pagereading::Placed& t) {
                                  // Texts of a slot (file names, paths) are the program's, not the page's.
                                  const auto* label = dynamic_cast<const CLabelZu*>(t.view);
                                  return (t.parent == page || t.parent == window) && label->getTag() == 0;
                                });
  }
  plugin_->Dispatch(effEditClose);
}

// The parts area: the 5.1 mixer, which the stereo build folds into its two
// outputs and says so beside the position map.
TEST_P(EditorPages, ThePartsAreaReadsAndTheStereoBuildSaysItFoldsTheMix) {
  ASSERT_EQ(plugin_->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
  ClickTab(0);
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return ShownPage(*screen_) == 0; }));
  const std::vector<uint32_t> before = screen_->Grab(0, kAreaTop, kWidth, kHeight - kAreaTop);
  Click(613 + 23, 327 + 12);
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return screen_->Grab(0, kAreaTop, kWidth, kHeight - kAreaTop) != before; }));
  for (int i = 0; i < 3; ++i) plugin_->Dispatch(effEditIdle);
  const std::vector<uint32_t> pixels = screen_->Grab(0, 0, kWidth, kHeight);
  plugin_->Dispatch(effEditClose);
  const std::string name = std::string(GetParam().name) + "-parts";
  EXPECT_TRUE(x11user::WritePng(PictureFolder() + "/" + name + ".png", pixels, kWidth, kHeight)) << name;
  PageModel model(0, GetParam().stereo, 0);
  ASSERT_TRUE(model.ready);
  CViewContainer* area = model.editor->GetSubFrame(8);
  ASSERT_NE(area, nullptr);
  pagereading::ExpectReadable(model.editor->getFrame(), {&pixels, kWidth, kHeight}, name,
                              [&](const pagereading::Placed& t) { return t.parent == area; });
  // Beside the position map: the note in the stereo build, nothing in the
  // surround one.
  const pagereading::ShownText note =
      pagereading::Measure({&pixels, kWidth, kHeight}, CRect(668, kAreaTop + 24, 758, kAreaTop + 84));
  if (GetParam().stereo) {
    EXPECT_GE(note.contrast, pagereading::kReadableContrast);
  } else {
    EXPECT_LT(note.contrast, 1.5);
  }
}

// The keys area's LEARN switch, clicked by hand: each click shows the other
// state whole (its picture's soft edges drawn on the area's own picture, not
// over the state before), and host updates, a program change and a page change leave
// the shown state as it is.
TEST_P(EditorPages, TheLearnSwitchShowsOneStateAtATime) {
  constexpr int kLearnX = 20, kLearnY = kAreaTop + 56, kLearnSize = 16;
  constexpr int32_t kVolume = 134, kGlide = 480;
  ASSERT_EQ(plugin_->Dispatch(effEditOpen, 0, 0, host_->handle()), 1);
  ClickTab(0);
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return ShownPage(*screen_) == 0; }));
  auto learn = [&] { return screen_->Grab(kLearnX, kLearnY, kLearnSize, kLearnSize); };
  Click(682, kAreaTop - 9);  // "KEYS"
  // The keyboard's white keys show.
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return (screen_->Grab(62, kAreaTop + 120, 1, 1)[0] & 0xFF) > 200; }));
  for (int i = 0; i < 3; ++i) plugin_->Dispatch(effEditIdle);
  const std::vector<uint32_t> off = learn();
  // The lamp's middle: dark while off, amber while on.
  auto lit = [](const std::vector<uint32_t>& p) {
    const uint32_t c = p[(kLearnSize / 2) * kLearnSize + kLearnSize / 2];
    return ((c >> 16) & 0xFF) > 180 && (c & 0xFF) < 120;
  };
  ASSERT_FALSE(lit(off));
  Click(kLearnX + kLearnSize / 2, kLearnY + kLearnSize / 2);
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return learn() != off; }));
  for (int i = 0; i < 3; ++i) plugin_->Dispatch(effEditIdle);
  const std::vector<uint32_t> on = learn();
  EXPECT_TRUE(lit(on));
  Click(kLearnX + kLearnSize / 2, kLearnY + kLearnSize / 2);
  // The off picture again, pixel for pixel: not drawn over the on one.
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return learn() == off; }));
  Click(kLearnX + kLearnSize / 2, kLearnY + kLearnSize / 2);
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return learn() == on; }));
  // What the host does meanwhile changes nothing the switch shows.
  plugin_->SetParameter(kVolume, 0.3f);
  plugin_->SetParameter(kGlide, 0.6f);
  for (int i = 0; i < 5; ++i) plugin_->Dispatch(effEditIdle);
  EXPECT_TRUE(learn() == on);
  plugin_->Dispatch(effSetProgram, 0, 1);
  for (int i = 0; i < 5; ++i) plugin_->Dispatch(effEditIdle);
  EXPECT_TRUE(learn() == on);
  ClickTab(3);
  ASSERT_TRUE(IdleUntil(*plugin_, [&] { return ShownPage(*screen_) == 3; }));
  for (int i = 0; i < 3; ++i) plugin_->Dispatch(effEditIdle);
  EXPECT_TRUE(learn() == on);
  Click(kLearnX + kLearnSize / 2, kLearnY + kLearnSize / 2);
  EXPECT_TRUE(IdleUntil(*plugin_, [&] { return learn() == off; }));
  plugin_->Dispatch(effEditClose);
}

INSTANTIATE_TEST_SUITE_P(Builds, EditorPages,
                         testing::Values(Build{"surround", SURROUND_PATH, false}, Build{"stereo", STEREO_PATH, true}),
                         [](const testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
