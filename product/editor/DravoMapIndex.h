// Map indices by name, for the code that addresses entries of the map
// (the editor's pages, and DravoMapTable.cpp's rows above them). A run of four (or two)
// entries, one per generator (or loop sampler), is named by its first
// index: generator g's entry is kName + g. The names follow the entries'
// own names where they have one.
#pragma once

#include <cstdint>

namespace dravo_map {

// Layers (generators) 1 to 4: index + g.
inline constexpr int32_t kOscOperation = 0;  // "Osc 1 Operation": the layer's switch
inline constexpr int32_t kGenVolume = 4;
inline constexpr int32_t kGenBalance = 8;
inline constexpr int32_t kOscWave = 12;
inline constexpr int32_t kOscSymm = 16;
inline constexpr int32_t kOscOct = 20;
inline constexpr int32_t kOscSemi = 24;
inline constexpr int32_t kOscCent = 28;
inline constexpr int32_t kOscTrack = 32;
inline constexpr int32_t kOscSpread = 36;
inline constexpr int32_t kOscFreerun = 40;
inline constexpr int32_t kTimTimescale = 44;  // "Gen-Tim 1 Timescale"
inline constexpr int32_t kTimReverse = 48;
inline constexpr int32_t kTimLoop = 52;  // "Gen-Tim 1 Looprse"
inline constexpr int32_t kTimOctave = 56;
inline constexpr int32_t kTimSemitone = 60;
inline constexpr int32_t kTimCent = 64;
inline constexpr int32_t kTimPitchTrack = 68;
inline constexpr int32_t kTimTimeTrack = 72;
inline constexpr int32_t kTimSpread = 76;
inline constexpr int32_t kWtOctave = 80;  // "Gen-WT 1 Ocatve"
inline constexpr int32_t kWtSemitone = 84;
inline constexpr int32_t kWtCent = 88;
inline constexpr int32_t kWtTrack = 92;
inline constexpr int32_t kWtRide = 96;
inline constexpr int32_t kWtRideTrack = 100;
inline constexpr int32_t kWtSpread = 104;

// The time samplers' sample stores and the wavetables' stores, g = 0 to 3.
inline constexpr int32_t kTimeSampleExport = 623;  // "Export Sample 0"
inline constexpr int32_t kWavetableExport = 627;   // "ExpWTG Sample 0"
inline constexpr int32_t kFileIoGenerators = 643;  // "File IO Gn0"
inline constexpr int32_t kTimeSampleName = 702;
inline constexpr int32_t kTimeSampleRoot = 706;  // "Root Note"
inline constexpr int32_t kTimeSamplePrevious = 710;  // no parameter: the previous-file key
inline constexpr int32_t kTimeSampleLoad = 714;
inline constexpr int32_t kTimeSampleNext = 718;    // no parameter: the next-file key
inline constexpr int32_t kTimeSampleUnload = 722;  // no parameter: the unload key
inline constexpr int32_t kTimeSampleStart = 726;
inline constexpr int32_t kTimeSampleEnd = 730;
inline constexpr int32_t kWavetableRoot = 734;  // "Root Note"
inline constexpr int32_t kWavetableShownName = 738;
inline constexpr int32_t kWavetablePrevious = 742;  // no parameter: the previous-file key
inline constexpr int32_t kWavetableLoad = 746;
inline constexpr int32_t kWavetableNext = 750;  // no parameter: the next-file key
inline constexpr int32_t kWavetableSine = 754;  // no parameter: the back-to-sine key
inline constexpr int32_t kWavetableStart = 758;
inline constexpr int32_t kWavetableEnd = 762;

// The loop samplers (multisample parts) 0 and 1: index + g. The zone
// entries follow the zone the editor shows.
inline constexpr int32_t kLoopName = 803;
inline constexpr int32_t kLoopPrevious = 805;  // no parameter: the previous-file key
inline constexpr int32_t kLoopLoad = 807;
inline constexpr int32_t kLoopNext = 809;    // no parameter: the next-file key
inline constexpr int32_t kLoopUnload = 811;  // no parameter: the unload key
inline constexpr int32_t kLoopStartFrame = 815;
inline constexpr int32_t kLoopStart = 817;  // "Loop Start"
inline constexpr int32_t kLoopEnd = 819;    // "Loop End"
inline constexpr int32_t kLoopReverse = 821;
inline constexpr int32_t kLoopSnap = 823;
inline constexpr int32_t kLoopRootNote = 825;
inline constexpr int32_t kLoopOct = 827;   // "Loop 0 Oct "
inline constexpr int32_t kLoopSemi = 829;  // "Loop 0 Semi "
inline constexpr int32_t kLoopCent = 831;  // "Loop 0 Cent "
inline constexpr int32_t kLoopTrack = 833;  // "Loop 0 Track "
inline constexpr int32_t kLoopModRange = 835;
inline constexpr int32_t kLoopSmooth = 837;   // "Loop Smooth"
inline constexpr int32_t kReleaseLoop = 839;  // "Release Loop"
// The eight zone rows of the page shown: loop sampler g's row z of run r
// (file name, zone low, zone high, velocity low, velocity high, volume) is
// kZoneRows + kZoneRowsPerSampler g + kZoneRun r + z.
inline constexpr int32_t kZoneRows = 841;
inline constexpr int32_t kZoneRowsPerSampler = 48;
inline constexpr int32_t kZoneRun = 8;
// The sample displays of multisample parts 0 and 1: the page, the zone
// within the page and the zone shown (the selector of the zone entries).
inline constexpr int32_t kSampleScrollingIndex[2] = {937, 938};
inline constexpr int32_t kSampleEditingIndex[2] = {939, 940};
inline constexpr int32_t kSampleShownIndex[2] = {941, 942};
inline constexpr int32_t kSdZoom = 943;  // "SD Zoom"
inline constexpr int32_t kSdScroll = 945;  // "SD Scroll"
inline constexpr int32_t kScrollbarSize = 947;
inline constexpr int32_t kSdZoomShown = 949;  // "SD Zoom", read-only
inline constexpr int32_t kSdScrollShown = 951;  // "SD Scroll", read-only
inline constexpr int32_t kZoneStartFrame = 953;
inline constexpr int32_t kZoneLoopStartFrame = 955;
inline constexpr int32_t kZoneLoopEndFrame = 957;
inline constexpr int32_t kZoneLoopModRange = 959;

// Filters 1 and 2: index + f (the pads: index + 2f).
inline constexpr int32_t kFilterSaturation = 110;  // "Saturation 1"
inline constexpr int32_t kFilterOnOff = 112;       // "Filter 0 On/Off"
inline constexpr int32_t kFilterCutoff = 114;
inline constexpr int32_t kFilterResonance = 116;
inline constexpr int32_t kFilterType = 118;  // the classic type's mode
inline constexpr int32_t kFilterTrack = 120;
inline constexpr int32_t kFilterEnvInverse = 122;
inline constexpr int32_t kFilterEnvDepth = 124;  // "Filter Env-Depth"
inline constexpr int32_t kFilterMorphType = 126;  // "Filter Type" of the all-type filter
inline constexpr int32_t kFilterSlope = 128;
inline constexpr int32_t kFilterPan = 130;    // "Filter 1 Pan"
inline constexpr int32_t kFilterLevel = 132;  // also named "Filter 1 Pan": the path's level
inline constexpr int32_t kFilterEnvelope = 141;  // "Filter 1 Attack": six per filter
inline constexpr int32_t kFilterEnvelopeRun = 6;
inline constexpr int32_t kFilterPadCutoff = 597;     // "Filter 1 Cutoff"
inline constexpr int32_t kFilterPadResonance = 598;  // "Filter 1 Resonance"
inline constexpr int32_t kFileIoFilters = 640;       // "File IO EF0"
inline constexpr int32_t kFilterKind = 783;          // "Fil 0 Type": classic or all-type
inline constexpr int32_t kFilterEnvelopeView = 796;  // "Var 0 Env": drawbars or enhanced
// No parameters: the type keys send a command and edit nothing, so they take
// slots the map leaves empty (classic to all-type for filters 1 and 2 at
// index + f, and back).
inline constexpr int32_t kFilterMorphKey = 785;
inline constexpr int32_t kFilterClassicKey = 787;

// Envelopes: six entries each (attack, decay, sustain, fade, release,
// log/lin), starting here.
inline constexpr int32_t kAmpEnvelope = 135;   // "Amp Attack"
inline constexpr int32_t kGen1Envelope = 153;  // "Gen 1 Attack"
inline constexpr int32_t kGen2Envelope = 159;
inline constexpr int32_t kMod1Envelope = 165;  // "Mod 1 Attack"
inline constexpr int32_t kMod2Envelope = 171;
inline constexpr int32_t kEnvelopeView = 798;  // "Mod 0 Env" to "Amp Env": drawbars or enhanced

// LFOs 1 to 4: index + l.
inline constexpr int32_t kLfoDelay = 177;
inline constexpr int32_t kLfoAttack = 181;  // "LFO 1 Atack"
inline constexpr int32_t kLfoDecay = 185;
inline constexpr int32_t kLfoWave = 189;
inline constexpr int32_t kLfoFrequency = 193;
inline constexpr int32_t kLfoSymmetry = 197;
inline constexpr int32_t kLfoPhase = 201;
inline constexpr int32_t kLfoSync = 205;
inline constexpr int32_t kLfoMono = 209;

// The modulation page's selectors and settings.
inline constexpr int32_t kEnvelopeSelect = 605;  // "Env Sel"
inline constexpr int32_t kLfoSelect = 606;       // "LFO Sel"
inline constexpr int32_t kDmVolume = 615;        // "DMVol"
inline constexpr int32_t kDmWheel = 617;         // "DMWh "
inline constexpr int32_t kFileIoEnvelope = 639;  // "File IO Env"
inline constexpr int32_t kFileIoLfo = 642;       // "File IO LFO"
inline constexpr int32_t kVelocityAmounts = 962;  // "Vel->Vol", "Vel->F1Cut", "Vel->F2Cut"
// The step sequencer.
inline constexpr int32_t kStepFileIo = 647;
inline constexpr int32_t kStepOpMode = 649;
inline constexpr int32_t kStepResolution = 650;
inline constexpr int32_t kStepLength = 651;
inline constexpr int32_t kStepNoteLength = 652;
inline constexpr int32_t kStepOctaves = 653;
inline constexpr int32_t kStepSwing = 654;
inline constexpr int32_t kStepVelocity = 655;  // "Played Veloc"
inline constexpr int32_t kStepOnOff = 656;
// The modulation matrix's first ten routes, the rows the editor shows:
// index + row.
inline constexpr int32_t kModRowsShown = 10;
inline constexpr int32_t kModSourceRows = 660;
inline constexpr int32_t kModDestinationRows = 670;
inline constexpr int32_t kModAmountRows = 680;  // "Mod Amount 1"

// The main page and the lower areas.
inline constexpr int32_t kMainVolume = 134;  // "Main Volume"
inline constexpr int32_t kGlideTime = 480;
inline constexpr int32_t kGlideMode = 481;
inline constexpr int32_t kGlideBend = 482;
inline constexpr int32_t kGlideTimeRate = 483;  // "Glide Time/Rate"
inline constexpr int32_t kGenDetune = 484;      // "Gen 1 Detune": index + g
inline constexpr int32_t kFilCutoff = 488;      // "Fil 1 Cutoff": index + f
inline constexpr int32_t kFilReson = 490;       // "Fil 1 Reson.": index + f
inline constexpr int32_t kFxWet = 492;          // "Fx 1 Wet": index + effect slot
inline constexpr int32_t kFxWetMain = 498;      // the same six again, for the main page
inline constexpr int32_t kGenOnOff = 504;       // "Gen 1 OnOff": index + g
inline constexpr int32_t kFilOnOff = 508;       // "Fil 1 OnOff": index + f
inline constexpr int32_t kSourceOnOff = 510;    // "51 1 OnOff": index + source
inline constexpr int32_t kFxOnOff = 517;        // "Fx 1 OnOff": index + effect slot
inline constexpr int32_t kSurroundMix = 523;    // "51Vol Gen 1": seven runs of seven
inline constexpr int32_t kSurroundRun = 7;
inline constexpr int32_t kPositionLeftRight = 558;  // "51 LR Gen 1": index + source
inline constexpr int32_t kPositionFrontRear = 565;  // "51 FR Gen 1": index + source
inline constexpr int32_t kPositionOnOff = 572;      // "51 1 OnOff", read-only: index + source
inline constexpr int32_t kMainEffectTypes = 579;    // "Effect 1 Type" again: index + effect slot
inline constexpr int32_t kMainGenPads = 585;  // "Gen 1 Balance", "Gen 1 Volume": index + 2g
inline constexpr int32_t kMainFilterPads = 593;  // "Filter 1 Cutoff", "Filter 1 Resonance": index + 2f
inline constexpr int32_t kKeyboard = 608;
inline constexpr int32_t kLearnMode = 610;
inline constexpr int32_t kLearnOnOff = 611;
inline constexpr int32_t kChordMode = 612;
inline constexpr int32_t kChordOnOff = 613;
inline constexpr int32_t kPrecision = 614;
inline constexpr int32_t kProgramName = 618;
inline constexpr int32_t kPresetSavePath = 619;
inline constexpr int32_t kPresetLoadPath = 620;
inline constexpr int32_t kPreviousProgram = 621;  // no parameter: the previous-program key
inline constexpr int32_t kNextProgram = 622;      // no parameter: the next-program key
inline constexpr int32_t kBankList = 635;
inline constexpr int32_t kProgramList = 636;
inline constexpr int32_t kPageKeys = 791;  // no parameters: the keys that lead to a page, 791 to 795
inline constexpr int32_t kSetupTouchAreas = 789;  // no parameters: the two areas that show the setup page
// No parameters: slots the main frame binds without a control, the first
// three before its controls, the last after them.
inline constexpr int32_t kNoControlSlots[] = {602, 632, 631};
inline constexpr int32_t kLastNoControlSlot = 607;
inline constexpr int32_t kVoices = 961;

// The effects page: index + effect slot.
inline constexpr int32_t kEffectType = 213;       // "Effect 1 Type"
inline constexpr int32_t kEffectOperation = 219;  // "Effect 1 Operation"
// The effect panels' parameters: three entries each, one per rack (rack 0,
// rack 1 and the rack X the shared slots show), so rack r's entry is
// index + r. Named after rack 0's entry.
inline constexpr int32_t kRackRun = 3;
inline constexpr int32_t kDelayTime = 225;  // "Delay 1 Time"
inline constexpr int32_t kDelayFeedback = 228;
inline constexpr int32_t kDelayFilter = 231;
inline constexpr int32_t kDelayRate = 234;
inline constexpr int32_t kDelayDepth = 237;
inline constexpr int32_t kDelaySync = 240;
inline constexpr int32_t kDelayModSync = 243;
inline constexpr int32_t kChorusTime = 246;
inline constexpr int32_t kChorusTimeSpread = 249;
inline constexpr int32_t kChorusRate = 252;
inline constexpr int32_t kChorusRateSpread = 255;
inline constexpr int32_t kChorusDry = 264;
inline constexpr int32_t kChorusStereo = 267;
inline constexpr int32_t kPhaserRate = 270;
inline constexpr int32_t kPhaserDepth = 273;
inline constexpr int32_t kPhaserCenter = 276;
inline constexpr int32_t kPhaserFeedback = 279;
inline constexpr int32_t kPhaserInverse = 282;
inline constexpr int32_t kPhaserStages = 285;
inline constexpr int32_t kPhaserStereo = 288;
inline constexpr int32_t kPhaserSync = 291;
inline constexpr int32_t kFxFilterSaturation = 294;  // "Filter 1 Saturation": the effect, not filter 1
inline constexpr int32_t kFxFilterType = 297;
inline constexpr int32_t kFxFilterCutoff = 300;
inline constexpr int32_t kFxFilterResonance = 303;
inline constexpr int32_t kFxFilterModRate = 306;
inline constexpr int32_t kFxFilterModDepth = 309;
inline constexpr int32_t kFxFilterLevel = 312;
inline constexpr int32_t kFxFilterSync = 315;
inline constexpr int32_t kReverbRoom = 318;
inline constexpr int32_t kReverbDamp = 321;
inline constexpr int32_t kReverbPreDelay = 324;
inline constexpr int32_t kReverbSync = 327;
inline constexpr int32_t kReverbMod = 330;
inline constexpr int32_t kReverbModOp = 333;
inline constexpr int32_t kStDelayTimeLeft = 339;
inline constexpr int32_t kStDelayTimeRight = 342;
inline constexpr int32_t kStDelayFeedback = 345;
inline constexpr int32_t kStDelayFilterLp = 348;
inline constexpr int32_t kStDelayFilterHp = 351;
inline constexpr int32_t kStDelaySyncLeft = 354;   // "StDelay 1 Sync L"
inline constexpr int32_t kStDelaySyncRight = 357;  // "StDelay 1 Sync R"
inline constexpr int32_t kStDelayLink = 360;
inline constexpr int32_t kPingPongTimeCenter = 363;  // "PingPong Time Cen 1 "
inline constexpr int32_t kPingPongSyncCenter = 366;
inline constexpr int32_t kPingPongBalance = 369;
inline constexpr int32_t kPingPongTimeLeft = 372;
inline constexpr int32_t kPingPongSyncLeft = 375;
inline constexpr int32_t kPingPongTimeRight = 378;
inline constexpr int32_t kPingPongSyncRight = 381;
inline constexpr int32_t kPingPongFeedback = 384;
inline constexpr int32_t kPingPongPanLeft = 387;
inline constexpr int32_t kPingPongPanRight = 390;
inline constexpr int32_t kEnhancerRoom = 393;  // "St-Enhancer 1 Room"
inline constexpr int32_t kEnhancerWidth = 396;
inline constexpr int32_t kEqFreq1 = 399;  // "EQ 1 Freq 1": band 1 of rack 0
inline constexpr int32_t kEqGain1 = 402;
inline constexpr int32_t kEqQ1 = 405;
inline constexpr int32_t kEqFreq2 = 408;
inline constexpr int32_t kEqGain2 = 411;
inline constexpr int32_t kEqQ2 = 414;
inline constexpr int32_t kGatorSmooth = 417;
inline constexpr int32_t kGatorLeft = 420;
inline constexpr int32_t kGatorRight = 423;
inline constexpr int32_t kGatorSync = 426;
inline constexpr int32_t kGatorLink = 429;
inline constexpr int32_t kCrushBits = 432;
inline constexpr int32_t kCrushDivider = 435;
inline constexpr int32_t kCrushMode = 438;
inline constexpr int32_t kCrushFilter = 441;
inline constexpr int32_t kCrushCutoff = 444;
inline constexpr int32_t kCrushResonance = 447;  // "Crush 1 Reso"
inline constexpr int32_t kCrushFilterPost = 450;  // "Crush 1 Fil.Post"
inline constexpr int32_t kCrushSmoother = 453;    // "Crush 1 Fil.Auto"
inline constexpr int32_t kFlangerTime = 456;
inline constexpr int32_t kFlangerFeedback = 459;
inline constexpr int32_t kFlangerInvert = 462;  // "Flanger 1 Inv. FB"
inline constexpr int32_t kFlangerRate = 468;
inline constexpr int32_t kFlangerSync = 471;
inline constexpr int32_t kFlangerDepth = 474;
inline constexpr int32_t kFlangerPanDepth = 477;  // also named "Flanger 1 Depth"

// How layer 1 feeds layer 2 and layer 3 feeds layer 4: index + pair.
inline constexpr int32_t kOscRouting = 108;  // "Osc 1 Routing"

// The setup page.
inline constexpr int32_t kVelocityCurve = 609;
inline constexpr int32_t kSetupReserved = 633;  // no parameter
inline constexpr int32_t kGlobalTune = 634;     // "Glo Tune"
inline constexpr int32_t kBendUp = 637;
inline constexpr int32_t kBendDown = 638;
inline constexpr int32_t kJumpToSaveFolder = 658;
inline constexpr int32_t kTuningFile = 700;  // "TUN-File Path", read-only
inline constexpr int32_t kTuningLoad = 701;
inline constexpr int32_t kStartupPreset = 965;  // "Default Preset Path", read-only
inline constexpr int32_t kStartupPresetSet = 966;

// The editor's own settings.
inline constexpr int32_t kEditPage = 603;
inline constexpr int32_t kLowerArea = 604;  // "Keys": the parts or the keyboard
inline constexpr int32_t kKnobMode = 657;   // "Cir/Lin Knob Movement"
inline constexpr int32_t kVersionText = 766;

// Generator g's type, one mirror per panel that shows it (the panels of
// types 0 to 3 for generators 1 and 2, 0 to 2 for generators 3 and 4).
inline constexpr int32_t kGenTypeMirrors[] = {769, 770, 777, 778, 771, 772, 779, 780, 773, 774, 781, 782, 775, 776};

// The step sequencer's pattern display (the shell hands its edits over apart).
inline constexpr int32_t kStepDisplayIndex = 648;

}  // namespace dravo_map
