// Backgrounds and panels. Pages are 762 x 290 and lie at (0, 37) of the
// window, below the tab bar; the lower areas are 762 x 129 at (0, 348).
// Panels that pages show in place of one another share a place and a size;
// wells mark where the panels and displays of a page sit.
#include <cairo.h>

#include <cmath>

#include "resources/ArtPainter.h"
#include "resources/EditorArt.h"

namespace art {

namespace {

constexpr int kWidth = 762;
constexpr int kPageHeight = 290;
constexpr int kAreaHeight = 129;

void PageBase(cairo_t* cr, int height, const char* title) {
  Gradient(cr, 0, 0, kWidth, height, kPage, {24, 26, 30});
  FillRect(cr, 0, 0, kWidth, 1, kPanelLight);
  if (title != nullptr) TextCentred(cr, title, kWidth - 60, height - 9, 8, {70, 75, 82}, true);
}

struct Box {
  int x, y, w, h;
  const char* heading;
};

void Wells(cairo_t* cr, std::initializer_list<Box> boxes) {
  for (const Box& b : boxes) {
    if (b.heading != nullptr) Heading(cr, b.heading, b.x + 2, b.y - 7, b.w - 4);
    Well(cr, b.x, b.y, b.w, b.h);
  }
}

void Window(cairo_t* cr) {
  Gradient(cr, 0, 0, kWidth, 477, kWindowTop, kWindowBottom);
  // The strip between page and lower area: name, maker and volume.
  FillRect(cr, 0, 327, kWidth, 21, {20, 22, 25});
  FillRect(cr, 0, 327, kWidth, 1, kPanelEdge);
  FillRect(cr, 0, 347, kWidth, 1, {10, 11, 12});
  TextLeft(cr, "VELMOT 3", 80, 337, 12, kCaption, true);
  TextLeft(cr, "QUARNEL  SYNTHESIS", 305, 337, 9, kDim, true);
  TextLeft(cr, "VOLUME", 462, 338, 8, kDim, true);
  Well(cr, 501, 331, 69, 15);
}

// A pad's frame: a recessed square one pixel outside the pad.
void PadFrame(cairo_t* cr, int x, int y, int size) {
  Well(cr, x - 2, y - 2, size + 4, size + 4);
  SetColour(cr, kPanelEdge);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, x - 1.5, y - 1.5, size + 3, size + 3);
  cairo_stroke(cr);
}

// A small raised key under an area that acts when pressed.
void Key(cairo_t* cr, int x, int y, int w, int h, const char* caption) {
  Panel(cr, x, y, w, h, kPanelLight);
  TextCentred(cr, caption, x + w / 2.0, y + h / 2.0, 7, kCaption, true);
}

void MainPage(cairo_t* cr) {
  PageBase(cr, kPageHeight, "MAIN");
  Wells(cr, {{14, 24, 356, 142, "GENERATORS"},
             {376, 24, 98, 142, "GLIDE"},
             {480, 24, 270, 142, "FILTERS"},
             {14, 186, 190, 98, "PROGRAM"},
             {214, 186, 536, 98, "EFFECTS"}});
  // Under the controls: which generator is where, and the ways to the pages.
  static const struct {
    const char* name;
    int x, y;
  } kNames[] = {{"GEN 1", 30, 82},    {"GEN 2", 250, 82},   {"GEN 3", 30, 149},   {"GEN 4", 250, 149},
                {"FIL 1", 495, 82},   {"FIL 2", 495, 149},  {"CUTOFF", 567, 160}, {"RESO", 697, 160},
                {"DETUNE", 100, 160}, {"DETUNE", 320, 160}, {"VOICES", 21, 256},  {"PRECISION", 110, 256}};
  for (const auto& n : kNames) TextLeft(cr, n.name, n.x, n.y, 7, kDim, true);
  // The level pads' frames.
  static const int kPads[][2] = {{46, 35}, {266, 35}, {46, 102}, {266, 102}, {511, 35}, {511, 102}};
  for (const auto& p : kPads) PadFrame(cr, p[0], p[1], 40);
  // The pads' axes: level or resonance up the left side, balance or cutoff
  // along the foot at the right.
  for (int i = 0; i < 6; ++i) {
    const bool filter = i >= 4;
    TextCentred(cr, filter ? "RES" : "VOL", kPads[i][0] - 14, kPads[i][1] + 20, 6, kDim, true);
    TextCentred(cr, filter ? "CUT" : "BAL", kPads[i][0] + 32, kPads[i][1] + 47, 6, kDim, true);
  }
  Key(cr, 161, 74, 29, 14, "1+2");
  Key(cr, 161, 89, 29, 14, "3+4");
  Key(cr, 406, 74, 30, 30, "FIL");
  Key(cr, 649, 74, 30, 30, "FX");
  Key(cr, 363, 252, 32, 18, "FX");
  Key(cr, 21, 228, 38, 15, "<");
  Key(cr, 59, 228, 38, 15, "LOAD");
  Key(cr, 97, 228, 38, 15, ">");
  Key(cr, 135, 228, 38, 15, "SAVE");
  static const char* const kEffects[] = {"FX 3", "FX 4", "FX 5", "FX 6", "FX 1", "FX 2"};
  static const int kEffectX[] = {250, 336, 422, 508, 612, 702};
  for (int i = 0; i < 6; ++i) TextCentred(cr, kEffects[i], kEffectX[i], 278, 7, kDim, true);
}

// The upper generator's switch sits at the end of its heading, above its
// well; the lower one's inside its well, at the foot.
void GeneratorPage(cairo_t* cr, const char* title, const char* upper, const char* lower) {
  PageBase(cr, kPageHeight, title);
  Heading(cr, upper, 8, 15, 52);
  Well(cr, 6, 26, 114, 114);
  Wells(cr, {{6, 157, 114, 128, lower}});
}

void FilterPage(cairo_t* cr) {
  PageBase(cr, kPageHeight, "FILTER");
  Wells(cr, {{10, 11, 260, 128, "FILTER 1"},
             {10, 149, 260, 128, "FILTER 2"},
             {275, 10, 130, 130, nullptr},
             {275, 148, 130, 130, nullptr},
             {496, 11, 199, 129, nullptr},
             {496, 149, 199, 129, nullptr}});
  PadFrame(cr, 67, 45, 60);
  PadFrame(cr, 67, 183, 60);
  // Beside the knobs, where their pictures leave room.
  for (const int dy : {0, 138}) {
    TextLeft(cr, "CUTOFF", 144, 36 + dy, 7, kDim, true);
    TextLeft(cr, "RESO", 144, 118 + dy, 7, kDim, true);
    TextCentred(cr, "ENV DEPTH", 450, 16 + dy, 7, kDim, true);
  }
  // Each filter's copy, paste and init menu.
  MenuKey(cr, 16, 112, 35, 16, "EDIT");
  MenuKey(cr, 16, 250, 35, 16, "EDIT");
  // The tracking knobs write their value in a dark colour on a light plate
  // (where their value labels lie), under their meter's needle.
  for (const int y : {120, 258}) FillRect(cr, 432, y, 36, 10, {222, 218, 198});
}

void EffectsPage(cairo_t* cr) {
  PageBase(cr, kPageHeight, "EFFECTS");
  static const char* const kSlots[] = {"FX 1", "FX 2", "FX 3", "FX 4", "FX 5", "FX 6"};
  static const int kX[] = {20, 20, 265, 265, 505, 505};
  static const int kY[] = {31, 149, 31, 149, 31, 149};
  // Each slot's heading runs along the row of its switch and type menu:
  // above the upper panels, below the lower ones.
  for (int i = 0; i < 6; ++i) {
    const bool lower = kY[i] > 100;
    // No rule: the type menu's name stands on this row.
    TextLeft(cr, kSlots[i], kX[i] + 2, lower ? kY[i] + 123 : kY[i] - 16, 9, kTeal, true);
    Well(cr, kX[i] - 1, kY[i] - 1, 223, 112);
    // The wet level's drawbar beside the panel.
    TextCentred(cr, "WET", kX[i] + 231, kY[i] + 7, 7, kDim, true);
  }
}

void ModulationPage(cairo_t* cr) {
  PageBase(cr, kPageHeight, "MODULATION");
  // The step sequencer's settings share its well; the velocity amounts
  // stand in a column of their own at the left. Both reach down to the same
  // line, clear of the lowest captions.
  Wells(cr, {{115, 10, 255, 132, nullptr},
             {387, 40, 355, 103, nullptr},
             {60, 146, 385, 140, nullptr},
             {458, 146, 290, 118, nullptr},
             {4, 150, 54, 136, nullptr}});
  TextLeft(cr, "ENV", 20, 16, 9, kTeal, true);
  // Above the pitch-wheel and volume-controller keys.
  TextCentred(cr, "MIDI CONTROL", 640, 9, 7, kDim, true);
  // The copy, paste and init menus of the LFO, the envelope and the step
  // sequencer.
  MenuKey(cr, 515, 17, 60, 16, "EDIT");
  MenuKey(cr, 8, 134, 105, 16, "EDIT");
  MenuKey(cr, 306, 150, 109, 16, "EDIT STEPS");
  TextLeft(cr, "MATRIX", 460, 277, 8, kTeal, true);
  static const char* const kColumns[] = {"SOURCE", "AMOUNT", "DESTINATION"};
  static const int kColumnX[] = {500, 585, 670};
  for (int i = 0; i < 3; ++i) TextLeft(cr, kColumns[i], kColumnX[i], 270, 7, kDim, true);
}

void SetupPage(cairo_t* cr) {
  PageBase(cr, kPageHeight, "SETUP");
  Wells(cr, {{14, 24, 360, 250, "SYSTEM"}, {388, 24, 360, 250, "MIDI AND TUNING"}});
  static const struct {
    const char* text;
    int x, y;
  } kCaptions[] = {{"VERSION", 30, 36},         {"START-UP PRESET", 30, 76},
                   {"MASTER TUNE", 30, 116},    {"JUMP TO SAVE FOLDER", 46, 169},
                   {"VELOCITY CURVE", 30, 194}, {"BEND UP", 404, 36},
                   {"BEND DOWN", 404, 76},      {"TUNING TABLE", 404, 116}};
  for (const auto& c : kCaptions) TextLeft(cr, c.text, c.x, c.y, 7, kDim, true);
  // The version is written in black: on a light plate.
  FillRect(cr, 30, 44, 150, 12, {206, 210, 216});
  // The keys that choose the start-up preset and load a tuning table.
  Key(cr, 150, 82, 36, 17, "SET");
  Key(cr, 530, 123, 38, 16, "LOAD");
}

void PartsArea(cairo_t* cr) {
  PageBase(cr, kAreaHeight, nullptr);
  Heading(cr, "5.1 MIX", 8, 8, 490);
  static const char* const kSources[] = {"GEN 1", "GEN 2", "FIL 1", "FIL 2", "FX 1", "FX 4", "FX 6"};
  static const char* const kColumns[] = {"VOLUME", "LEFT-RIGHT", "FRONT-REAR", "CENTRE", "LFE"};
  // Centred on the row between the source's switch (14 pixels from y - 1)
  // and its sliders' handles.
  for (int k = 0; k < 7; ++k) TextLeft(cr, kSources[k], 40, 29 + 15 * k, 8, kCaption, true);
  for (int c = 0; c < 5; ++c) {
    const int x = 117 + 79 * c;
    TextCentred(cr, kColumns[c], x + 36, 15, 7, kDim, true);
    for (int k = 0; k < 7; ++k) FillRect(cr, x + 4, 24 + 15 * k, 64, 2, kWell);
  }
  // The position map: a room with the five speakers around the listener.
  Heading(cr, "POSITION", 510, 8, 152);
  Well(cr, 510, 21, 152, 107);
  SetColour(cr, kPanelEdge);
  cairo_set_line_width(cr, 1);
  cairo_arc(cr, 586, 74.5, 30, 0, 2 * 3.14159265358979);
  cairo_stroke(cr);
  FillRect(cr, 586, 24, 1, 101, {34, 37, 42});
  FillRect(cr, 513, 74, 146, 1, {34, 37, 42});
  static const struct {
    int x, y;
    const char* name;
  } kSpeakers[] = {{522, 30, "L"}, {586, 30, "C"}, {650, 30, "R"}, {522, 120, "LS"}, {650, 120, "RS"}};
  for (const auto& s : kSpeakers) TextCentred(cr, s.name, s.x, s.y, 7, kDim, true);
}

void KeysArea(cairo_t* cr) {
  PageBase(cr, kAreaHeight, nullptr);
  Heading(cr, "KEYBOARD", 58, 14, 648);
  Well(cr, 56, 32, 652, 97);
  TextCentred(cr, "LEARN", 28, 48, 7, kDim, true);
  TextCentred(cr, "CHORD", 734, 48, 7, kDim, true);
  // Under each switch the key of its mode menu.
  MenuKey(cr, 13, 76, 31, 16, nullptr);
  MenuKey(cr, 719, 76, 31, 19, nullptr);
}

// A file row's small keys: previous, load and next together, unload apart,
// each marked with what it does.
void FileKey(cairo_t* cr, double x, double y, double w, double h, const char* mark) {
  Panel(cr, x, y, w, h, kPanelLight);
  TextCentred(cr, mark, x + w / 2.0, y + h / 2.0, std::fmin(10.0, h - 3), kCaption, true);
}

// The sample or table row of the time sampler and wavetable panels, at y:
// keys, the file's name in a well, the export key, and the start and end
// frames below the name.
void SampleFileRow(cairo_t* cr, double y, double nameWidth, double frameWidth) {
  FileKey(cr, 280, y, 15, 19, "<");
  FileKey(cr, 295, y, 15, 19, "+");
  FileKey(cr, 310, y, 15, 19, ">");
  Well(cr, 328, y, nameWidth + 4, 19);
  FileKey(cr, 540, y, 15, 19, "\u00d7");
  FileKey(cr, 560, y + 2, 14, 14, "\u2193");
  Well(cr, 328, y + 21, frameWidth + 4, 14);
  Well(cr, 334 + frameWidth, y + 21, frameWidth + 4, 14);
}

// Generator panels stand in the upper or the lower place. The panel's name
// is the caption of its type menu: at the top in the upper place, at the
// bottom (where the lower place's menu sits, below the controls that move
// up) in the lower one.
void GeneratorPanel(cairo_t* cr, int type, const char* name, bool lower) {
  Panel(cr, 0, 0, 636, 145);
  const double shift = lower ? -7 : 0;
  // The type name opens the type menu: its mark follows the name.
  const double nameY = !lower ? 12 : (type == 3 ? 129 : 125);
  TextLeft(cr, name, 12, nameY, 9, kTeal, true);
  MenuMark(cr, 12 + TextWidth(cr, name, 9, true) + 7, nameY, kTeal);
  if (!lower) FillRect(cr, 10, 22, 616, 1, kPanelEdge);
  if (type == 1) SampleFileRow(cr, 28 + shift, 188, 55);
  if (type == 2) SampleFileRow(cr, 28 + shift, 200, 45);
  if (type == 3) {
    // The waveform display and its scroll bar, the zone's file row below.
    const double top = lower ? -6 : 0;
    const double fileRow = lower ? 128 : 133;
    Well(cr, 302, top + 23, 318, 94);
    Well(cr, 301, top + 119, 257, 9);
    Well(cr, 302, fileRow, 100, 12);
    FileKey(cr, 403, fileRow, 14, 11, "<");
    FileKey(cr, 417, fileRow, 14, 11, "+");
    FileKey(cr, 431, fileRow, 14, 11, ">");
    FileKey(cr, 620, fileRow, 14, 11, "\u00d7");
    // Over the zone rows' number columns: key range, velocity range, volume.
    static const char* const kColumns[] = {"K-LO", "K-HI", "V-LO", "V-HI", "VOL"};
    for (int c = 0; c < 5; ++c) TextCentred(cr, kColumns[c], 122 + 21 * c, lower ? 6 : 28, 6, kDim, true);
  }
}

void Drawbars(cairo_t* cr, const char* name) {
  Panel(cr, 0, 0, 197, 127);
  static const char* const kStages[] = {"A", "D", "S", "F", "R"};
  for (int k = 0; k < 5; ++k) {
    FillRect(cr, 8 + 35 * k, 26, 19, 86, kWell);
    TextCentred(cr, kStages[k], 18 + 35 * k, 119, 8, kCaption, true);
  }
  TextCentred(cr, name, 185, 40, 7, kDim, true);
}

}  // namespace

