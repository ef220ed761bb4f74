// The two builds of the product from one tree: 5.1 surround (the default) and
// stereo, chosen by defining DRAVO_STEREO_BUILD. Everything that differs
// between them is here.
#pragma once

#include <cstdint>

#include "platform/vst/VstInterface.h"

namespace dravo_build {

#ifdef DRAVO_STEREO_BUILD
constexpr bool kSurround = false;
constexpr VstInt32 kUniqueId = VstFourCC("V2m3");
// Initial layout the shell starts from, then the product's own.
constexpr int32_t kConfigStereoPairs = 2;
constexpr int32_t kLayoutPairs = 1;
constexpr int32_t kLayoutMono = 0;
constexpr const char* kVersionFormat = "%s - Stereo";
#else
constexpr bool kSurround = true;
constexpr VstInt32 kUniqueId = VstFourCC("Vmt3");
constexpr int32_t kConfigStereoPairs = 6;
// The six 5.1 outputs as the shell counts them: two pairs and two mono outputs.
constexpr int32_t kLayoutPairs = 2;
constexpr int32_t kLayoutMono = 2;
constexpr const char* kVersionFormat = "%s - 5.1 Surround";
#endif

}  // namespace dravo_build
