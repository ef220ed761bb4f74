// The state chunk of both built libraries through the test host in separate
// processes: saved after a render, loaded into a fresh process and saved
// again, it gives the same bytes and the same audio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/product/product_support.h"

namespace product_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Render(const char* library, const std::string& args) {
  const std::string command = std::string("'") + VSTHOST_PATH + "' render '" + library + "' " + args + " 2>/dev/null";
  return std::system(command.c_str());
}

using ProductStateTest = ProductFixture;

TEST_F(ProductStateTest, ChunkSavedInOneProcessLoadsIntoAnotherAsTheSameStateAndSound) {
  for (const char* library : {SURROUND_PATH, STEREO_PATH}) {
    SCOPED_TRACE(library);
    for (const char* kind : {"--bank", "--preset"}) {
      SCOPED_TRACE(kind);
      const std::string a = root_ + "/a.chunk";
      const std::string b = root_ + "/b.chunk";
      std::remove(a.c_str());
      std::remove(b.c_str());
      ASSERT_EQ(Render(library, "-o '" + root_ + "/a.wav' --tail 0.2 " + kind + " --save-chunk '" + a + "'"), 0);
      ASSERT_EQ(Render(library, "-o '" + root_ + "/b.wav' --tail 0.2 " + kind + " --load-chunk '" + a +
                                    "' --save-chunk '" + b + "'"),
                0);
      const std::string first = ReadAll(a);
      ASSERT_FALSE(first.empty());
      EXPECT_EQ(first, ReadAll(b));
      const std::string soundA = ReadAll(root_ + "/a.wav");
      ASSERT_FALSE(soundA.empty());
      EXPECT_EQ(soundA, ReadAll(root_ + "/b.wav"));
    }
  }
}

}  // namespace
}  // namespace product_test
