// vsthost: a small command-line VST 2.4 host for testing plug-ins.
//   vsthost info <lib>      what the plug-in says about itself
//   vsthost render <lib>    MIDI (a file or a built-in phrase) to a WAV file
//   vsthost check <lib>     a validation battery; exit status 0 only on PASS
#include "tools/vsthost/CapturedOutput.h"
#include "tools/vsthost/Checker.h"
#include "tools/vsthost/InfoReport.h"
#include "tools/vsthost/InputFile.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/OutputFile.h"
#include "tools/vsthost/Phrase.h"
#include "tools/vsthost/Renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vsthost;

// What vsthost reports; written to the real standard output at the end.
// Plug-ins that print while loaded or running go to standard error instead,
// so that scripts can trust every line of standard output.
std::ostringstream gOut;

// Loops over partial writes and retries after EINTR. Any other error, or a write of zero bytes,
// ends it silently.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The largest state chunk our plug-ins write (a whole bank); a chunk file
// beyond it is not one of theirs.
constexpr std::size_t kMaxChunkFileBytes = 4000000;
// Longer than a plug-in keeps its program after loading a bank (a second or
// a second and a half), short enough that a plug-in that never takes the
// program fails soon.
constexpr int kProgramWaitMs = 3000;

// Printed to standard error with status 2 when the command is missing or unknown, and into the
// captured output with status 0 for --help.
constexpr const char* kUsage =
    "usage: vsthost <command> [options] <plugin.so>\n"
    "commands:\n"
    "  info     print what the plug-in reports (name, vendor, unique id, pins, programs, parameters)\n"
    "  render   render MIDI through the plug-in into a WAV file\n"
    "  check    run the validation battery; prints PASS or one line FAIL: <reason>\n"
    "Run 'vsthost <command> --help' for the options of a command.\n";

constexpr const char* kInfoHelp =
    "usage: vsthost info <plugin.so>\n"
    "Loads the plug-in, opens it (44100 Hz, block 512) and prints one \"key: value\" line per fact:\n"
    "name, vendor, product, vendor version, unique id (four characters and hex), version, flags,\n"
    "inputs and outputs with their pin labels and flags, programs by name, and every parameter's\n"
    "index, name, display text and label.\n";

// The limits in this text (600 s, 3 s, 4000000 bytes, the rate range) are written out rather than
// taken from the constants. Changing a constant therefore means changing this text as well.
constexpr const char* kRenderHelp =
    "usage: vsthost render <plugin.so> -o out.wav [options]\n"
    "  -o, --output FILE     WAV file to write (32-bit float, one channel per plug-in output; six\n"
    "                        outputs carry the 5.1 speaker mask). It is written under a temporary\n"
    "                        name beside FILE and takes its name only when the render succeeds: a\n"
    "                        failed or interrupted render leaves FILE as it was. A device or FIFO\n"
    "                        is written as a stream. FILE may not be the MIDI or a chunk file\n"
    "  --midi FILE           Standard MIDI File (format 0 or 1) to play; without it a built-in\n"
    "                        phrase plays: at 120 BPM the quarter notes C4 E4 G4 C5 G4 E4, then the\n"
    "                        chord C4 E4 G4 for two beats (4 s, velocity 100)\n"
    "  --rate HZ             sample rate, a whole number of hertz (default 44100); the WAV file\n"
    "                        carries it\n"
    "  --block N             block size in frames (default 512)\n"
    "  --program N           play program N from the first frame: idle calls until the plug-in\n"
    "                        has it in place (at most 3 s), else the render fails\n"
    "  --load-chunk FILE     load a state chunk before rendering (a regular file of at most 4000000\n"
    "                        bytes); a chunk the plug-in refuses fails the render\n"
    "  --save-chunk FILE     save the state chunk after rendering\n"
    "  --bank | --preset     chunk kind for --load-chunk/--save-chunk (default --bank)\n"
    "  --tail SECONDS        render this long after the last event (default 1)\n"
    "  --length SECONDS      render exactly this long, without --tail; events after it are not\n"
    "                        played\n"
    "  --input-tone HZ       feed a sine (level 0.5) into every input, for effects (a plug-in\n"
    "                        without inputs ignores it, and a notice says so)\n"
    "  --no-supply-idle      answer 0 when the plug-in asks whether the host supplies idle calls\n"
    "Rendering stops after 600 s in any case: a MIDI file that lasts longer is refused unless\n"
    "--length asks for less. A truncated MIDI file is refused. A render too long for a WAV file\n"
    "(4 GiB) is refused before it starts.\n";

