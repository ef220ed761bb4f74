#include "tools/vsthost/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vsthost {
namespace {

// The temporaries being written, where a signal handler can read them: fixed
// storage, no allocation. A slot is claimed, filled, then marked ready; the
// handler only reads ready ones.
constexpr int kSlots = 4;
enum SlotState : int { kFree, kFilling, kReady };
struct TempSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
TempSlot gSlots[kSlots];

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (gSlots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
      gSlots[i].state.store(kReady, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) gSlots[slot].state.store(kFree, std::memory_order_release);
  slot = -1;
}

extern "C" void RemoveTemporariesAndDie(int sig) {
  for (TempSlot& s : gSlots)
    if (s.state.load(std::memory_order_acquire) == kReady) ::unlink(s.path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string WriteFailureReason(int err) {
  switch (err) {
    case ENOENT: return "no such folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "is a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EROFS: return "read-only file system";
    case EFBIG: return "file too large for this system";
    case EPIPE: return "the reader closed the stream";
    default: return std::strerror(err);
  }
}

void RemoveTemporariesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
  // A file larger than the process may write fails the write (EFBIG) rather
  // than killing the process with its temporary left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

namespace {

// The path a file has, or would get once made: its folder resolved (links,
// "..", "."), then its name. Empty when the folder cannot be resolved.
std::string Resolved(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string resolved;
  if (real != nullptr) {
    resolved = real;
  } else if ((real = ::realpath(Folder(path).c_str(), nullptr)) != nullptr) {
    resolved = std::string(real) + "/" + BaseName(path);
  }
  std::free(real);
  return resolved;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  const std::string ra = Resolved(a);
  return !ra.empty() && ra == Resolved(b);
}

OutputFile::~OutputFile() {
  Discard();
}

std::string OutputFile::Failure(int err) const {
  return "cannot write " + path_ + ": " + WriteFailureReason(err);
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  Unregister(slot_);
  buffer_.clear();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  target_ = path;
  struct stat info {};
  mode_t mode = 0666;
  bool keepMode = false;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = Failure(EISDIR);
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      // A device or FIFO: written in place, never created, truncated or
      // removed. Opening a FIFO waits for its reader, as a shell's would.
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) {
        error = Failure(errno);
        return false;
      }
      return true;
    }
    // The rename would replace a file the user may not write, which a
    // shell's redirection refuses: so does the render.
    if (::access(path.c_str(), W_OK) != 0) {
      error = Failure(errno);
      return false;
    }
    // A link is followed: its target gets the new content, the link stays.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
    mode = info.st_mode & 07777;
    keepMode = true;
  } else if (errno != ENOENT) {
    error = Failure(errno);
    return false;
  } else if (::lstat(path.c_str(), &info) == 0) {
    // A link to nothing is someone's: the render does not replace it.
    error = "cannot write " + path + ": a link to a missing file";
    return false;
  }
  const std::string stem = Folder(target_) + "/." + BaseName(target_) + ".part-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = stem + std::to_string(attempt);
    slot_ = Register(temp_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int err = errno;
    Unregister(slot_);
    temp_.clear();
    if (err != EEXIST) {
      error = Failure(err);
      return false;
    }
  }
  if (fd_ < 0) {
    error = Failure(EEXIST);
    return false;
  }
  // The replaced file keeps who may read it; a new one gets the umask's say.
  if (keepMode) (void)::fchmod(fd_, mode);
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size, std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": not open";
    return false;
  }
  const auto* bytes = static_cast<const char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  constexpr std::size_t kFlushBytes = 1 << 20;
  return buffer_.size() < kFlushBytes || Flush(error);
}

bool OutputFile::Flush(std::string& error) {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Failure(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": not open";
    return false;
  }
  if (!Flush(error)) {
    Discard();
    return false;
  }
  const int closed = ::close(fd_);
  const int closeErr = errno;
  fd_ = -1;
  if (closed != 0) {
    error = Failure(closeErr);
    Discard();
    return false;
  }
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      error = Failure(errno);
      Discard();
      return false;
    }
    temp_.clear();
  }
  Unregister(slot_);
  return true;
}

}  // namespace vsthost