bool DrawPanels(const std::string& folder) {
  bool ok = WritePng(folder, 128, kWidth, 477, Window);
  ok = WritePng(folder, 200, kWidth, kPageHeight, MainPage) && ok;
  ok = WritePng(folder, 201, kWidth, kPageHeight,
                [](cairo_t* cr) { GeneratorPage(cr, "GENERATORS 1 + 2", "GEN 1", "GEN 2"); }) &&
       ok;
  ok = WritePng(folder, 202, kWidth, kPageHeight,
                [](cairo_t* cr) { GeneratorPage(cr, "GENERATORS 3 + 4", "GEN 3", "GEN 4"); }) &&
       ok;
  ok = WritePng(folder, 203, kWidth, kPageHeight, FilterPage) && ok;
  ok = WritePng(folder, 204, kWidth, kPageHeight, EffectsPage) && ok;
  ok = WritePng(folder, 205, kWidth, kPageHeight, ModulationPage) && ok;
  ok = WritePng(folder, 206, kWidth, kPageHeight, SetupPage) && ok;
  ok = WritePng(folder, 240, kWidth, kAreaHeight, PartsArea) && ok;
  ok = WritePng(folder, 241, kWidth, kAreaHeight, KeysArea) && ok;
  static const char* const kGenerators[] = {"OSCILLATOR", "TIME SAMPLER", "WAVETABLE", "LOOP SAMPLER"};
  for (int t = 0; t < 4; ++t) {
    for (int lower = 0; lower < 2; ++lower) {
      ok = WritePng(folder, 220 + 2 * t + lower, 636, 145,
                    [&](cairo_t* cr) { GeneratorPanel(cr, t, kGenerators[t], lower == 1); }) &&
           ok;
    }
  }
  ok = WritePng(folder, 229, 221, 110, [](cairo_t* cr) { Panel(cr, 0, 0, 221, 110); }) && ok;
  ok = WritePng(folder, 242, 128, 128,
                [](cairo_t* cr) {
                  Panel(cr, 0, 0, 128, 128);
                  TextLeft(cr, "CLASSIC", 10, 12, 8, kTeal, true);
                  // The key that turns the filter into the all-type one.
                  Key(cr, 100, 3, 23, 19, "ALL");
                }) &&
       ok;
  ok = WritePng(folder, 243, 128, 128,
                [](cairo_t* cr) {
                  Panel(cr, 0, 0, 128, 128);
                  TextLeft(cr, "ALL-TYPE", 10, 12, 8, kAmber, true);
                  // The key back to the classic type.
                  Key(cr, 103, 3, 23, 19, "CL");
                }) &&
       ok;
  ok = WritePng(folder, 244, 353, 101,
                [](cairo_t* cr) {
                  Panel(cr, 0, 0, 353, 101);
                  Well(cr, 8, 8, 200, 20);
                }) &&
       ok;
  ok = WritePng(folder, 247, 253, 130, [](cairo_t* cr) { Panel(cr, 0, 0, 253, 130); }) && ok;
  ok = WritePng(folder, 245, 197, 127, [](cairo_t* cr) { Drawbars(cr, "ENV"); }) && ok;
  ok = WritePng(folder, 251, 197, 127, [](cairo_t* cr) { Drawbars(cr, "FIL 1"); }) && ok;
  ok = WritePng(folder, 239, 197, 127, [](cairo_t* cr) { Drawbars(cr, "FIL 2"); }) && ok;
  ok = WritePng(folder, 246, 197, 127,
                [](cairo_t* cr) {
                  Panel(cr, 0, 0, 197, 127);
                  TextCentred(cr, "ENHANCED ENVELOPE", 98, 63, 8, kDim, true);
                }) &&
       ok;
  ok = WritePng(folder, 321, 648, 89,
                [](cairo_t* cr) {
                  Gradient(cr, 0, 0, 648, 89, {44, 48, 54}, {24, 26, 30});
                  FillRect(cr, 0, 88, 648, 1, {10, 11, 12});
                }) &&
       ok;
  return ok;
}

}  // namespace art
