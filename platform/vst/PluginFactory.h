// The one function each plug-in library defines: it builds the plug-in
// object for a host. The entry points (platform/vst/entry/PluginEntry.cpp)
// call it after the host has answered its version query, and hand the host
// the object's effect record.
//
//   AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
//   {
//       return new MyPlugin(audioMaster);
//   }
//
// It may throw (the entry turns that into "no plug-in") or return null.
// The object is deleted by the host's effClose.
#pragma once

#include "platform/vst/AudioEffect.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
