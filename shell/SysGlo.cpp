// System settings: the definitions of the one set kept in the settings store.
#include "shell/SysGlo.h"

namespace {

// Each list is its entries padded to one fixed width with no separator. The asserts tie each
// string's length to count times width: "Circular" and "Linear  " make 2 × 8 = 16 characters.
constexpr char kKnobMovementEntries[] = "Circular Linear ";
constexpr char kPanModeEntries[] = "EqVolEqPow";
constexpr char kFontColorEntries[] = "Red     LightRedWhite   ";
static_assert(sizeof(kKnobMovementEntries) - 1 == 2 * 8);
static_assert(sizeof(kPanModeEntries) - 1 == 2 * 5);
static_assert(sizeof(kFontColorEntries) - 1 == 3 * 8);

}  // namespace

// The value name in the settings store is the internal name followed by "SysGlo"; it is left empty
// when the two together do not fit.
SysGlo_c::SysGlo_c(const char* internalName) : SysGloBase_c(internalName, "SysGlo") {}

SysGlo_c::~SysGlo_c() = default;

int32_t SysGlo_c::GetTypeId() {
  // A stored block whose first word differs from this id is refused on load, so changing it
  // abandons every installation's stored settings.
  return ParaSet_c::MakeTypeId("SYPS");
}

void SysGlo_c::SetupGlobalParameters(ParaSet_c** shared) {
  // Stops before defining anything when AdoptParameterSet declines; otherwise the one set of
  // kCount parameters is filled below.
  if (!AdoptParameterSet(shared, 1, kCount)) return;
  ParaSet_c& s = *paraSet_;
  auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
  // Slots 1 and 9 get no definition, so the later numbers keep their stored positions.
  p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p(kKnobMovement).DefineList("Cir/Lin Knob Movement", "", 0, 1, 8, 1, kKnobMovementEntries, nullptr);
  p(kNoteDisplayType).DefineOffOn("NoteDisplayType", 0);
  p(kPadVelocity).DefineOffOn("Pad Velocity", 1);
  p(kPanMode).DefineList("PanMode", "", 0, 1, 5, 1, kPanModeEntries, nullptr);
  p(kJumpToSaveDir).DefineOffOn("Jump To Save Dir", 1);
  p(kFontColor).DefineList("Font Color", "", 0, 2, 8, 0, kFontColorEntries, nullptr);
  p(kDefaultPresetPath).DefineText("Default Preset Path", true, true, nullptr);
  p(kFormerTrFact).DefineNumeric("Former TRFACT stuff", "", 0.0f, 0, 9, 0, 0, 0);
  p(kDataPath).DefineText("Data Path", true, true, nullptr);
  p(kVersionText).DefineText("Version string to display", false, false, nullptr);
  s.CopyFirstSetToAll();
}

// The base loads the stored settings on the first change, keeping the changed value, and rewrites
// the store after every change.
void SysGlo_c::ParameterChanged(int32_t set, int32_t index) {
  SysGloBase_c::ParameterChanged(set, index);
}
