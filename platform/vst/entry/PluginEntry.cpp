// The library's exports. Hosts look for VSTPluginMain, older ones for main;
// both lead to the same factory. The export list (cmake/plugin.map) hides
// everything else. Nothing here touches the process locale: the host owns it.
#include "platform/vst/PluginFactory.h"

namespace {

AEffect* createForHost(audioMasterCallback host) {
  // A host that answers no version is not one we can talk to.
  if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
    return nullptr;
  }
  try {
    AudioEffect* effect = createEffectInstance(host);
    return effect != nullptr ? effect->getAeffect() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host);

// "main" cannot be defined under its own name in C++; the assembler label
// gives the symbol that name.
__attribute__((visibility("default"))) AEffect* vstMainEntry(audioMasterCallback host) __asm__("main");

AEffect* VSTPluginMain(audioMasterCallback host) {
  return createForHost(host);
}

AEffect* vstMainEntry(audioMasterCallback host) {
  return createForHost(host);
}

}  // extern "C"
