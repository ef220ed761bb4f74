// DravoEditor_c, where each file button's chooser opens: beside the file the
// button works on. Presets open in the shown bank, samples and wavetables in
// their sample's folder, the tuning in its file's; the start-up preset in
// its own folder, else the shown bank. Exports keep their own remembered
// folder: a trimmed copy is rarely wanted beside its source.
#include <string>

#include "framework/FileList.h"
#include "framework/PathOps.h"
#include "product/editor/DravoEditor.h"

namespace {

using namespace dravo_map;

// A button of one of count generators at first + g: g, else -1.
int32_t Generator(int32_t slot, int32_t first, int32_t count) {
  return slot >= first && slot < first + count ? slot - first : -1;
}

}  // namespace

std::string DravoEditor_c::FileWorkPath(int32_t slot) {
  constexpr int32_t kGenerators = 4;
  constexpr int32_t kLoopSamplers = 2;
  if (int32_t g = Generator(slot, kTimeSampleLoad, kGenerators); g >= 0) return SlotText(kTimeSampleName + g);
  if (int32_t g = Generator(slot, kWavetableLoad, kGenerators); g >= 0) return SlotText(kWavetableShownName + g);
  if (int32_t g = Generator(slot, kLoopLoad, kLoopSamplers); g >= 0) return SlotText(kLoopName + g);
  if (slot == kTuningLoad) return SlotText(kTuningFile);
  if (slot == kStartupPresetSet) {
    const std::string startup = SlotText(kStartupPreset);
    if (!startup.empty()) return startup;
  }
  if (slot == kPresetLoadPath || slot == kPresetSavePath || slot == kStartupPresetSet) {
    EditorEngine_i* engine = GetEngine();
    FileList_c* const* banks = engine != nullptr ? engine->GetFileLists(false, false) : nullptr;
    // A bank is shown only where its folder is: a start-up bank that is not
    // installed names one that is not there, and its parent is no bank.
    if (banks != nullptr && banks[0] != nullptr && pathops::IsFolder(banks[0]->GetFolder()))
      return banks[0]->GetFolder();
  }
  return {};
}
