// Map indices by name, for the code that addresses entries of the map
// (DravoMapTable.cpp's rows, the editor's pages). A run of four (or two)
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

// Generator g's type, one mirror per panel that shows it (the panels of
// types 0 to 3 for generators 1 and 2, 0 to 2 for generators 3 and 4).
inline constexpr int32_t kGenTypeMirrors[] = {769, 770, 777, 778, 771, 772, 779, 780, 773, 774, 781, 782, 775, 776};

}  // namespace dravo_map
