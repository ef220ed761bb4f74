#include "editor/CModulFrameZu.h"

#include <cstdio>

CModulFrameZu::CModulFrameZu(CCoord x, CCoord y, CCoord width, CCoord height, CFrame* frame, CBitmap* background,
                             const char* name)
    : CViewContainer(CRect(x, y, x + width, y + height), frame, background) {
  std::snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : "");
}

CModulFrameZu::~CModulFrameZu() = default;
