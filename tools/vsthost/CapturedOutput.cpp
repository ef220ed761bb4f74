/*
 * Redirects descriptors 1 and 2 to an unnamed temporary file for the length of one call, then
 * restores them from saved duplicates and reads the file back into a string.
 */
#include "tools/vsthost/CapturedOutput.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace vsthost {

std::string CaptureOutput(const std::function<void()>& call) {
  std::FILE* sink = std::tmpfile();
  const int savedOut = ::dup(1);
  const int savedErr = ::dup(2);
  if (sink == nullptr || savedOut < 0 || savedErr < 0) {
    if (sink != nullptr) std::fclose(sink);
    if (savedOut >= 0) ::close(savedOut);
    if (savedErr >= 0) ::close(savedErr);
    call();
    return {};
  }
  // Both C++ and C buffers are flushed before the switch, so earlier text reaches the real
  // streams, and again after the call, so the plug-in's buffered text lands in the file.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::dup2(fileno(sink), 1);
  ::dup2(fileno(sink), 2);
  call();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  std::string text;
  // Writing left the position at the end; rewind before reading back.
  std::rewind(sink);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) text.append(buffer, n);
  std::fclose(sink);
  return text;
}

}  // namespace vsthost
