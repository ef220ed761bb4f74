// Every picture of the editor by resource id: the one list that the build
// (which embeds resources/art/<id>.png for each, see CMakeLists.txt), the
// artwork program (which draws each and no other) and the editor (which
// fetches them) share. The build reads the numbers between the braces of
// kAll, so the list holds plain numbers only.
#pragma once

#include <cstdint>

namespace artids {

// The window background first (the editor base fetches it), then every
// picture the product editor fetches when it is made, in that order.
inline constexpr int32_t kAll[] = {
    128,
    200, 201, 202, 203, 204, 205, 206, 240, 241, 220, 221, 222, 223, 224, 225, 226, 227, 229, 242, 243,
    244, 247, 245, 251, 239, 246, 350, 352, 353, 354, 355, 356, 357, 360, 361, 362, 363, 364, 365, 366,
    367, 374, 376, 377, 373, 382, 383, 321, 396, 306, 393, 394, 369, 320, 372, 322, 324, 323, 248, 305,
    328, 307, 337, 338, 340, 380, 330, 341, 342, 343, 344, 345, 346, 347, 333, 371, 300, 349, 250, 339,
    348, 249, 325, 326, 331, 301, 303, 334, 335, 302, 368, 375, 381, 378, 379, 252, 327, 332,
};

inline constexpr bool IsListed(int32_t id) {
  for (const int32_t listed : kAll) {
    if (listed == id) return true;
  }
  return false;
}

}  // namespace artids
