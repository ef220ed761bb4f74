// StagedFile_c: a file written under a temporary name beside the place it is
// meant for and moved there only once every byte reached the disk. A write
// that fails half way (a full disk) therefore leaves no cut or empty file,
// and whatever the place held before stays whole.
//
// The temporary file is hidden (".staged-XXXXXX") in the target's folder,
// so the final rename never crosses file systems and folder listings never
// show it. It is ours: the object removes it when it was not placed. Nothing
// else is ever removed or truncated; a path that holds anything but a
// regular file (a folder, a device, a FIFO) is never replaced, and a link to
// a regular file is followed: the file it points at is replaced, the link
// stays (as the settings store writes through links).
#pragma once

#include <string>

#include "framework/Disk.h"

class StagedFile_c {
 public:
  StagedFile_c() = default;
  // Removes a temporary file that was not placed.
  ~StagedFile_c();
  StagedFile_c(const StagedFile_c&) = delete;
  StagedFile_c& operator=(const StagedFile_c&) = delete;

  // Creates the temporary file in target's folder and opens it for writing
  // through Disk(). False when it cannot be created.
  bool Begin(const char* target);
  Disk_c& Disk() { return disk_; }
  // Closes the file and flushes it to the disk. False when any write, the
  // close or the flush failed; the temporary file is then removed.
  bool Finish();

  // Moves the finished file onto path, replacing a regular file there (or
  // the one a link there points at). False (nothing changed) when path holds
  // anything else or the move fails.
  bool Replace(const char* path);
  // Moves the finished file onto path only when the name is free. False when
  // it is not; *taken then tells whether the name was in use (anything else
  // is a failure of the move).
  bool PlaceIfFree(const char* path, bool* taken);
  // Whether path is a regular file holding exactly the finished file's bytes.
  bool Matches(const char* path) const;
  // Removes the temporary file now.
  void Discard();
  // The system's error number of the last step that failed (creating,
  // writing, closing, flushing or placing the file); 0 when none failed or
  // the system gave none.
  int Error() const { return error_; }

 private:
  Disk_c disk_;
  std::string temporary_;
  bool finished_ = false;
  int error_ = 0;
};
