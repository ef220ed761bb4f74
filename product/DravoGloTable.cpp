// The table of the 221 instrument-global parameters and the modulation
// destinations with the older names under which stored programs hold them.
#include "product/DravoGloTable.h"

namespace dravo_glo {
namespace {

// Returns Row{}, so every field takes the default that Row declares and no kind or name is set
// here. Only slot 0 of kRows is built this way.
constexpr Row Undefined() {
  return Row{};
}

// Builds a text row with an empty unit, and the range, decimals and default keep Row's defaults.
// kRows uses it for the program name, the two SF2 import paths and the eight export names from 212
// to 219.
constexpr Row Text(const char* name) {
  return Row{.kind = RowKind::Text, .name = name, .unit = ""};
}

// Has the same shape as Text but is tagged FileNameText, so the two kinds differ by kind alone.
// Rows 85 and 86 are the only users.
constexpr Row FileNameText(const char* name) {
  return Row{.kind = RowKind::FileNameText, .name = name, .unit = ""};
}

// The range is given in whole decibels and the unit is always "dB". The last argument goes into
// defaultValue unchanged. "Main Vol." runs -30 to 0 with default -30, the bottom of its range. The
// four generator volumes 181 to 184 run -36 to 0 with default -15.
constexpr Row Decibel(const char* name, int32_t minDb, int32_t maxDb, int32_t defaultSteps) {
  return Row{
      .kind = RowKind::Decibel, .name = name, .unit = "dB", .min = minDb, .max = maxDb, .defaultValue = defaultSteps};
}

// Note rows carry no unit, and the caller passes decimals. "Scal.Centr" is the only one: 24 to
// 108, 0 decimals, default 60.
constexpr Row Note(const char* name, int32_t min, int32_t max, int32_t decimals, int32_t defaultValue) {
  return Row{.kind = RowKind::Note,
             .name = name,
             .unit = "",
             .min = min,
             .max = max,
             .decimals = decimals,
             .defaultValue = defaultValue};
}

// curve and displayCut default to 0, so most numeric rows pass only six arguments. Detune (4), row
// 83 and the wet levels 186 to 191 pass curve 4.0. Only the Mod.Amount rows pass displayCut 5,
// with a range of -10000 to 10000 and 4 decimals.
constexpr Row Numeric(const char* name, const char* unit, int32_t min, int32_t max, int32_t decimals,
                      int32_t defaultValue, float curve = 0.0f, int32_t displayCut = 0) {
  return Row{.kind = RowKind::Numeric,
             .name = name,
             .unit = unit,
             .min = min,
             .max = max,
             .decimals = decimals,
             .defaultValue = defaultValue,
             .curve = curve,
             .displayCut = displayCut};
}

// Makes a two-entry list of width 3 cut from "OffOn ", so value 0 reads "Off" and value 1 reads
// "On ". The width is stored in decimals, as List stores its width there. The entry text must stay
// 2 × 3 characters long.
constexpr Row OffOn(const char* name, int32_t defaultValue) {
  return Row{.kind = RowKind::OffOn,
             .name = name,
             .unit = "",
             .min = 0,
             .max = 1,
             .decimals = 3,
             .defaultValue = defaultValue,
             .entries = "OffOn "};
}

// The width goes into the decimals field, so for list rows decimals is the entry width, not a
// decimal count. entries is the fixed-width text for min to max in order, with entry k standing
// for value min + k. aliases is a nullptr-ended array of older texts at the same width and
// positions, or nullptr when there are none. Example: FilterType has range -1 to 2 and width 4, so
// "LP12LP24 BP  HP " gives -1 "LP12" and its default 0 "LP24".
constexpr Row List(const char* name, int32_t min, int32_t max, int32_t width, int32_t defaultValue, const char* entries,
                   const char* const* aliases) {
  return Row{.kind = RowKind::List,
             .name = name,
             .unit = "",
             .min = min,
             .max = max,
             .decimals = width,
             .defaultValue = defaultValue,
             .entries = entries,
             .aliases = aliases};
}

// Builds an ordinary List and then only raises infiniteMax, so any change to List carries over
// here. Row 96, "Voices" from 1 to 13, is the only user, and its top value 13 reads "all".
constexpr Row InfiniteList(const char* name, int32_t min, int32_t max, int32_t width, int32_t defaultValue,
                           const char* entries, const char* const* aliases) {
  Row row = List(name, min, max, width, defaultValue, entries, aliases);
  row.infiniteMax = true;
  return row;
}

// Destination rows keep their 16-character width in decimals, as List does, but carry no entries.
// Their names live in kDestinationTable below. The range -1 to 56 spans 58 values, and that table
// holds 58 groups as written, the first for -1. From the second group on, each group is a current
// "submenu$item" code followed by six older names or kNoName, closed by nullptr. Array slots that
// no initializer reaches are value-initialized to nullptr.
constexpr Row ModDestination(const char* name, int32_t min, int32_t max, int32_t width, int32_t defaultValue) {
  return Row{.kind = RowKind::ModDestination,
             .name = name,
             .unit = "",
             .min = min,
             .max = max,
             .decimals = width,
             .defaultValue = defaultValue};
}

// Entry texts are fixed-width entries joined together; alias tables hold
// older texts at the same width, "x" runs standing for values that never
// had another name.
constexpr char kFilterTypeEntries[] = "LP12LP24 BP  HP ";
// Older names match by position. A stored "HP12" maps to value 1, now shown as " BP ", and "BP24"
// maps to value 2, now " HP ". "LP12" and "LP24" keep their values -1 and 0.
constexpr const char* kFilterTypeAliases[] = {"LP12LP24HP12BP24", nullptr};
// Holds three 3-character entries for values 0 to 2 of the routing rows 87 and 101, with no older
// names.
constexpr char kRoutingEntries[] = "MixAM FM ";
// Holds four 12-character entries for values 0 to 3, used by rows 90 and 91. Row 91 defaults to 1,
// which reads "Time Sampler".
constexpr char kGeneratorEntries[] = "Oscillator  Time SamplerTolvaren    Loop Sampler";
// Layers 3 and 4 have no loop sampler.
constexpr char kUpperGeneratorEntries[] = "Oscillator  Time SamplerTolvaren    ";
// Holds one older naming at the same 12-character positions, so "Analogue    " reads as value 0
// and "LoopSamp    " as value 3.
constexpr const char* kGeneratorAliases[] = {"Analogue    TimeSamp    Tolvaren    LoopSamp    ", nullptr};
// Holds two 8-character entries for rows 94 and 95, both named "Unused".
constexpr char kSampleViewEntries[] = "SettingsLooppnts";
// Holds thirteen 4-character entries for "Voices" values 1 to 13. Value 1 reads "mono", 2 to 12
// read their own numbers, and 13, the default, reads "all".
constexpr char kVoicesEntries[] = "mono  2   3   4   5   6   7   8   9  10  11  12  all";
// Uses the same 4-character positions. " 1  " to " 8  " map to 1 to 8, the four "xxxx" runs cover
// 9 to 12, and "all " maps to 13.
constexpr const char* kVoicesAliases[] = {" 1   2   3   4   5   6   7   8  xxxxxxxxxxxxxxxxall ", nullptr};
// Holds twelve 10-character entries for values 0 to 11, shared by the six effect type rows 97, 99,
// 108, 110, 112 and 114.
constexpr char kEffectEntries[] =
    "DELAY     "
    "ST-DELAY  "
    "PING PONG "
    "CHORUS    "
    "PHASER    "
    "FILTER    "
    "REVERB    "
    "FLANGER   "
    "GATOR     "
    "ST-ENHANC "
    "PARAM-EQ  "
    "CRUSHER   ";
// Covers only values 0 to 6, seven entries of 10 characters. Value 2 is an "xxxxxxxxxx" run, and
// values 7 to 11 lie past the end of the text.
constexpr const char* kEffectAliases[] = {
    "Delay     "
    "StDelay   "
    "xxxxxxxxxx"
    "Chorus    "
    "Phaser    "
    "Filter    "
    "Reverb    ",
    nullptr};
// Holds values 0 and 1 of rows 106 and 107, 8 characters each.
constexpr char kFilterKindEntries[] = "Classic Alltype ";
// Holds five 2-character entries. Row 153 defaults to 4, which reads "A ".
constexpr char kEnvelopeSelectEntries[] = "M1M2M3M4A ";
// Uses one character per entry and has no static_assert below. For row 154, value 0 reads "1" and
// value 3 reads "4".
constexpr char kLfoSelectEntries[] = "1234";
// Holds fourteen right-aligned 4-character entries for values 0 to 13. Rows 161 and 162 default to
// 6, which reads "  64".
constexpr char kZoomEntries[] = "   1   2   4   8  16  32  64 128 256 5121024204840968192";
// Holds two 6-character entries, values 0 and 1, shared by the seven envelope type rows 167 to
// 173.
constexpr char kEnvelopeTypeEntries[] = "ADSFR EnhEnv";
// Module menus of envelopes and LFOs start at "Copy " (value 2).
constexpr char kModuleMenuEntries[] = "Copy PasteInit ";
// Holds five 5-character entries for values 0 to 4 of rows 208 to 211. Their default 2 reads "Copy
// ".
constexpr char kGeneratorMenuEntries[] = "Load Save Copy PasteInit ";

// Each check compares the text length (sizeof minus the terminating NUL) with the entry count
// times the width. Adding an entry or changing a width without the other stops the build. For
// filter types, 16 characters must equal 4 × 4.
static_assert(sizeof kFilterTypeEntries - 1 == 4 * 4);
static_assert(sizeof kRoutingEntries - 1 == 3 * 3);
static_assert(sizeof kGeneratorEntries - 1 == 4 * 12);
static_assert(sizeof kUpperGeneratorEntries - 1 == 3 * 12);
static_assert(sizeof kSampleViewEntries - 1 == 2 * 8);
static_assert(sizeof kVoicesEntries - 1 == 13 * 4);
// Ties the effect text to kEffectTypes from the header, so that count must match the twelve
// 10-character entries written here.
static_assert(sizeof kEffectEntries - 1 == kEffectTypes * 10);
static_assert(sizeof kFilterKindEntries - 1 == 2 * 8);
static_assert(sizeof kEnvelopeSelectEntries - 1 == 5 * 2);
static_assert(sizeof kZoomEntries - 1 == 14 * 4);
static_assert(sizeof kEnvelopeTypeEntries - 1 == 2 * 6);
static_assert(sizeof kModuleMenuEntries - 1 == 3 * 5);
static_assert(sizeof kGeneratorMenuEntries - 1 == 5 * 5);

// Modulation sources -1 (none) to 27.
constexpr char kModSourceEntries[] =
    "    - - -   "
    "  Note Log  "
    "  Note Lin  "
    "  Velocity  "
    "Aftertouch  "
    "Pitch Wheel "
    "ModulatWheel"
    "BreathContr "
    " FootContr  "
    "ExpressContr"
    "CC16 Contr  "
    "CC17 Contr  "
    "CC18 Contr  "
    "CC19 Contr  "
    "   LFO 1    "
    "   LFO 2    "
    "   LFO 3    "
    "   LFO 4    "
    "GenEnvelope1"
    "GenEnvelope2"
    "ModEnvelope1"
    "ModEnvelope2"
    "Fil1Envelope"
    "Fil2Envelope"
    "Amp Envelope"
    "Glide Curve "
    "Arpeggiator "
    "Alternate   "
    "Constant    ";
// Holds older names at 12 characters for values -1 to 19, each left-aligned within 8 characters. A
// stored "Key Log     " is the second entry, so it maps to value 0, now "  Note Log  ".
constexpr char kModSourceAlias1[] =
    "   --       "
    "Key Log     "
    "Key Lin     "
    "Velocity    "
    "PolATch     "
    "PitchWhl    "
    "ModWhl      "
    "BreathC     "
    "FootC       "
    "ExpressC    "
    "Contrl16    "
    "Contrl17    "
    "Contrl18    "
    "Contrl19    "
    "LFO 1       "
    "LFO 2       "
    "LFO 3       "
    "LFO 4       "
    "GenEnvelope1"
    "GenEnvelope2"
    "   Mod-Env  ";
// Differs from the first table only at value 3, which reads "MonATch     " instead of "PolATch
// ".
constexpr char kModSourceAlias2[] =
    "   --       "
    "Key Log     "
    "Key Lin     "
    "Velocity    "
    "MonATch     "
    "PitchWhl    "
    "ModWhl      "
    "BreathC     "
    "FootC       "
    "ExpressC    "
    "Contrl16    "
    "Contrl17    "
    "Contrl18    "
    "Contrl19    "
    "LFO 1       "
    "LFO 2       "
    "LFO 3       "
    "LFO 4       "
    "GenEnvelope1"
    "GenEnvelope2"
    "   Mod-Env  ";
// Matches the current texts except at three places: value 3 reads "AfterT(poly)", "LFO 1" to "LFO
// 4" are left-aligned, and value 19 reads "Mod-Envelope" where the current list has
// "ModEnvelope1".
constexpr char kModSourceAlias3[] =
    "    - - -   "
    "  Note Log  "
    "  Note Lin  "
    "  Velocity  "
    "AfterT(poly)"
    "Pitch Wheel "
    "ModulatWheel"
    "BreathContr "
    " FootContr  "
    "ExpressContr"
    "CC16 Contr  "
    "CC17 Contr  "
    "CC18 Contr  "
    "CC19 Contr  "
    "LFO 1       "
    "LFO 2       "
    "LFO 3       "
    "LFO 4       "
    "GenEnvelope1"
    "GenEnvelope2"
    "Mod-Envelope";
// Matches the previous table except that value 3 reads "Aftert(poly)" with a lower-case t.
constexpr char kModSourceAlias4[] =
    "    - - -   "
    "  Note Log  "
    "  Note Lin  "
    "  Velocity  "
    "Aftert(poly)"
    "Pitch Wheel "
    "ModulatWheel"
    "BreathContr "
    " FootContr  "
    "ExpressContr"
    "CC16 Contr  "
    "CC17 Contr  "
    "CC18 Contr  "
    "CC19 Contr  "
    "LFO 1       "
    "LFO 2       "
    "LFO 3       "
    "LFO 4       "
    "GenEnvelope1"
    "GenEnvelope2"
    "Mod-Envelope";
// Matches the third table except that value 3 reads "AfterT(mono)".
constexpr char kModSourceAlias5[] =
    "    - - -   "
    "  Note Log  "
    "  Note Lin  "
    "  Velocity  "
    "AfterT(mono)"
    "Pitch Wheel "
    "ModulatWheel"
    "BreathContr "
    " FootContr  "
    "ExpressContr"
    "CC16 Contr  "
    "CC17 Contr  "
    "CC18 Contr  "
    "CC19 Contr  "
    "LFO 1       "
    "LFO 2       "
    "LFO 3       "
    "LFO 4       "
    "GenEnvelope1"
    "GenEnvelope2"
    "Mod-Envelope";
// Matches the third table except that value 3 reads "Aftert(mono)".
constexpr char kModSourceAlias6[] =
    "    - - -   "
    "  Note Log  "
    "  Note Lin  "
    "  Velocity  "
    "Aftert(mono)"
    "Pitch Wheel "
    "ModulatWheel"
    "BreathContr "
    " FootContr  "
    "ExpressContr"
    "CC16 Contr  "
    "CC17 Contr  "
    "CC18 Contr  "
    "CC19 Contr  "
    "LFO 1       "
    "LFO 2       "
    "LFO 3       "
    "LFO 4       "
    "GenEnvelope1"
    "GenEnvelope2"
    "Mod-Envelope";

// The current list holds 29 entries for -1 to 27, so this check passes only while kModSources is
// 28.
static_assert(sizeof kModSourceEntries - 1 == (kModSources + 1) * 12);
// Older source names cover values -1 to 19; the tables are searched in this order.
constexpr const char* kModSourceAliases[] = {kModSourceAlias1, kModSourceAlias2, kModSourceAlias3, kModSourceAlias4,
                                             kModSourceAlias5, kModSourceAlias6, nullptr};
// Checks that the first and sixth tables each hold 21 entries of 12 characters, the range -1 to 19
// that kModSourceAliases covers. That array ends at nullptr.
static_assert(sizeof kModSourceAlias1 - 1 == 21 * 12 && sizeof kModSourceAlias6 - 1 == 21 * 12);

// Marks a naming scheme in which a destination had no name; never stored.
constexpr const char* kNoName = "xxxxxxxxxxxx    ";

}  // namespace

// Rows are indexed by parameter number 0 to 220, and the trailing comment on each row is that
// number, so inserting a row shifts every later one. Names repeat, for example "Mod.Source", "G3
// Cent", and "Gen0 Vol." at 206 and 207, so the index, not the name, picks a row. Four runs of 24
// rows are laid out in step: sources 8 to 31, amounts 32 to 55, destinations 56 to 79 and
// Mod.Active flags 125 to 148. Offset i lands at 8+i, 32+i, 56+i and 125+i. Rows 120 to 122 repeat
// rows 5 to 7 with the same ranges.
const Row kRows[kParameterCount] = {
    /*   0 */ Undefined(),
    /*   1 */ Text("PrgName"),
    /*   2 */ Decibel("Main Vol.", -30, 0, -30),
    /*   3 */ Note("Scal.Centr", 24, 108, 0, 60),
    /*   4 */ Numeric("Detune", "cent", -1, 500, 1, -1, 4.0f),
    /*   5 */ List("FilterType", -1, 2, 4, 0, kFilterTypeEntries, kFilterTypeAliases),
    /*   6 */ Numeric("EnvDepth", "", 0, 100, 2, 100),
    /*   7 */ OffOn("EnvInv", 0),
    /*   8 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*   9 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  10 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  11 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  12 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  13 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  14 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  15 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  16 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  17 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  18 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  19 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  20 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  21 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  22 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  23 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  24 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  25 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  26 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  27 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  28 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  29 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  30 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  31 */ List("Mod.Source", -1, 27, 12, -1, kModSourceEntries, kModSourceAliases),
    /*  32 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  33 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  34 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  35 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  36 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  37 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  38 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  39 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  40 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  41 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  42 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  43 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  44 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  45 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  46 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  47 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  48 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  49 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  50 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  51 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  52 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  53 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  54 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  55 */ Numeric("Mod.Amount", "", -10000, 10000, 4, 0, 0.0f, 5),
    /*  56 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  57 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  58 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  59 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  60 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  61 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  62 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  63 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  64 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  65 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  66 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  67 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  68 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  69 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  70 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  71 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  72 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  73 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  74 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  75 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  76 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  77 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  78 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  79 */ ModDestination("Mod.Dest.", -1, 56, 16, -1),
    /*  80 */ OffOn("DMVol", 1),
    /*  81 */ OffOn("DMVel", 1),
    /*  82 */ OffOn("DMWh ", 1),
    /*  83 */ Numeric("Unusued Spread", "cent", 0, 2000, 2, 0, 4.0f),
    /*  84 */ Numeric("Unusued GenMix", "% Gen2", 0, 1000, 3, 500),
    /*  85 */ FileNameText("Unused"),
    /*  86 */ FileNameText("Unused"),
    /*  87 */ List("Gen0 Routing", 0, 2, 3, 0, kRoutingEntries, nullptr),
    /*  88 */ OffOn("Unused", 0),
    /*  89 */ OffOn("Unused", 0),
    /*  90 */ List("Gen 0 Type", 0, 3, 12, 0, kGeneratorEntries, kGeneratorAliases),
    /*  91 */ List("Gen 1 Type", 0, 3, 12, 1, kGeneratorEntries, kGeneratorAliases),
    /*  92 */ OffOn("Gen 0 OnOff", 1),
    /*  93 */ OffOn("Gen 1 OnOff", 1),
    /*  94 */ List("Unused", 0, 1, 8, 0, kSampleViewEntries, nullptr),
    /*  95 */ List("Unused", 0, 1, 8, 0, kSampleViewEntries, nullptr),
    /*  96 */ InfiniteList("Voices", 1, 13, 4, 13, kVoicesEntries, kVoicesAliases),
    /*  97 */ List("Eff 0 Type", 0, 11, 10, 0, kEffectEntries, kEffectAliases),
    /*  98 */ OffOn("Eff 0 On", 1),
    /*  99 */ List("Eff 0 Type", 0, 11, 10, 0, kEffectEntries, kEffectAliases),
    /* 100 */ OffOn("Eff 1 On", 1),
    /* 101 */ List("Gen2 Routing", 0, 2, 3, 0, kRoutingEntries, nullptr),
    /* 102 */ List("Gen 2 Type", 0, 2, 12, 0, kUpperGeneratorEntries, kGeneratorAliases),
    /* 103 */ List("Gen 3 Type", 0, 2, 12, 0, kUpperGeneratorEntries, kGeneratorAliases),
    /* 104 */ OffOn("Gen 2 OnOff", 0),
    /* 105 */ OffOn("Gen 3 OnOff", 0),
    /* 106 */ List("Var 0 Type", 0, 1, 8, 0, kFilterKindEntries, nullptr),
    /* 107 */ List("Var 1 Type", 0, 1, 8, 0, kFilterKindEntries, nullptr),
    /* 108 */ List("Eff X0 Type", 0, 11, 10, 0, kEffectEntries, kEffectAliases),
    /* 109 */ OffOn("Eff X0 On", 0),
    /* 110 */ List("Eff X1 Type", 0, 11, 10, 0, kEffectEntries, kEffectAliases),
    /* 111 */ OffOn("Eff X1 On", 0),
    /* 112 */ List("Eff X2 Type", 0, 11, 10, 0, kEffectEntries, kEffectAliases),
    /* 113 */ OffOn("Eff X2 On", 0),
    /* 114 */ List("Eff X3 Type", 0, 11, 10, 0, kEffectEntries, kEffectAliases),
    /* 115 */ OffOn("Eff X3 On", 0),
    /* 116 */ OffOn("Var 0 On", 1),
    /* 117 */ OffOn("Var 1 On", 1),
    /* 118 */ Numeric("F0 Cut KeyF ", "", 0, 100, 2, 0),
    /* 119 */ Numeric("F0 Cut KeyF ", "", 0, 100, 2, 0),
    /* 120 */ List("FilterType", -1, 2, 4, 0, kFilterTypeEntries, kFilterTypeAliases),
    /* 121 */ Numeric("EnvDepth", "", 0, 100, 2, 100),
    /* 122 */ OffOn("EnvInv", 0),
    /* 123 */ Text("Import Sampler 0 SF2 Path"),
    /* 124 */ Text("Import Sampler 1 SF2 Path"),
    /* 125 */ OffOn("Mod.Active", 1),
    /* 126 */ OffOn("Mod.Active", 1),
    /* 127 */ OffOn("Mod.Active", 1),
    /* 128 */ OffOn("Mod.Active", 1),
    /* 129 */ OffOn("Mod.Active", 1),
    /* 130 */ OffOn("Mod.Active", 1),
    /* 131 */ OffOn("Mod.Active", 1),
    /* 132 */ OffOn("Mod.Active", 1),
    /* 133 */ OffOn("Mod.Active", 1),
    /* 134 */ OffOn("Mod.Active", 1),
    /* 135 */ OffOn("Mod.Active", 1),
    /* 136 */ OffOn("Mod.Active", 1),
    /* 137 */ OffOn("Mod.Active", 1),
    /* 138 */ OffOn("Mod.Active", 1),
    /* 139 */ OffOn("Mod.Active", 1),
    /* 140 */ OffOn("Mod.Active", 1),
    /* 141 */ OffOn("Mod.Active", 1),
    /* 142 */ OffOn("Mod.Active", 1),
    /* 143 */ OffOn("Mod.Active", 1),
    /* 144 */ OffOn("Mod.Active", 1),
    /* 145 */ OffOn("Mod.Active", 1),
    /* 146 */ OffOn("Mod.Active", 1),
    /* 147 */ OffOn("Mod.Active", 1),
    /* 148 */ OffOn("Mod.Active", 1),
    /* 149 */ OffOn("LFO0 Perm", 0),
    /* 150 */ OffOn("LFO1 Perm", 0),
    /* 151 */ OffOn("LFO2 Perm", 0),
    /* 152 */ OffOn("LFO3 Perm", 0),
    /* 153 */ List("Env Sel", 0, 4, 2, 4, kEnvelopeSelectEntries, nullptr),
    /* 154 */ List("LFO Sel", 0, 3, 1, 0, kLfoSelectEntries, nullptr),
    /* 155 */ Numeric("Sample 0 Scrolling", "", 0, 7, 0, 0),
    /* 156 */ Numeric("Sample 0 Editing", "", 0, 7, 0, 0),
    /* 157 */ Numeric("Sample 0 Shown", "", 0, 63, 0, 0),
    /* 158 */ Numeric("Sample 1 Scrolling", "", 0, 7, 0, 0),
    /* 159 */ Numeric("Sample 1 Editing", "", 0, 7, 0, 0),
    /* 160 */ Numeric("Sample 1 Shown", "", 0, 63, 0, 0),
    /* 161 */ List("SD Zoom 0", 0, 13, 4, 6, kZoomEntries, nullptr),
    /* 162 */ List("SD Zoom 1", 0, 13, 4, 6, kZoomEntries, nullptr),
    /* 163 */ Numeric("SD Slider 0", "pm", 0, 1000, 3, 0),
    /* 164 */ Numeric("SD Slider 1", "pm", 0, 1000, 3, 0),
    /* 165 */ Numeric("SD Slider Size 0", "pm", 10, 1000, 3, 1000),
    /* 166 */ Numeric("SD Slider Size 1", "pm", 10, 1000, 3, 1000),
    /* 167 */ List("Var 0 Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 168 */ List("Var 1 Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 169 */ List("Mod 0 Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 170 */ List("Mod 1 Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 171 */ List("Mod 2 Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 172 */ List("Mod 3 Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 173 */ List("Amp Env", 0, 1, 6, 0, kEnvelopeTypeEntries, nullptr),
    /* 174 */ Numeric("Vel->Vol", "%", 0, 100, 2, 66),
    /* 175 */ Numeric("Vel->F1Cut", "%", 0, 100, 2, 15),
    /* 176 */ Numeric("Vel->F2Cut", "%", 0, 100, 2, 15),
    /* 177 */ Numeric("G3 Cent", "cent", -100, 100, 0, 0),
    /* 178 */ Numeric("G3 Cent", "cent", -100, 100, 0, 0),
    /* 179 */ Numeric("G3 Cent", "cent", -100, 100, 0, 0),
    /* 180 */ Numeric("G3 Cent", "cent", -100, 100, 0, 0),
    /* 181 */ Decibel("Gen0 Vol.", -36, 0, -15),
    /* 182 */ Decibel("Gen1 Vol.", -36, 0, -15),
    /* 183 */ Decibel("Gen2 Vol.", -36, 0, -15),
    /* 184 */ Decibel("Gen3 Vol.", -36, 0, -15),
    /* 185 */ OffOn("Keys", 1),
    /* 186 */ Numeric("Fx0 Wet", "%", 0, 1000, 3, 100, 4.0f),
    /* 187 */ Numeric("Fx1 Wet", "%", 0, 1000, 3, 100, 4.0f),
    /* 188 */ Numeric("Fx2 Wet", "%", 0, 1000, 3, 100, 4.0f),
    /* 189 */ Numeric("Fx3 Wet", "%", 0, 1000, 3, 100, 4.0f),
    /* 190 */ Numeric("Fx4 Wet", "%", 0, 1000, 3, 100, 4.0f),
    /* 191 */ Numeric("Fx5 Wet", "%", 0, 1000, 3, 100, 4.0f),
    /* 192 */ OffOn("Pow 51 0 ", 0),
    /* 193 */ OffOn("Pow 51 1 ", 0),
    /* 194 */ OffOn("Pow 51 2 ", 0),
    /* 195 */ OffOn("Pow 51 3 ", 0),
    /* 196 */ OffOn("Pow 51 4 ", 0),
    /* 197 */ OffOn("Pow 51 5 ", 0),
    /* 198 */ OffOn("Pow 51 6 ", 1),
    /* 199 */ Numeric("Var0Pan", "", -100, 100, 2, 0),
    /* 200 */ Numeric("Var1Pan", "", -100, 100, 2, 0),
    /* 201 */ Numeric("Exactness", "%", 85, 100, 2, 100),
    /* 202 */ List("File IO Env", 2, 4, 5, 2, kModuleMenuEntries, nullptr),
    /* 203 */ List("File IO EF0", 2, 4, 5, 2, kModuleMenuEntries, nullptr),
    /* 204 */ List("File IO EF1", 2, 4, 5, 2, kModuleMenuEntries, nullptr),
    /* 205 */ List("File IO LFO", 2, 4, 5, 2, kModuleMenuEntries, nullptr),
    /* 206 */ Decibel("Gen0 Vol.", -24, 0, -15),
    /* 207 */ Decibel("Gen0 Vol.", -24, 0, -15),
    /* 208 */ List("File IO Gn0", 0, 4, 5, 2, kGeneratorMenuEntries, nullptr),
    /* 209 */ List("File IO Gn1", 0, 4, 5, 2, kGeneratorMenuEntries, nullptr),
    /* 210 */ List("File IO Gn2", 0, 4, 5, 2, kGeneratorMenuEntries, nullptr),
    /* 211 */ List("File IO Gn3", 0, 4, 5, 2, kGeneratorMenuEntries, nullptr),
    /* 212 */ Text("Export Sample 0"),
    /* 213 */ Text("Export Sample 1"),
    /* 214 */ Text("Export Sample 2"),
    /* 215 */ Text("Export Sample 3"),
    /* 216 */ Text("ExpWTG Sample 0"),
    /* 217 */ Text("ExpWTG Sample 1"),
    /* 218 */ Text("ExpWTG Sample 2"),
    /* 219 */ Text("ExpWTG Sample 3"),
    /* 220 */ OffOn("New Analog Osc", 1),
};

// A code is the editor's submenu (8 characters), '$' and the item (7
// characters); the rows keep each submenu's codes together.
const char* const kDestinationTable[(kDestinationRows + 1) * kDestinationStride] = {
    "      - - -     ",
    "    - - -       ",
    "   --           ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 1   $Ampl   ",
    " Ampl Gen 1     ",
    "Ampl 1          ",
    " Ampl Osc 1     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 1   $Pitch  ",
    "Pitch Gen 1     ",
    "Pitch 1         ",
    "Pitch Osc 1     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 1   $Aux Mod",
    "AuxMod Gen 1    ",
    "PW Gen 1        ",
    "Pulsewidth 1    ",
    "AuxMod Osc 1    ",
    kNoName,
    kNoName,
    nullptr,
    "Gen 1   $Balance",
    "Balance Gen1    ",
    "Osc1Balance     ",
    "Balance Osc1    ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 1   $S-Start",
    "SampleStart1    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 2   $Ampl   ",
    " Ampl Gen 2     ",
    "Ampl 2          ",
    " Ampl Osc 2     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 2   $Pitch  ",
    "Pitch Gen 2     ",
    "Pitch 2         ",
    "Pitch Osc 2     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 2   $Aux Mod",
    "AuxMod Gen 2    ",
    "PW Gen 2        ",
    "Time 2          ",
    "Time Samp 2     ",
    "Pulsewidth 2    ",
    "AuxMod Osc 2    ",
    nullptr,
    "Gen 2   $Balance",
    "Balance Gen2    ",
    "Osc2Balance     ",
    "Balance Osc2    ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 2   $S-Start",
    "SampleStart2    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 3   $Ampl   ",
    " Ampl Gen 3     ",
    "Ampl 3          ",
    " Ampl Osc 3     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 3   $Pitch  ",
    "Pitch Gen 3     ",
    "Pitch 3         ",
    "Pitch Osc 3     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 3   $Aux Mod",
    "AuxMod Gen 3    ",
    "AuxMod Osc 3    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 3   $Balance",
    "Balance Gen3    ",
    "Osc3Balance     ",
    "Balance Osc3    ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 4   $Ampl   ",
    " Ampl Gen 4     ",
    "Ampl 4          ",
    " Ampl Osc 4     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 4   $Pitch  ",
    "Pitch Gen 4     ",
    "Pitch 4         ",
    "Pitch Osc 4     ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 4   $Aux Mod",
    "AuxMod Gen 4    ",
    "AuxMod Osc 4    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Gen 4   $Balance",
    "Balance Gen4    ",
    "Osc4Balance     ",
    "Balance Osc4    ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 1$Cutoff ",
    "  Cutoff 1      ",
    "Cutoff          ",
    "   Cutoff       ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 1$Resonan",
    " Resonance 1    ",
    "Resonanc        ",
    " Resonance      ",
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 1$EnvDpth",
    "Env-Depth 1     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 1$Aux Mod",
    "AuxMod Fil 1    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 1$Pan    ",
    " Pan Fil 1      ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 1$Ampl   ",
    "Fil 1 Ampli     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 2$Cutoff ",
    "  Cutoff 2      ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 2$Resonan",
    " Resonance 2    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 2$EnvDpth",
    "Env-Depth 2     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 2$Aux Mod",
    "AuxMod Fil 2    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 2$Pan    ",
    " Pan Fil 2      ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Filter 2$Ampl   ",
    "Fil 2 Ampli     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Main    $Ampl   ",
    " Main Ampli     ",
    "Mast.Amp        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Main    $Pitch  ",
    " Main Pitch     ",
    "Mast.Pit        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Matrix  $Depth 1",
    "Mod Depth 1     ",
    "ModAmt 1        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Matrix  $Depth 2",
    "Mod Depth 2     ",
    "ModAmt 2        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Matrix  $Depth 3",
    "Mod Depth 3     ",
    "ModAmt 3        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Matrix  $Depth 4",
    "Mod Depth 4     ",
    "ModAmt 4        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "LFOSpeed$LFO 1  ",
    "LFO 1 Speed     ",
    "LFO1 Frq        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "LFOSpeed$LFO 2  ",
    "LFO 2 Speed     ",
    "LFO2 Frq        ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Loop 1  $Start  ",
    "Loop Start 1    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Loop 1  $End    ",
    " Loop End 1     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Loop 2  $Start  ",
    "Loop Start 2    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Loop 2  $End    ",
    " Loop End 2     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Amp-Env $Attack ",
    "Amp-Env Att     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Amp-Env $Decay  ",
    "Amp-Env Dec     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Amp-Env $Release",
    "Amp-Env Rel     ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Fil1-Env$Attack ",
    "Fil1-Env Att    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Fil1-Env$Decay  ",
    "Fil1-Env Dec    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Fil1-Env$Release",
    "Fil1-Env Rel    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Fil2-Env$Attack ",
    "Fil2-Env Att    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Fil2-Env$Decay  ",
    "Fil2-Env Dec    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Fil2-Env$Release",
    "Fil2-Env Rel    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Mod1-Env$Attack ",
    "Mod1-Env Att    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Mod1-Env$Decay  ",
    "Mod1-Env Dec    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Mod1-Env$Release",
    "Mod1-Env Rel    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Mod2-Env$Attack ",
    "Mod2-Env Att    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Mod2-Env$Decay  ",
    "Mod2-Env Dec    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    "Mod2-Env$Release",
    "Mod2-Env Rel    ",
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    kNoName,
    nullptr,
    nullptr,
};

}  // namespace dravo_glo