// Printed only for check --help; the verdict format it describes is the one RunCheckCommand
// writes.
constexpr const char* kCheckHelp =
    "usage: vsthost check [--quick] [--seed N] [--timeout SECONDS] [--in-process] <plugin.so>\n"
    "Runs, in a child process: dispatcher queries before open, after open and while resumed (in\n"
    "shuffled order, texts checked against their limits); open/resume/suspend/close cycles and\n"
    "several instances; programs; parameter value and text round trips; state chunks saved,\n"
    "loaded and saved again (bank and program, when the plug-in uses chunks) and damaged chunks;\n"
    "sample rates 22050..192000 x block sizes 1..4096 with random notes and parameter changes\n"
    "(outputs must be finite and free of denormals); blocks of 0 frames and events at block edges;\n"
    "parameter changes from a second thread while audio renders.\n"
    "  --quick        fewer rates and block sizes, shorter renders\n"
    "  --seed N       seed of the random notes and values (default 1)\n"
    "  --timeout S    give up after S seconds (default 600)\n"
    "  --in-process   run without a child process (for debuggers)\n"
    "Exit status 0 and \"PASS: <summary>\" on success; otherwise 1 and one line \"FAIL: <reason>\".\n"
    "Warnings go to standard error.\n";

bool IsHelp(const std::string& a) {
  return a == "--help" || a == "-h";
}

// errno is cleared first because strtod sets it only on a range error. The whole text must be
// consumed, so "", "12abc" and "1.5 " are refused. "inf" and "nan" parse here and are left to each
// caller's range test.
bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

