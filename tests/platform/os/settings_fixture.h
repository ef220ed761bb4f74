// Points the settings store at a fresh temporary folder for one test and
// removes it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes raw bytes as the machine-wide or the user file.
  void WriteMachineFile(const std::string& bytes) const;
  void WriteUserFile(const std::string& bytes) const;
  std::string ReadUserFile() const;

  std::string root_;
  std::string userFile_;
  std::string machineFile_;
};
