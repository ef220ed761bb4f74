// `vsthost info` on both built libraries shows what a user or a host scanner
// reads about the instrument.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/product/product_support.h"

namespace product_test {
namespace {

// Runs the host tool's info command and returns everything it printed on stdout, with stderr
// discarded; a pipe that cannot be opened gives an empty string, which the test's emptiness
// assertion then reports.
std::string RunInfo(const char* library) {
  const std::string command = std::string("'") + VSTHOST_PATH + "' info '" + library + "' 2>/dev/null";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

bool HasLine(const std::string& text, const std::string& line) {
  // Matches whole lines only: the line must follow a newline or start the text, and must end in a
  // newline, so "outputs: 6" never matches "outputs: 60", and "name: Velmot3" matches "name:
  // Velmot3\n..." via the rfind at position 0.
  return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

using ProductInfoTest = ProductFixture;

TEST_F(ProductInfoTest, ShowsIdentityOutputsAndCountsOfBothBuilds) {
  struct Expected {
    const char* library;
    std::vector<std::string> lines;
  };
  const Expected builds[] = {
      {SURROUND_PATH,
       {"name: Velmot3", "vendor: Quarnel", "product: Velmot3", "vendor version: 3610", "unique id: Vmt3 (0x566d7433)",
        "category: 2", "inputs: 0", "outputs: 6", "output 0: \"Vmt3 L\" short \"\" flags active stereo",
        "output 1: \"Vmt3 R\" short \"\" flags active stereo", "output 2: \"Vmt3 C\" short \"\" flags active",
        "output 3: \"Vmt3 Lfe\" short \"\" flags active", "output 4: \"Vmt3 LS\" short \"\" flags active stereo",
        "output 5: \"Vmt3 RS\" short \"\" flags active stereo", "programs: 128", "parameters: 602"}},
      {STEREO_PATH,
       {"name: Velmot3", "vendor: Quarnel", "product: Velmot3", "vendor version: 3610", "unique id: V2m3 (0x56326d33)",
        "category: 2", "inputs: 0", "outputs: 2", "output 0: \"Velmot3\" short \"\" flags active stereo",
        "output 1: \"Velmot3\" short \"\" flags active stereo", "programs: 128", "parameters: 602"}},
  };
  for (const Expected& build : builds) {
    const std::string info = RunInfo(build.library);
    ASSERT_FALSE(info.empty()) << build.library;
    for (const std::string& line : build.lines) EXPECT_TRUE(HasLine(info, line)) << build.library << ": " << line;
    // The leading newline finds the general flags line, not the per-output lines, which carry "
    // flags " mid-line.
    const size_t flags = info.find("\nflags: ");
    ASSERT_NE(flags, std::string::npos);
    // Takes the text from just past that newline up to the next one; with no later newline, substr
    // clamps and takes the rest.
    const std::string flagLine = info.substr(flags + 1, info.find('\n', flags + 1) - flags - 1);
    EXPECT_NE(flagLine.find("synth"), std::string::npos) << flagLine;
    EXPECT_NE(flagLine.find("chunks"), std::string::npos) << flagLine;
    // Every host parameter answers, the last one included.
    EXPECT_NE(info.find("\nparameter 601: name \""), std::string::npos);
  }
}

}  // namespace
}  // namespace product_test
