// make_factory_bank <data folder>: makes the factory banks under
// <data folder>/Velmot 3 Banks. make_factory_bank --describe lists every
// parameter the sounds can name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/bankmaker/BankInstrument.h"
#include "tools/bankmaker/FactorySounds.h"

namespace {

// The product reads and writes the settings store and loads a start-up bank
// from the user's data folder: here both point into a private folder, so
// making the bank neither reads nor changes anything of the user running it.
void IsolateFrom(const std::string& scratch) {
  setenv("DRAVO_SETTINGS_FILE", (scratch + "/settings").c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", (scratch + "/machine-settings").c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_factory_bank <data folder> | --describe\n");
    return 2;
  }
  char scratch[] = "/tmp/dravo-bankmaker-XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("bankmaker: scratch folder");
    return 1;
  }
  IsolateFrom(scratch);
  int result = 0;
  if (std::strcmp(argv[1], "--describe") == 0) {
    bankmaker::BankInstrument instrument;
    instrument.Describe(stdout);
  } else {
    result = bankmaker::MakeFactoryBanks(argv[1], scratch) ? 0 : 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result;
}
