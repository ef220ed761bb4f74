// File format: UTF-8-agnostic text, one "name=value" line per value; lines
// starting with '#' and empty lines are ignored. In names and values the bytes
// below 0x20, 0x7F, '\' and '=' are written as \xHH (two hex digits); every
// other byte stands for itself, so any text survives and the first raw '='
// always ends the name. A name starting with '#' has it escaped too, so it
// does not read as a comment. A line without '=', with a broken escape or with an
// empty name is skipped; a trailing CR (a file edited elsewhere) is dropped.
//
// A write changes only the line of its own value: every other line, read or
// skipped, is carried over byte for byte, so a line written by another tool or
// damaged by hand is still there for its owner after we save. A settings file
// that is a symbolic link is written through to its target, and the file keeps
// its permission bits. A read-only file is read but never replaced, and
// anything but a regular file in its place (a FIFO, a folder) is neither read
// nor replaced: the writes fail and the user is told once per file and process.

#include "platform/os/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/os/MessageSink.h"

namespace platform {

namespace {

// A settings file is small; anything beyond this is damage and is not read.
constexpr size_t kMaxFileBytes = 16u << 20;

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const char* begin, const char* end, std::string& out) {
  out.clear();
  for (const char* p = begin; p < end; ++p) {
    if (*p != '\\') {
      out.push_back(*p);
      continue;
    }
    if (end - p < 4 || p[1] != 'x') return false;
    const int hi = HexValue(p[2]);
    const int lo = HexValue(p[3]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    p += 3;
  }
  return true;
}

void Escape(const std::string& in, std::string& out, bool isName) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == '=' || (isName && i == 0 && c == '#')) {
      out += "\\x";
      out.push_back(kDigits[u >> 4]);
      out.push_back(kDigits[u & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
}

const char* EnvPath(const char* var) {
  const char* v = std::getenv(var);
  return (v && v[0]) ? v : nullptr;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// Reads the whole file; false when it exists but cannot be read (a missing
// file is an empty one). Only a regular file is read: the open never waits
// (a FIFO in the file's place would hold the plug-in's open for good), and
// what it found is looked at before a byte is read.
bool ReadFileBytes(const std::string& path, std::string& out, bool& tooLarge) {
  out.clear();
  tooLarge = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      tooLarge = true;
      out.append(chunk, kMaxFileBytes - out.size());
      break;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

// One line (without its newline): true with name and value when it holds a
// value, false for comments, blank and damaged lines.
bool ParseLine(const char* p, const char* lineEnd, std::string& name, std::string& value) {
  if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
  if (lineEnd <= p || *p == '#') return false;
  const char* eq = p;
  while (eq < lineEnd && *eq != '=') ++eq;
  return eq < lineEnd && eq > p && Unescape(p, eq, name) && Unescape(eq + 1, lineEnd, value) && !name.empty();
}

void AppendLine(const std::string& name, const std::string& value, std::string& out) {
  Escape(name, out, true);
  out.push_back('=');
  Escape(value, out, false);
  out.push_back('\n');
}

constexpr char kFileHeader[] = "# Quarnel settings\n";

bool FindIn(const SettingsEntries& entries, const char* name, std::string& out) {
  const std::string wanted(name);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (SettingsNamesEqual(it->first, wanted)) {
      out = it->second;
      return true;
    }
  }
  return false;
}

bool ReadFrom(const std::string& path, const char* name, std::string& out) {
  out.clear();
  if (!name || !name[0] || path.empty()) return false;
  std::string bytes;
  bool tooLarge = false;
  if (!ReadFileBytes(path, bytes, tooLarge)) return false;
  // The read stopped inside a line: that line's value would come back cut.
  if (tooLarge) {
    const size_t lastNewline = bytes.rfind('\n');
    bytes.resize(lastNewline == std::string::npos ? 0 : lastNewline + 1);
  }
  const SettingsEntries entries = ParseSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return FindIn(entries, name, out);
}

bool MakeFolders(const std::string& path) {
  // Every folder above the file, made one level at a time.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The file a write replaces: the final target when the path is a symbolic
// link (renaming over the link would turn it into a plain file), else the
// path itself. A link to a file not made yet gives that file's path.
bool ResolveLinks(const std::string& path, std::string& out) {
  std::string current = path;
  // As many links as the system follows itself.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      out = current;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      out = current;
      return true;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
    std::string next(target, static_cast<size_t>(n));
    if (next[0] != '/') {
      const size_t slash = current.rfind('/');
      next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
    }
    current = next;
  }
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Serialises the writers of this process; the flock serialises processes
// (an flock is per open file, so two threads would not exclude each other).
std::mutex gWriteMutex;

class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644)) {
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

enum class Outcome { kWritten, kFailed, kNotAFile, kReadOnly };

// What lies at the target: kWritten when nothing is in the way of a write
// (no file yet, or one we may replace), else why we must leave it as it is.
// A file without any write permission is read-only for the superuser too:
// someone made it so on purpose.
Outcome LookAtTarget(const std::string& target) {
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0) return errno == ENOENT ? Outcome::kWritten : Outcome::kFailed;
  if (!S_ISREG(info.st_mode)) return Outcome::kNotAFile;
  if ((info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return Outcome::kReadOnly;
  return Outcome::kWritten;
}

Outcome WriteLocked(const std::string& target, const char* name, const char* text) {
  const Outcome found = LookAtTarget(target);
  if (found != Outcome::kWritten) return found;
  std::string bytes;
  bool tooLarge = false;
  // Never replace a file we could not read whole: that would drop its values.
  if (!ReadFileBytes(target, bytes, tooLarge) || tooLarge) return Outcome::kFailed;
  const std::string out = RewriteSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name, text);

  mode_t mode = 0644;
  bool keepMode = false;
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    mode = info.st_mode & 0777;
    keepMode = true;
  }
  // Beside the target, so the rename stays on its file system.
  const std::string temp = target + ".tmp." + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Outcome::kFailed;
  // The creation mode passed the umask; an existing file keeps its own bits.
  bool written = !keepMode || fchmod(fd, mode) == 0;
  // fsync before the rename, so a crash leaves the old or the new file, never an empty one.
  written = written && WriteAll(fd, out) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return Outcome::kFailed;
  }
  return Outcome::kWritten;
}

// The files whose refusal was already shown: a settings change comes with
// many writes, and one box per file and process is enough. Under gWriteMutex.
std::set<std::string> gReported;

void Report(Outcome outcome, const std::string& target) {
  const std::string text =
      target +
      (outcome == Outcome::kReadOnly
           ? " is read-only, so settings such as the last preset and the folders are not kept. Make it writable to "
             "keep them."
           : " is not a regular file, so settings such as the last preset and the folders are not kept. Put a file "
             "in its place to keep them.");
  CurrentMessageSink()->ErrorBox("Settings not saved", text.c_str());
}

}  // namespace

bool SettingsNamesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

SettingsEntries ParseSettings(const uint8_t* data, size_t size) {
  SettingsEntries entries;
  if (!data) return entries;
  std::unordered_map<std::string, size_t> index;
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  std::string name;
  std::string value;
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    const char* next = lineEnd < end ? lineEnd + 1 : end;
    if (ParseLine(p, lineEnd, name, value)) {
      auto [it, added] = index.emplace(Folded(name), entries.size());
      if (added) {
        entries.emplace_back(name, value);
      } else {
        entries[it->second].second = value;
      }
    }
    p = next;
  }
  return entries;
}