// Base 10 only: "0x10" stops at 'x' and is refused. A value beyond the range of long sets ERANGE
// and is refused too.
bool ParseInt(const std::string& text, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

// Returns 1 so callers can write return Fail(...). The message goes to standard error, which main
// leaves in place, so it appears at once and never mixes with the captured report.
int Fail(const std::string& message) {
  std::cerr << "vsthost: " << message << '\n';
  return 1;
}

// --help anywhere wins, even after the path. Any other argument starting with '-' is refused, and
// so is a second path.
int RunInfo(const std::vector<std::string>& args) {
  std::string path;
  for (const std::string& a : args) {
    if (IsHelp(a)) {
      gOut << kInfoHelp;
      return 0;
    }
    if (!a.empty() && a[0] == '-') return Fail("info: unknown option " + a);
    if (!path.empty()) return Fail("info: two plug-ins given: " + path + " and " + a);
    path = a;
  }
  if (path.empty()) return Fail("info: no plug-in given");
  std::string error;
  auto plugin = PluginInstance::Load(path, error);
  if (!plugin) return Fail(error);
  RenderSettings settings;
  // Default RenderSettings give 44100 Hz and 512-frame blocks, the values the info help text
  // names.
  PrepareInstance(*plugin, settings);
  WriteInfo(*plugin, gOut);
  return 0;
}

// Parses and checks every option, then reads the MIDI and chunk files before any plug-in code
// runs. It then loads and prepares the plug-in, selects the program, loads the chunk, opens the
// WAV and renders. Afterwards it saves the chunk, closes the plug-in and commits the WAV; every
// failure returns 1 with one message.
int RunRender(const std::vector<std::string>& args) {
  std::string path, output, midi, loadChunk, saveChunk;
  RenderSettings settings;
  long program = -1;
  bool preset = false;
  bool supplyIdle = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (IsHelp(a)) {
      gOut << kRenderHelp;
      return 0;
    }
    // value() advances i, so an option consumes its argument. An option given last with no value
    // falls through to the '-' branch and is reported as unknown or missing its value.
    const bool hasValue = i + 1 < args.size();
    const auto value = [&]() -> const std::string& { return args[++i]; };
    double number = 0;
    long whole = 0;
    if ((a == "-o" || a == "--output") && hasValue) {
      output = value();
    } else if (a == "--midi" && hasValue) {
      midi = value();
    } else if (a == "--rate" && hasValue) {
      // The WAV header holds whole hertz: a fraction would label the file
      // with a rate the plug-in did not run at.
      if (!ParseNumber(value(), number) || !(number >= 1000.0 && number <= 1536000.0) || number != std::floor(number))
        return Fail("render: --rate wants a whole number of hertz from 1000 to 1536000");
      settings.sampleRate = number;
    } else if (a == "--block" && hasValue) {
      if (!ParseInt(value(), whole) || whole < 1 || whole > kMaxBlockSize)
        return Fail("render: --block wants 1.." + std::to_string(kMaxBlockSize));
      settings.blockSize = static_cast<VstInt32>(whole);
    } else if (a == "--program" && hasValue) {
      // program stays -1 when no --program is given, so negative numbers are refused here.
      if (!ParseInt(value(), whole) || whole < 0) return Fail("render: --program wants a program number");
      program = whole;
    } else if (a == "--load-chunk" && hasValue) {
      loadChunk = value();
    } else if (a == "--save-chunk" && hasValue) {
      saveChunk = value();
    } else if (a == "--bank") {
      preset = false;
    } else if (a == "--preset") {
      preset = true;
    } else if (a == "--tail" && hasValue) {
      if (!ParseNumber(value(), number) || !(number >= 0.0 && number <= kMaxRenderSeconds))
        return Fail("render: --tail wants seconds from 0 to 600");
      settings.tailSeconds = number;
    } else if (a == "--length" && hasValue) {
      if (!ParseNumber(value(), number) || !(number > 0.0 && number <= kMaxRenderSeconds))
        return Fail("render: --length wants seconds above 0 and at most 600");
      settings.lengthSeconds = number;
    } else if (a == "--input-tone" && hasValue) {
      if (!ParseNumber(value(), number) || !(number > 0.0 && number < settings.sampleRate / 2))
        return Fail("render: --input-tone wants a frequency below half the sample rate");
      settings.inputToneHz = number;
    } else if (a == "--no-supply-idle") {
      supplyIdle = false;
    } else if (!a.empty() && a[0] == '-') {
      return Fail("render: unknown option or missing value: " + a);
    } else if (!path.empty()) {
      return Fail("render: two plug-ins given: " + path + " and " + a);
    } else {
      path = a;
    }
  }
  if (path.empty()) return Fail("render: no plug-in given");
  if (output.empty()) return Fail("render: no output file given (-o out.wav)");
  // Repeated with the final rate, because the option's own test used the rate parsed so far.
  // "--input-tone 20000 --rate 32000" passes there against 44100 Hz (20000 < 22050) and is refused
  // here (20000 ≥ 16000).
  if (settings.inputToneHz >= settings.sampleRate / 2)
    return Fail("render: --input-tone must stay below half the sample rate");
  // The rules RenderSchedule itself applies, checked before anything is loaded.
  if (const std::string why = CheckRenderSettings(settings); !why.empty()) return Fail("render: " + why);
  // A render must never overwrite what it reads, nor its two outputs each other.
  const std::pair<const std::string*, const char*> inputs[] = {
      {&path, "plug-in"}, {&midi, "MIDI file"}, {&loadChunk, "chunk file"}, {&saveChunk, "chunk file"}};
  // Each path that was given is compared with the output; options not used are empty and skipped.
  for (const auto& [input, kind] : inputs) {
    if (!input->empty() && SameFile(output, *input))
      return Fail("render: the output " + output + " is the " + kind + " " + *input);
  }
  // The chunk is saved after the render, so it may not be the plug-in or the MIDI file. It may be
  // the --load-chunk file, which is read fully into memory first.
  const std::pair<const std::string*, const char*> readBySave[] = {{&path, "plug-in"}, {&midi, "MIDI file"}};
  for (const auto& [input, kind] : readBySave) {
    if (!saveChunk.empty() && !input->empty() && SameFile(saveChunk, *input))
      return Fail("render: the chunk file " + saveChunk + " is the " + kind + " " + *input);
  }

  // Runs before any output file is opened.
  RemoveTemporariesOnInterrupt();
  std::string error;
  MidiSchedule schedule;
  // Without --length the schedule is cut at 600 s. At 44100 Hz maxFrames is 26460000; with
  // --length 2 it is 88200.
  const double seconds = settings.lengthSeconds > 0.0 ? settings.lengthSeconds : kMaxRenderSeconds;
  const auto maxFrames = static_cast<int64_t>(seconds * settings.sampleRate);
  if (!midi.empty()) {
    MidiSong song;
    if (!LoadMidiFile(midi, song, error)) return Fail(error);
    if (song.truncated) return Fail("render: " + midi + " is truncated (a track runs past the end of the file)");
    // schedule.dropped counts the events at or beyond maxFrames, which the test below turns into a
    // refusal unless --length was given.
    schedule = ScheduleMidi(song, settings.sampleRate, maxFrames);
    // Cutting a song short is only done when asked for.
    if (schedule.dropped > 0 && settings.lengthSeconds <= 0.0)
      return Fail("render: " + midi + " lasts longer than the 600 s a render may last (" +
                  std::to_string(schedule.dropped) + " events after it); --length SECONDS renders its start");
  } else {
    // The built-in phrase needs only the rate to place its events.
    schedule = BuiltInPhrase(settings.sampleRate);
  }
  std::string chunk;
  if (!loadChunk.empty()) {
    std::vector<uint8_t> bytes;
    // Read before the plug-in is loaded, so a missing or oversized chunk file fails without
    // running plug-in code.
    if (!ReadInputFile(loadChunk, "chunk file", kMaxChunkFileBytes, bytes, error)) return Fail(error);
    chunk.assign(bytes.begin(), bytes.end());
  }

  auto plugin = PluginInstance::Load(path, error);
  if (!plugin) return Fail(error);
  // Set before PrepareInstance, so the answer holds from the plug-in's open onward.
  plugin->Host().SetSupplyIdle(supplyIdle);
  PrepareInstance(*plugin, settings);
  if (settings.inputToneHz > 0.0 && plugin->NumInputs() <= 0)
    std::cerr << "vsthost: notice: " << path << " has no inputs (an instrument): --input-tone is ignored\n";
  if (program >= 0) {
    // A plug-in reporting 0 programs refuses every --program.
    if (program >= plugin->NumPrograms())
      return Fail("render: the plug-in has " + std::to_string(plugin->NumPrograms()) + " programs");
    // The render plays the program asked for from its first frame.
    if (!SelectProgram(*plugin, static_cast<VstInt32>(program), kProgramWaitMs, error)) return Fail("render: " + error);
  }
  if (!loadChunk.empty()) {
    if ((plugin->Flags() & effFlagsProgramChunks) == 0) return Fail("render: the plug-in does not use chunks");
    // SetChunk returning 0 means the plug-in refused the chunk.
    VstIntPtr taken = 0;
    // The plug-in's own words about a refused chunk may quote its binary
    // bytes; the user gets one line of ours. Accepted, what it said is shown.
    const std::string said = CaptureOutput([&] { taken = plugin->SetChunk(preset, chunk); });
    if (taken != 0) std::cerr << said;
    if (taken == 0)
      return Fail("render: the plug-in refused the " + std::string(preset ? "program" : "bank") + " chunk in " +
                  loadChunk);
  }
  // The whole size is known before the first block: a file the format
  // cannot hold, or a path that cannot be written, fails here, and blocks go
  // to the file as they are rendered.
  if (plugin->NumOutputs() <= 0) return Fail("render: the plug-in has no outputs");
  // The rate is a whole number here, since CheckRenderSettings refused fractions, so the cast
  // loses nothing.
  const auto rate = static_cast<uint32_t>(settings.sampleRate);
  const auto channels = static_cast<std::size_t>(std::max<VstInt32>(plugin->NumOutputs(), 0));
  WavWriter wav;
  // The announced count comes from RenderFrames, the same function RenderSchedule uses. A
  // completed render therefore writes exactly the frames Close checks for.
  if (!wav.Open(output, channels, rate, static_cast<uint64_t>(RenderFrames(schedule, settings)), error))
    return Fail(error);
  // A failed write returns false with its reason, which ends the render inside RenderSchedule.
  const BlockSink toFile = [&wav](const float* const* block, VstInt32 frames, std::string& why) {
    return wav.Write(block, static_cast<std::size_t>(frames), why);
  };
  RenderReport report;
  // On failure Close is never reached, so the output path keeps what it had.
  if (!RenderSchedule(*plugin, schedule, settings, toFile, report, error)) return Fail(error);
  if (!saveChunk.empty()) {
    if ((plugin->Flags() & effFlagsProgramChunks) == 0) return Fail("render: the plug-in does not use chunks");
    // Read after the render, so it holds the state after playing; an empty chunk is saved as an
    // empty file.
    const std::string data = plugin->GetChunk(preset);
    OutputFile out;
    // Open, write and commit run in turn; the first failure stops the chain and its reason is
    // reported.
    if (!out.Open(saveChunk, error) || !out.Write(data.data(), data.size(), error) || !out.Commit(error))
      return Fail(error);
  }
  // The plug-in is closed before the WAV takes its name. A plug-in that crashes while shutting
  // down therefore leaves the output path as it was.
  plugin.reset();
  if (!wav.Close(error)) return Fail(error);
  // The only line on standard output after a successful render.
  gOut << "wrote " << output << ": " << channels << " channels, " << report.frames << " frames at " << rate << " Hz, "
       << report.eventsSent << " events\n";
  return 0;
}

