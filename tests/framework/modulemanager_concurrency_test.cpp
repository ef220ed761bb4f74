// The process-wide module clipboard under two plug-in instances on their own
// threads: copies and pastes interleave, and every paste sees one whole block.
#include <gtest/gtest.h>

#include <thread>

#include "framework/ModuleManager.h"
#include "framework/Part.h"
#include "platform/os/Lock.h"

namespace {

// A part with one parameter set of three values (Version, A and B) that the threads copy and
// paste. The constructor sets it up alone, passing a null shared set.
class CountPart : public Part_c {
 public:
  CountPart() {
    ParaSet_c* shared = nullptr;
    SetupParameters(&shared, 1);
  }
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("CNT1"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    // If the set cannot be adopted, no parameters are defined.
    if (!AdoptParameterSet(shared, sets, 3)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[1].DefineNumeric("A", "", 0.0f, 0, 100000, 0, 0, 0);
    p[2].DefineNumeric("B", "", 0.0f, 0, 100000, 0, 0, 0);
    paraSet_->CopyFirstSetToAll();
  }
};

// A shell that hands out its two locks only for instrument 0 and does nothing for the other calls.
class QuietShell : public ModuleManagerShell_i, public FileDialogOwner_i {
 public:
  bool GetModuleProductName(char* text) override {
    CopyText(text, "Velmot3", kPathSize);
    return true;
  }
  Lock_c* GetRenderLockA(int32_t instrument) override { return instrument == 0 ? &lockA : nullptr; }
  Lock_c* GetParameterLock(int32_t instrument) override { return instrument == 0 ? &lockB : nullptr; }
  void EnableEventInput(int32_t, bool) override {}
  void PropagateMirrors() override {}
  void RefreshInstrument(int32_t) override {}
  void RefreshEditor() override {}
  Lock_c lockA;
  Lock_c lockB;
};

// The copier writes the same i to A and B and then copies the part. The paster checks that a
// successful paste has equal A and B, and a block half from one copy and half from another would
// break that. torn is written only by the paste thread and read after both joins.
TEST(ModuleClipboardThreads, PastesNeverSeeAHalfWrittenBlock) {
  ModuleManager_c::ClearClipboard();
  QuietShell shellA, shellB;
  ModuleManager_c copier(&shellA, &shellA), paster(&shellB, &shellB);
  CountPart source, target;
  bool torn = false;
  std::thread copyThread([&] {
    for (int i = 1; i <= 2000; ++i) {
      source.GetParaSet()->SetInt(0, 1, i);
      source.GetParaSet()->SetInt(0, 2, i);
      copier.CopyModule(&source, 0);
    }
  });
  std::thread pasteThread([&] {
    for (int i = 0; i < 2000; ++i) {
      if (paster.PasteModule(&target, 0) && target.GetParaSet()->GetInt(0, 1) != target.GetParaSet()->GetInt(0, 2))
        torn = true;
    }
  });
  copyThread.join();
  pasteThread.join();
  EXPECT_FALSE(torn);
}

}  // namespace
