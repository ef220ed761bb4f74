#include "platform/vst/AEffEditor.h"

AEffEditor::AEffEditor(AudioEffect* effect) : effect(effect) {}

AEffEditor::~AEffEditor() = default;

bool AEffEditor::getRect(ERect** rect) {
  *rect = nullptr;
  return false;
}

// The base editor has no window of its own; it only remembers the parent so
// that isOpen tells the truth.
bool AEffEditor::open(void* ptr) {
  systemWindow = ptr;
  return false;
}

void AEffEditor::close() {
  systemWindow = nullptr;
}

bool AEffEditor::isOpen() {
  return systemWindow != nullptr;
}

void AEffEditor::idle() {}

bool AEffEditor::onKeyDown(VstKeyCode&) {
  return false;
}

bool AEffEditor::onKeyUp(VstKeyCode&) {
  return false;
}

bool AEffEditor::onWheel(float) {
  return false;
}

bool AEffEditor::setKnobMode(VstInt32) {
  return false;
}
