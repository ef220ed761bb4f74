/*
 * Gives each settings test its own temporary folder. SetUp creates the folder and points the two
 * settings environment variables at user and machine files one level below it. TearDown clears
 * both variables and deletes the whole tree.
 */
#include "settings_fixture.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

// Creates only the file's immediate parent folder, which is enough because the root already
// exists. An existing folder makes mkdir fail harmlessly.
void WriteBytes(const std::string& path, const std::string& bytes) {
  const std::string folder = path.substr(0, path.rfind('/'));
  mkdir(folder.c_str(), 0755);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

void SettingsFixture::SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  // Falls back to /tmp when TMPDIR is unset or empty. mkdtemp fills in the X characters in place.
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/dravo_settings_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  // One level deeper than the temporary folder, so writing must create it.
  userFile_ = root_ + "/user/settings";
  machineFile_ = root_ + "/machine/settings";
  setenv("DRAVO_SETTINGS_FILE", userFile_.c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", machineFile_.c_str(), 1);
}

void SettingsFixture::TearDown() {
  unsetenv("DRAVO_SETTINGS_FILE");
  unsetenv("DRAVO_SETTINGS_MACHINE_FILE");
  // FTW_DEPTH visits a folder's entries before the folder, so remove can delete each folder once
  // it is empty. FTW_PHYS removes symbolic links themselves without following them into their
  // targets.
  if (!root_.empty()) nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void SettingsFixture::WriteMachineFile(const std::string& bytes) const {
  WriteBytes(machineFile_, bytes);
}

void SettingsFixture::WriteUserFile(const std::string& bytes) const {
  WriteBytes(userFile_, bytes);
}

std::string SettingsFixture::ReadUserFile() const {
  std::ifstream in(userFile_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