std::string FormatSettings(const SettingsEntries& entries) {
  std::string text = kFileHeader;
  for (const auto& [name, value] : entries) AppendLine(name, value, text);
  return text;
}

std::string RewriteSettings(const uint8_t* data, size_t size, const std::string& name, const std::string& value) {
  if (!data || size == 0) {
    std::string text = kFileHeader;
    AppendLine(name, value, text);
    return text;
  }
  std::string text;
  text.reserve(size + name.size() + value.size() + 16);
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  std::string lineName;
  std::string lineValue;
  bool written = false;
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    const char* next = lineEnd < end ? lineEnd + 1 : end;
    if (ParseLine(p, lineEnd, lineName, lineValue) && SettingsNamesEqual(lineName, name)) {
      // The first line of the name takes the value (keeping the name as it is
      // spelt there); later ones would read as the newer value, so they go.
      if (!written) AppendLine(lineName, value, text);
      written = true;
    } else {
      text.append(p, next);
    }
    p = next;
  }
  if (!written) {
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    AppendLine(name, value, text);
  }
  return text;
}

std::string SettingsStore::UserPath() {
  if (const char* file = EnvPath("DRAVO_SETTINGS_FILE")) return file;
  // XDG base directories must be absolute; a relative value is ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/Quarnel/settings";
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.config/Quarnel/settings";
}

std::string SettingsStore::MachinePath() {
  if (const char* file = EnvPath("DRAVO_SETTINGS_MACHINE_FILE")) return file;
  return "/etc/xdg/Quarnel/settings";
}

bool SettingsStore::ReadUser(const char* name, std::string& out) {
  return ReadFrom(UserPath(), name, out);
}

bool SettingsStore::ReadMachine(const char* name, std::string& out) {
  return ReadFrom(MachinePath(), name, out);
}

bool SettingsStore::Read(const char* name, std::string& out) {
  return ReadUser(name, out) || ReadMachine(name, out);
}

bool SettingsStore::Write(const char* name, const char* text) {
  if (!name || !name[0] || !text) return false;
  const std::string path = UserPath();
  if (path.empty() || !MakeFolders(path)) return false;

  Outcome outcome = Outcome::kFailed;
  std::string target;
  bool report = false;
  {
    std::lock_guard<std::mutex> processLock(gWriteMutex);
    FileLock fileLock(path + ".lock");
    if (!fileLock.Held() || !ResolveLinks(path, target)) return false;
    outcome = WriteLocked(target, name, text);
    report = (outcome == Outcome::kReadOnly || outcome == Outcome::kNotAFile) && gReported.insert(target).second;
  }
  // Shown with no lock held: a dialog waits for the user, and may store a setting itself.
  if (report) Report(outcome, target);
  return outcome == Outcome::kWritten;
}

}  // namespace platform