// Only --help and --quick are taken at any position. --seed accepts 0 and up, --timeout 1 to 86400
// seconds.
int RunCheckCommand(const std::vector<std::string>& args) {
  std::string path;
  CheckOptions options;
  bool inProcess = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    long whole = 0;
    if (IsHelp(a)) {
      gOut << kCheckHelp;
      return 0;
    }
    if (a == "--quick") {
      options.quick = true;
    } else if (a == "--in-process") {
      inProcess = true;
    } else if (a == "--seed" && i + 1 < args.size()) {
      if (!ParseInt(args[++i], whole) || whole < 0) return Fail("check: --seed wants a number");
      options.seed = static_cast<uint32_t>(whole);
    } else if (a == "--timeout" && i + 1 < args.size()) {
      if (!ParseInt(args[++i], whole) || whole < 1 || whole > 86400) return Fail("check: --timeout wants seconds");
      options.timeoutSeconds = static_cast<int>(whole);
    } else if (!a.empty() && a[0] == '-') {
      return Fail("check: unknown option or missing value: " + a);
    } else if (!path.empty()) {
      return Fail("check: two plug-ins given: " + path + " and " + a);
    } else {
      path = a;
    }
  }
  if (path.empty()) return Fail("check: no plug-in given");
  // --in-process runs the battery in this process; otherwise RunCheckIsolated is used.
  const CheckResult result = inProcess ? RunCheck(path, options) : RunCheckIsolated(path, options);
  // Warnings go to standard error. The verdict is the single line in the captured output, with
  // status 1 on FAIL.
  for (const std::string& w : result.warnings) std::cerr << "warning: " << w << '\n';
  if (!result.passed) {
    gOut << "FAIL: " << result.failure << '\n';
    return 1;
  }
  gOut << "PASS: " << result.summary << '\n';
  return 0;
}

}  // namespace

