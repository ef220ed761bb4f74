// A fresh, empty folder for one test's files, removed with everything in it
// when the object goes. Every test folder's temporary files come from here.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  // Made as <parent>/<prefix>_XXXXXX; the parent defaults to the system's
  // temporary folder. Path() is empty when the folder could not be made, so
  // a failed set-up shows as failing file operations and never as writes to
  // (or removal of) a shared folder.
  explicit TempDir(const std::string& prefix = "dravo_test", const std::string& parent = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }
  std::string File(const std::string& name) const { return Path(name); }

  // Writes content to a file inside; returns its full path.
  std::string Touch(const std::string& relative, const std::string& content = "x") const;
  // Makes a folder (and the folders above it) inside; returns its full path.
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace testsupport
