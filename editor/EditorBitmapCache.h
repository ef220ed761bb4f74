// EditorBitmapCache: the bitmaps of every editor in the library, by PNG
// resource id 0..600, shared by all plug-in instances of the process.
//
// The first editor constructed starts from an empty table; the last one
// destroyed releases every bitmap. The table and the live-editor count are
// guarded by one lock made by a static initialiser while the library loads
// and kept for the life of the process. A resource that is missing or cannot
// be decoded gives null and is not cached, so a later request tries again.
#pragma once

#include <cstdint>

class CBitmap;
class Lock_c;

namespace EditorBitmapCache {

constexpr int32_t kMaxResourceId = 600;

// Null when the lock could not be made at load.
Lock_c* GetLock();
// A new editor: returns false (and counts nothing) without the lock.
bool AddEditor();
// An editor goes; the last one releases the bitmaps.
void RemoveEditor();
int32_t LiveCount();
// The cached bitmap (not remembered for the caller), made on first use.
CBitmap* Get(int32_t id);
// Whether the id is in the table now (tests).
bool IsCached(int32_t id);

}  // namespace EditorBitmapCache
