// Whether a parameter-set block can be read whole: every record of the set's
// parameters that the block holds is consistent with the bytes there (no
// negative count, none past the block, every text terminated). A block that
// ends early or holds more than the set reads is sound (older and newer
// layouts). Loads check every block with it before they change anything, so
// a damaged record refuses the whole chunk instead of ending one block early.
#pragma once

#include <cstdint>

class ParaSet_c;

bool IsParaSetBlockSound(const ParaSet_c& set, const void* data, int32_t byteCount);
