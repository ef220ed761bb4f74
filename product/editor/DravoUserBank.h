// The user's own bank: a bank folder in the user's data folder
// ($XDG_DATA_HOME/Quarnel/Velmot3/Velmot 3 Banks/My Sounds, by default under
// ~/.local/share) that the user can always write, also when the factory bank
// lies in a folder installed for every user. SAVE starts there, and the
// bank menu lists the banks beside it next to the factory bank. Inline and
// here, below the plug-in object: the object and its editor both ask.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Disk.h"

namespace dravo_user_bank {

// The product's folder in the user's data folder, and the banks' folder in a data folder.
inline constexpr const char* kDataFolderName = "Velmot3";
inline constexpr const char* kBanksFolder = "Velmot 3 Banks";
inline constexpr const char* kName = "My Sounds";

// The folder that holds the user's banks; false without a home folder or
// when the path does not fit.
inline bool GetRoot(char* out, int32_t size) {
  return pathops::GetUserDataFolder(out, size) && Disk_c::AppendPathPart(out, kDataFolderName, size) &&
         Disk_c::AppendPathPart(out, kBanksFolder, size);
}

// The user's bank folder, made with the folders above it when missing;
// false when it is not there after all (no home folder, a read-only disk).
inline bool Make(char* out, int32_t size) {
  if (!GetRoot(out, size) || !Disk_c::AppendPathPart(out, kName, size)) return false;
  // Each missing folder on the way down; one that is there already is fine.
  const std::string path(out);
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string above = path.substr(0, at);
    if (!pathops::IsFolder(above.c_str())) Disk_c::CreateFolder(above.c_str());
  }
  if (!pathops::IsFolder(out)) Disk_c::CreateFolder(out);
  return pathops::IsFolder(out);
}

}  // namespace dravo_user_bank
