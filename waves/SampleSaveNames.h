// The file names one preset save gives the samples it writes beside the
// preset. Every store writes its sample under the source's own name with the
// store's extension; when a different source of the same save already took
// that name, the sample gets "name_2", "name_3", ... so that no copy
// overwrites another. A source written once under a kind is not written
// again for that kind: its stores share the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Disk.h"

class SampleSaveNames_c {
 public:
  // The target for source in folder with extension; empty when no name fits.
  // *already: the source was written there before under the same kind.
  std::string Claim(const std::string& source, const char* kind, const char* folder, const char* extension,
                    bool* already);
  // Marks a target as written (its write succeeded).
  void Written(const std::string& source, const char* kind, const std::string& target);

 private:
  struct Entry {
    std::string source;
    std::string kind;
    std::string target;
  };
  std::vector<Entry> written_;
  Disk_c disk_;
};
