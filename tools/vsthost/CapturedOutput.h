// What a plug-in prints during one call, held back: the host decides whether
// it reaches the user (a refused chunk gets one line of ours instead of the
// plug-in's raw message, which may quote the chunk's binary bytes).
#pragma once

#include <functional>
#include <string>

namespace vsthost {

// Runs call with standard output and standard error going to an unnamed
// temporary file, and returns what was written there. When no temporary can
// be made, call runs with the streams as they are and the result is empty.
std::string CaptureOutput(const std::function<void()>& call);

}  // namespace vsthost