// Status 2 for usage errors, 1 for a command that failed, 0 otherwise.
static int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (IsHelp(command)) {
    gOut << kUsage;
    return 0;
  }
  // Whatever a library or a stream throws ends in one line and a failure
  // status, never in an abort.
  try {
    // Only std::exception is caught here; anything else thrown passes through.
    if (command == "info") return RunInfo(args);
    if (command == "render") return RunRender(args);
    if (command == "check") return RunCheckCommand(args);
  } catch (const std::exception& e) {
    return Fail(command + ": " + e.what());
  }
  // Reached only when the command matched none of the three names.
  std::cerr << "vsthost: unknown command " << command << '\n' << kUsage;
  return 2;
}

int main(int argc, char** argv) {
  // Flushes stdio before fd 1 moves, so nothing buffered earlier lands on the wrong stream.
  std::fflush(stdout);
  // dup keeps the real standard output, and dup2 then points fd 1 at standard error. Whatever a
  // plug-in prints through fd 1 or stdout thus goes to standard error.
  const int realOut = ::dup(1);
  if (realOut >= 0) ::dup2(2, 1);
  const int status = RunCommand(argc, argv);
  // Anything still buffered in stdout now goes to fd 1, which is standard error, before the report
  // is written.
  std::fflush(stdout);
  // If dup failed, fd 1 was never redirected and is still the real standard output.
  WriteAll(realOut >= 0 ? realOut : 1, gOut.str());
  return status;
}
