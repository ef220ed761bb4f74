/*
 * A named view container that refuses to adopt views already placed elsewhere and can tell whether
 * it sits inside a given container.
 */
#include "editor/CModulFrameZu.h"

#include <cstdio>

CModulFrameZu::CModulFrameZu(CCoord x, CCoord y, CCoord width, CCoord height, CFrame* frame, CBitmap* background,
                             const char* name)
    : CViewContainer(CRect(x, y, x + width, y + height), frame, background) {
  // A null name becomes empty, and longer names are cut to 63 characters.
  std::snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : "");
}

CModulFrameZu::~CModulFrameZu() = default;

bool CModulFrameZu::addView(CView* view) {
  // A null view, or one that already has a parent, is refused with false, so the same view never
  // lands in two lists.
  if (view == nullptr || view->getParentView() != nullptr) return false;
  return CViewContainer::addView(view);
}

bool CModulFrameZu::IsInside(const CViewContainer* container) const {
  if (container == nullptr) return false;
  const CView* below = this;
  // Walks up the parent chain, checking at each step that the parent is a container that lists the
  // view below it. A break in that link ends the walk with false.
  for (const CView* parent = getParentView(); parent != nullptr; parent = parent->getParentView()) {
    const auto* holder = dynamic_cast<const CViewContainer*>(parent);
    if (holder == nullptr || !holder->isChild(below)) return false;
    if (holder == container) return true;
    below = parent;
  }
  return false;
}
