// Offline rendering the way a host runs a plug-in: rate and block size while
// suspended, resume, blocks of audio with their sample-accurate MIDI events
// and the host transport moving along, suspend.
#pragma once

#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/PluginInstance.h"
#include "tools/vsthost/WavFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vsthost {

// Longest render: a damaged or huge MIDI file cannot make an endless WAV.
inline constexpr double kMaxRenderSeconds = 600.0;
inline constexpr VstInt32 kMaxBlockSize = 1 << 16;

struct RenderSettings {
  double sampleRate = 44100.0;
  VstInt32 blockSize = 512;
  double tailSeconds = 1.0;
  double lengthSeconds = 0.0;  // > 0: the render lasts exactly this long, events after it unplayed
  double inputToneHz = 0.0;  // 0: inputs get silence
  float inputToneLevel = 0.5f;
};

struct RenderReport {
  int64_t frames = 0;
  std::size_t eventsSent = 0;
  std::size_t eventsDropped = 0;
};

// effOpen, sample rate and block size: what comes before programs and chunks.
void PrepareInstance(PluginInstance& plugin, const RenderSettings& settings);

// Selects the program and makes sure it is in place before the first block
// (resumed for the selection, suspended again after): a plug-in may load
// it on its idle side, and may keep the program it has
// for a while after loading a bank (hosts send a program change right after
// restoring one). The host asks again at each idle round, as a host that
// keeps calling idle does, until the program reads back or waitMs passed;
// then error says which program the plug-in stays on.
bool SelectProgram(PluginInstance& plugin, VstInt32 program, int waitMs, std::string& error);

// Why settings cannot be rendered: a rate that is not a whole number of
// hertz in range (the WAV header holds whole hertz, and it must be the rate
// the plug-in ran at), a block size out of range. Empty when they can.
std::string CheckRenderSettings(const RenderSettings& settings);

// Frames a render of the schedule makes: the length asked for, else its
// events and the tail; at most the longest render.
int64_t RenderFrames(const MidiSchedule& schedule, const RenderSettings& settings);

// Takes each rendered block, one pointer per output; false (with the reason
// in error) ends the render.
using BlockSink = std::function<bool(const float* const* channels, VstInt32 frames, std::string& error)>;

// Resumes, renders every event of the schedule plus the tail, suspends.
bool RenderSchedule(PluginInstance& plugin, const MidiSchedule& schedule, const RenderSettings& settings,
                    const BlockSink& sink, RenderReport& report, std::string& error);
// The same, kept in memory.
bool RenderSchedule(PluginInstance& plugin, const MidiSchedule& schedule, const RenderSettings& settings, WavData& out,
                    RenderReport& report, std::string& error);

}  // namespace vsthost
