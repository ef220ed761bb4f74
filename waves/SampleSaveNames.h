// The copies of samples a preset save writes beside the preset. A copy goes
// under its source's name with the store's extension. A name is taken when a
// file of the folder holds it, whatever its case (folders travel to file
// systems that ignore case): a file holding the very same bytes is used as
// it is (the copy another store of this save, or an earlier save, already
// wrote); a different file keeps its name and the copy becomes "name_2",
// "name_3", ..., so saving one preset never changes what another plays.
//
// Every copy is written whole under a temporary name first and moved to its
// name only then (StagedFile_c): a failed write (a full disk) leaves no cut
// or empty copy and changes no file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Disk_c;

namespace samplecopy {

// Writes the copy into the open file; the frame count, or a negative code.
using Writer = std::function<int32_t(Disk_c&)>;

// The path of the copy of source in folder, or an empty text when no copy
// was made. Then *failure (when given) holds "<source>: <why>" for the user
// (the system's own message where the system gave one: a full disk, a folder
// that cannot be written), or stays empty when there was nothing to copy
// (the writer answers samplefile::rawwrite::kNoData: the sample is not loaded).
std::string Save(const std::string& source, const char* folder, const char* extension, const Writer& write,
                 std::string* failure = nullptr);

}  // namespace samplecopy
