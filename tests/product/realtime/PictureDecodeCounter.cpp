#include "PictureDecodeCounter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<long> gDecoded{0};

}  // namespace

// Exported from the program (the build hides symbols by default). The
// arguments are passed on untouched: their types do not matter here.
extern "C" __attribute__((visibility("default"))) int png_image_finish_read(void* image, const void* background, void* buffer, int32_t rowStride,
                                     void* colourMap) {
  using Finish = int (*)(void*, const void*, void*, int32_t, void*);
  static const auto next = reinterpret_cast<Finish>(dlsym(RTLD_NEXT, "png_image_finish_read"));
  gDecoded.fetch_add(1);
  return next != nullptr ? next(image, background, buffer, rowStride, colourMap) : 0;
}

namespace rtcount {

long PicturesDecoded() {
  return gDecoded.load();
}

}  // namespace rtcount
