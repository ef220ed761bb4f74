// EditorBitmapCache: the bitmaps of every editor in the library, by PNG
// resource id 0..600, shared by all plug-in instances of the process.
//
// Decoding is what costs (tens of megabytes and a large part of a second for
// a whole editor), and most instances never show their editor: a picture is
// decoded on its first Get, which only an editor's open makes, on the thread
// that opens it (the GUI thread). Constructing an editor reads its size from
// the background's PNG header alone (PictureSize). Creating, opening and
// rate changes of a plug-in, and the audio thread, never touch the pictures.
//
// Lifetime: the table lives while any editor object exists (each instance
// keeps its editor object for its whole life). Closing an editor keeps the
// decoded pictures, so the next open of any instance's editor reuses them;
// the last editor destroyed releases every bitmap. The table and the
// live-editor count are guarded by one lock made by a static initialiser
// while the library loads and kept for the life of the process. A resource
// that is missing or cannot be decoded gives null and is not cached, so a
// later request tries again.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

class CBitmap;
class Lock_c;

namespace EditorBitmapCache {

constexpr int32_t kMaxResourceId = 600;

// A new editor: returns false (and counts nothing) without the lock.
bool AddEditor();
// An editor goes; the last one releases the bitmaps.
void RemoveEditor();
int32_t LiveCount();
// The cached bitmap (not remembered for the caller), decoded on first use.
// Never on the audio thread.
CBitmap* Get(int32_t id);
// The size of the picture with that id from its header, decoding nothing;
// false for an id outside the table, a missing resource or a damaged header.
bool PictureSize(int32_t id, CCoord& width, CCoord& height);
// Whether the id is in the table now (tests).
bool IsCached(int32_t id);
// Pictures the cache decoded (or tried to) since the library was loaded
// (tests and benchmarks: creating an instance decodes none).
int64_t DecodeCount();

}  // namespace EditorBitmapCache
