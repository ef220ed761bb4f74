// Utf8Cut: texts cut to a byte limit (a host's name buffer, a file's name
// field) at a character boundary. Names are UTF-8; a cut inside a multi-byte
// sequence leaves a broken character that hosts and editors show as garbage
// or refuse outright.
#pragma once

#include <cstddef>

// Bytes of text to keep so that at most maxBytes remain and the kept part
// does not end inside a UTF-8 sequence. A text that is not UTF-8 where it is
// cut is cut at maxBytes.
size_t Utf8CutLength(const char* text, size_t maxBytes);

// Copies the cut text with its terminator into out (capacity bytes,
// terminator included); a null text copies as empty.
void CopyUtf8Cut(char* out, size_t capacity, const char* text);
