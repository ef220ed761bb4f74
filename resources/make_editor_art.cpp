// make_editor_art <folder>: draws every picture of the editor into the folder
// as <resource id>.png; the build embeds them in the plug-in.
#include <cstdio>
#include <string>

#include "resources/ArtIds.h"
#include "resources/EditorArt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_editor_art <folder>\n");
    return 2;
  }
  bool ok = art::DrawKnobs(argv[1]);
  ok = art::DrawSwitches(argv[1]) && ok;
  ok = art::DrawPanels(argv[1]) && ok;
  // Every listed picture drawn: the build embeds each.
  for (const int32_t id : artids::kAll) {
    const std::string path = std::string(argv[1]) + "/" + std::to_string(id) + ".png";
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fclose(file);
    } else {
      std::fprintf(stderr, "make_editor_art: picture %d of ArtIds.h was not drawn\n", id);
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
