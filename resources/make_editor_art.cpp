// make_editor_art <folder>: draws every picture of the editor into the folder
// as <resource id>.png; the build embeds them in the plug-in.
#include <cstdio>

#include "resources/EditorArt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_editor_art <folder>\n");
    return 2;
  }
  bool ok = art::DrawKnobs(argv[1]);
  ok = art::DrawSwitches(argv[1]) && ok;
  ok = art::DrawPanels(argv[1]) && ok;
  return ok ? 0 : 1;
}
