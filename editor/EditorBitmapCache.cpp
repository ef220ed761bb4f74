#include "editor/EditorBitmapCache.h"

#include <atomic>
#include <new>

#include "platform/gui/CBitmap.h"
#include "platform/gui/PngDecode.h"
#include "platform/gui/PngResources.h"
#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/os/Lock.h"

namespace EditorBitmapCache {

namespace {

// Made once at load in the library's own static storage and never destroyed:
// editors of instances that outlive static destruction still find it, and a
// host that unloads the library takes the storage with it (a heap object
// would be lost at every unload).
alignas(Lock_c) unsigned char gLockStorage[sizeof(Lock_c)];
Lock_c* const gEditorBitmapLock = new (gLockStorage) Lock_c();
CBitmap* gBitmaps[kMaxResourceId + 1] = {};
std::atomic<int32_t> gLiveCount{0};
std::atomic<int64_t> gDecodeCount{0};

}  // namespace

bool AddEditor() {
  if (gEditorBitmapLock == nullptr) return false;
  LockGuard_c guard(*gEditorBitmapLock);
  if (gLiveCount.fetch_add(1) == 0) {
    for (CBitmap*& b : gBitmaps) b = nullptr;
  }
  return true;
}

void RemoveEditor() {
  if (gEditorBitmapLock == nullptr) return;
  LockGuard_c guard(*gEditorBitmapLock);
  if (gLiveCount.fetch_sub(1) != 1) return;
  for (CBitmap*& b : gBitmaps) {
    if (b != nullptr) b->forget();
    b = nullptr;
  }
}

int32_t LiveCount() {
  return gLiveCount.load();
}

CBitmap* Get(int32_t id) {
  // Decoding allocates and takes a lock an editor may hold for long.
  DRAVO_ASSERT(!platform::IsAudioThread());
  if (id < 0 || id > kMaxResourceId || gEditorBitmapLock == nullptr) return nullptr;
  LockGuard_c guard(*gEditorBitmapLock);
  if (gBitmaps[id] == nullptr) {
    gDecodeCount.fetch_add(1);
    CBitmap* bitmap = new (std::nothrow) CBitmap(id);
    if (bitmap != nullptr && !bitmap->isLoaded()) {
      bitmap->forget();
      bitmap = nullptr;
    }
    gBitmaps[id] = bitmap;
  }
  return gBitmaps[id];
}

bool PictureSize(int32_t id, CCoord& width, CCoord& height) {
  if (id < 0 || id > kMaxResourceId) return false;
  const PngResource* resource = gui::FindPngResource(id);
  int w = 0;
  int h = 0;
  if (resource == nullptr || !gui::PngSize(resource->data, resource->size, w, h)) return false;
  width = w;
  height = h;
  return true;
}

bool IsCached(int32_t id) {
  if (id < 0 || id > kMaxResourceId || gEditorBitmapLock == nullptr) return false;
  LockGuard_c guard(*gEditorBitmapLock);
  return gBitmaps[id] != nullptr;
}

int64_t DecodeCount() {
  return gDecodeCount.load();
}

}  // namespace EditorBitmapCache
