// The PNG pictures a library carries, by resource id.
//
// A library embeds its pictures at build time: the CMake helper
// dravo_png_resources (platform/gui/PngResources.cmake) turns a list of
// "<id>=<file.png>" pairs into a generated source that holds each file as a
// byte array and registers the table from a static initialiser. CBitmap
// (resource id) looks the id up here, so code only ever names ids.
// Registration happens while the library loads, before any editor exists;
// lookups take a short lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct PngResource {
  int32_t id;
  const unsigned char* data;
  size_t size;
};

namespace gui {

// Adds a table (kept by pointer: it must live as long as the library). Ids of
// a later table hide the same ids of earlier ones. False when the registry is
// full.
bool RegisterPngResources(const PngResource* table, int32_t count);
// Removes a table registered before (tests register their own).
void UnregisterPngResources(const PngResource* table);
// The resource with that id, or null.
const PngResource* FindPngResource(int32_t id);

}  // namespace gui
