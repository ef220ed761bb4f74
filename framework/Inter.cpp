/*
 * Opens a file, hands it to the importer's reader, then closes it.
 */
#include "framework/Inter.h"

Inter_c::~Inter_c() = default;

void Inter_c::ImportFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  if (!disk_.OpenRead(path)) return;
  ReadOpenFile();
  disk_.Close();
}

void Inter_c::ReadOpenFile() {}
