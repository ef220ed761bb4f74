// Reference counting of the GUI objects (views, bitmaps). An object starts
// with one reference held by whoever made it; remember adds one, forget drops
// one and deletes the object at zero. Containers hold the reference of the
// views added to them and forget it when they remove them with release.
#pragma once

#include <cstdint>

class CBaseObject {
 public:
  CBaseObject() = default;
  virtual ~CBaseObject() = default;
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  void remember() { ++references_; }
  void forget() {
    if (--references_ <= 0) delete this;
  }
  int32_t getNbReference() const { return references_; }

 private:
  int32_t references_ = 1;
};
