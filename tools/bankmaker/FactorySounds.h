// The factory banks: every sound with its name, what it sets and the
// samples it plays, and the making of the bank folders.
#pragma once

#include <string>

namespace bankmaker {

// Makes <dataFolder>/Velmot 3 Banks/<bank>/<sound>.fxp with the sample
// copies beside them; scratch is a private folder for the synthesised
// sources. False (with a message) when any sound fails its checks.
bool MakeFactoryBanks(const std::string& dataFolder, const std::string& scratch);

}  // namespace bankmaker
