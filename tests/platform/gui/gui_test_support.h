// Test helpers for the GUI layer: pictures made in memory, registered as PNG
// resources for the length of a test.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/gui/CControl.h"
#include "platform/gui/GuiTypes.h"
#include "platform/gui/PngResources.h"
#include "platform/gui/ScriptedPlatform.h"

namespace guitest {

inline std::vector<unsigned char> EncodePng(cairo_surface_t* surface) {
  std::vector<unsigned char> bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  return bytes;
}

// A picture drawn by a function into a w x h ARGB32 surface.
inline std::vector<unsigned char> DrawPng(int w, int h, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> bytes = EncodePng(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

inline std::vector<unsigned char> SolidPng(int w, int h, CColor c) {
  return DrawPng(w, h, [&](cairo_t* cr) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  });
}

// Registers PNG data under ids for its own lifetime.
class TestResources {
 public:
  TestResources() = default;
  ~TestResources() {
    if (!table_.empty()) gui::UnregisterPngResources(table_.data());
  }
  TestResources(const TestResources&) = delete;
  TestResources& operator=(const TestResources&) = delete;

  void Add(int32_t id, std::vector<unsigned char> bytes) { data_[id] = std::move(bytes); }
  void Register() {
    if (!table_.empty()) gui::UnregisterPngResources(table_.data());
    table_.clear();
    for (auto& [id, bytes] : data_) table_.push_back(PngResource{id, bytes.data(), bytes.size()});
    gui::RegisterPngResources(table_.data(), static_cast<int32_t>(table_.size()));
  }

 private:
  std::map<int32_t, std::vector<unsigned char>> data_;
  std::vector<PngResource> table_;
};

inline bool SameColour(CColor a, CColor b, int tolerance = 0) {
  auto near = [&](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
  return near(a.red, b.red) && near(a.green, b.green) && near(a.blue, b.blue) && near(a.alpha, b.alpha);
}

// Counts the changes controls report and remembers the last control.
class RecordingListener : public CControlListener {
 public:
  void valueChanged(CDrawContext*, CControl* control) override {
    ++changes;
    last = control;
  }
  int changes = 0;
  CControl* last = nullptr;
};

}  // namespace guitest
