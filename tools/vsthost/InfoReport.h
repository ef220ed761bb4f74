// `vsthost info`: what a plug-in says about itself, one "key: value" line per
// fact so that scripts and tests can grep it.
#pragma once

#include "tools/vsthost/PluginInstance.h"

#include <ostream>

namespace vsthost {

std::string DecodeEffectFlags(VstInt32 flags);
std::string DecodePinFlags(VstInt32 flags);
void WriteInfo(PluginInstance& plugin, std::ostream& out);

}  // namespace vsthost
