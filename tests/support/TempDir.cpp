/*
 * Makes a uniquely named folder under a base folder, builds paths inside it and deletes the whole
 * tree in the destructor; a failure leaves the path empty instead of throwing.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

TempDir::TempDir(const std::string& prefix, const std::string& parent) {
  std::error_code ec;
  const std::string base = parent.empty() ? std::filesystem::temp_directory_path(ec).string() : parent;
  if (base.empty()) return;
  std::filesystem::create_directories(base, ec);
  std::string pattern = base + "/" + prefix + "_XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern then holds the created folder's
  // name.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Touch(const std::string& relative, const std::string& content) const {
  const std::string full = Path(relative);
  // Write errors are not reported; the path is returned either way.
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  const std::string full = Path(relative);
  std::error_code ignored;
  std::filesystem::create_directories(full, ignored);
  return full;
}

}  // namespace testsupport
