/*
 * Checks that concurrent writers of the settings store lose no value, first with several threads
 * and then with child processes. Each writer uses its own name prefix and counts its own failed
 * writes, so no counter is shared. After all writers finish, ExpectAll reads every name back and
 * checks its value.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/os/SettingsStore.h"
#include "settings_fixture.h"

extern char** environ;

namespace {

using platform::SettingsStore;

class SettingsConcurrency : public SettingsFixture {
 protected:
  // Counts names that are missing or hold a value other than "value i", so one assertion reports
  // every loss for the prefix.
  void ExpectAll(const std::string& prefix, int count) {
    int missing = 0;
    for (int i = 0; i < count; ++i) {
      std::string out;
      const std::string name = prefix + std::to_string(i);
      if (!SettingsStore::Read(name.c_str(), out) || out != "value " + std::to_string(i)) ++missing;
    }
    EXPECT_EQ(missing, 0) << prefix;
  }
};

void WriteMany(const std::string& prefix, int count, int* failures) {
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    const std::string value = "value " + std::to_string(i);
    if (!SettingsStore::Write(name.c_str(), value.c_str())) ++*failures;
  }
}

TEST_F(SettingsConcurrency, ThreadsWritingDifferentNamesLoseNone) {
  constexpr int kThreads = 4;
  constexpr int kEach = 60;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread gets its own failures slot, so the plain ints need no lock.
    threads.emplace_back(WriteMany, "Thread" + std::to_string(t) + "_", kEach, &failures[t]);
  }
  // Readers run alongside: they must always see a whole file.
  int readerMisses = 0;
  // The reader writes its own value and then reads it back many times while the writers rewrite
  // the file. A torn or half-written file would lose "Stable".
  std::thread reader([&] {
    ASSERT_TRUE(SettingsStore::Write("Stable", "here"));
    for (int i = 0; i < 200; ++i) {
      std::string out;
      if (!SettingsStore::Read("Stable", out) || out != "here") ++readerMisses;
    }
  });
  for (auto& t : threads) t.join();
  reader.join();
  EXPECT_EQ(readerMisses, 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0);
    ExpectAll("Thread" + std::to_string(t) + "_", kEach);
  }
}

TEST_F(SettingsConcurrency, ProcessesWritingDifferentNamesLoseNone) {
  constexpr int kEach = 80;
  std::vector<pid_t> children;
  for (const char* prefix : {"ProcA_", "ProcB_"}) {
    std::string count = std::to_string(kEach);
    // The writer program is spawned with environ, so it inherits the settings file paths that the
    // fixture put into the environment.
    char* argv[] = {const_cast<char*>(DRAVO_SETTINGS_WRITER), const_cast<char*>(prefix), count.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, DRAVO_SETTINGS_WRITER, nullptr, nullptr, argv, environ), 0);
    children.push_back(pid);
  }
  // This process writes too, so three writers compete.
  int failures = 0;
  WriteMany("Self_", kEach, &failures);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed or wrote nothing useful fails here, before the values are checked.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(failures, 0);
  ExpectAll("ProcA_", kEach);
  ExpectAll("ProcB_", kEach);
  ExpectAll("Self_", kEach);
}

}  // namespace
