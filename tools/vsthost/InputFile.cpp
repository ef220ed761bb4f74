#include "tools/vsthost/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsthost {

bool ReadInputFile(const std::string& path, const char* kind, std::size_t limit, std::vector<uint8_t>& data,
                   std::string& error) {
  data.clear();
  const std::string name = std::string(kind) + " " + path;
  // Non-blocking, so opening a FIFO that has no writer returns at once; the
  // type check below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    error = "cannot open " + name + ": " + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = name + " is a folder, not a file";
    ok = false;
  } else if (!S_ISREG(info.st_mode)) {
    error = name + " is not a regular file";
    ok = false;
  } else if (static_cast<uint64_t>(info.st_size) > limit) {
    error = name + " is too large (" + std::to_string(info.st_size) + " bytes, at most " + std::to_string(limit) + ")";
    ok = false;
  }
  if (ok) {
    // The size is only a hint (the file may grow while it is read): the
    // limit holds for what is really read.
    data.reserve(static_cast<std::size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      if (data.size() + static_cast<std::size_t>(n) > limit) {
        error = name + " is too large (more than " + std::to_string(limit) + " bytes)";
        ok = false;
        break;
      }
      data.insert(data.end(), chunk, chunk + n);
    }
    if (!ok) data.clear();
  }
  ::close(fd);
  return ok;
}

}  // namespace vsthost
