// The effects page: six effect slots in three columns of two. Each slot has
// its switch and type menu above its panel and its wet level as a drawbar
// beside it; the panels themselves are the racks' (DravoEffectPanels.cpp).
#include <new>

#include "controls/CDrawbarZu.h"
#include "editor/CModulFrameZu.h"
#include "product/editor/DravoEditor.h"
#include "editor/Edit.h"

namespace {

struct EffectSlotHead {
  CPoint menu;
  CPoint operation;
  CRect wet;
};

constexpr int32_t kSlots = 6;
const EffectSlotHead kHeads[kSlots] = {
    {{111, 12}, {59, 7}, CRect(246, 45, 256, 118)},  {{111, 264}, {59, 265}, CRect(246, 163, 256, 236)},
    {{352, 12}, {300, 7}, CRect(489, 45, 499, 118)}, {{352, 264}, {300, 265}, CRect(489, 163, 499, 236)},
    {{594, 12}, {542, 7}, CRect(731, 45, 741, 118)}, {{594, 264}, {542, 265}, CRect(731, 163, 741, 236)},
};
constexpr int32_t kFirstType = dravo_map::kEffectType;
constexpr int32_t kFirstOperation = dravo_map::kEffectOperation;
constexpr int32_t kFirstWet = dravo_map::kFxWet;
constexpr CCoord kWetHandle = 8;

}  // namespace

void DravoEditor_c::BuildEffectsPage() {
  CModulFrameZu* page = GetSubFrame(kFxPage);
  if (page == nullptr) return;
  for (int32_t i = 0; i < kSlots; ++i) {
    const EffectSlotHead& head = kHeads[i];
    AddMenuPlain(page, fxMenuColour_, kFirstType + i, head.menu.h, head.menu.v, 126, 12, true, true, 0, kCenterText);
    AddOnOffButton(page, kFirstOperation + i, head.operation.h, head.operation.v, GetArt(dravoart::kOnOffSwitch), false);
    Edit* edit = GetEdit(kFirstWet + i);
    if (edit == nullptr) continue;
    auto* bar = new (std::nothrow)
        CDrawbarZu(head.wet, kWetHandle, edit, kFirstWet + i, GetArt(dravoart::kWetHandle), page->getBackground());
    if (bar == nullptr) continue;
    bar->SetTransparent(true);
    bar->SetInverted(true);
    edit->BindModDepthControl(bar, kFirstWet + i, this, GetEngine(), page);
  }
}
