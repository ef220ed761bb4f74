# Script mode: writes OUT, a C++ source holding the PNG files of PAIRS
# ("id=file|id=file...") and registering them under NAME.
string(REPLACE "|" ";" pairs "${PAIRS}")
set(arrays "")
set(rows "")
foreach(pair ${pairs})
  string(REGEX MATCH "^[0-9]+" id ${pair})
  string(REGEX REPLACE "^[0-9]+=" "" file ${pair})
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kPng${id}[] = {${bytes}};\n")
  string(APPEND rows "    {${id}, kPng${id}, sizeof(kPng${id})},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from PNG files; do not edit.
#include \"platform/gui/PngResources.h\"

namespace {

${arrays}
const PngResource kTable[] = {
${rows}};

struct Registration {
  Registration() { gui::RegisterPngResources(kTable, static_cast<int32_t>(sizeof(kTable) / sizeof(kTable[0]))); }
  ~Registration() { gui::UnregisterPngResources(kTable); }
} registration_${NAME};

}  // namespace
")
file(RENAME ${OUT}.tmp ${OUT})
