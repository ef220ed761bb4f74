// The factory the entry points call. The process locale is left alone: the
// host owns it, and every number we format or parse uses the C locale.
#include <new>

#include "platform/vst/PluginFactory.h"
#include "product/Dravo.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
  return new (std::nothrow) Dravo_c(audioMaster);
}
