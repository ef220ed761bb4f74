// Files the host writes (renders, saved chunks). A path that is a regular
// file, or names none yet, is written under a temporary name beside it and
// renamed over it only once whole: a failed or interrupted run leaves the old
// file byte for byte as it was. A device or FIFO is written as a stream, in
// place. Nothing but the temporary file of our own is ever removed, so a
// failure can never unlink a device node, a FIFO or someone's file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vsthost {

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // On failure error is one line: "cannot write <path>: <reason>".
  bool Open(const std::string& path, std::string& error);
  bool Write(const void* data, std::size_t size, std::string& error);
  // Everything written reaches the file and the file takes the path's name.
  bool Commit(std::string& error);
  // Drops what was written: the temporary file goes, the path is untouched.
  void Discard();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  bool Flush(std::string& error);
  std::string Failure(int err) const;
  int fd_ = -1;
  int slot_ = -1;  // the temporary's place in the interrupt registry
  std::string path_;
  std::string target_;  // what the temporary replaces (a symbolic link's target)
  std::string temp_;    // empty when writing a stream in place
  std::vector<char> buffer_;
};

// Words for why a write failed ("no such folder", "disk full", ...).
std::string WriteFailureReason(int err);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being written
// before the process ends by the signal as it would have, and turns a closed
// pipe into a write error instead of a silent death. For the command only: it
// sets process-wide signal dispositions.
void RemoveTemporariesOnInterrupt();

// Whether two paths name the same file (any spelling, links), also one that
// does not exist yet: two outputs on one new path would replace each other.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vsthost
