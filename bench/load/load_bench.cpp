// Load time and instance memory of a plug-in library as a host meets them.
//
// Every measurement runs in a child process forked from this one, which has
// never loaded the library: each load is a first load (a library that was
// loaded once in a process cannot be unloaded for certain), and each child's
// memory is its own.
//
// Load: dlopen and the instance made (create), open with rate and block
// size, resume and the first block of 256 frames at 48 kHz (first_block).
// The benchmark's time is the child's whole load; the counters split it.
// Times are the loading thread's processor time: a busy machine adds what
// other processes run to any wall clock.
//
// Memory: resident set of the child after the first instance has played
// its first block (process_MB, the program itself included), what that
// instance added to the loaded library (first_MB) and what each of four
// further instances adds on average (extra_MB; extra_heap_MB of it is what
// the allocator hands out, the rest pages the instance touches elsewhere).
//
// The libraries: both builds, the peer plug-in of bench/peer-compare when its
// package is installed, and any paths in LOAD_BENCH_LIBRARIES (separated by
// ':'), for figures of other builds side by side.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "tools/vsthost/PluginInstance.h"

namespace {

constexpr double kRate = 48000.0;
constexpr VstInt32 kBlock = 256;
constexpr int kExtraInstances = 4;

struct LoadFigures {
  double open = 0.0;  // dlopen
  double create = 0.0;
  double start = 0.0;  // open, rate, block size, resume
  double firstBlock = 0.0;
  double processMb = 0.0;
  double firstMb = 0.0;
  double extraMb = 0.0;
  double extraHeapMb = 0.0;
  bool ok = false;
};

// Processor seconds of this thread since `from` (a ThreadSeconds reading).
double Seconds(double from) {
  return bench::ThreadSeconds() - from;
}

double HeapMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double ResidentMb() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One instance started and played for a block; false when it does not load.
bool StartInstance(const std::shared_ptr<vsthost::PluginLibrary>& library,
                   std::vector<std::unique_ptr<vsthost::PluginInstance>>& instances, LoadFigures* figures) {
  std::string error;
  double t = bench::ThreadSeconds();
  auto instance = vsthost::PluginInstance::Create(library, error);
  if (!instance) return false;
  if (figures != nullptr) figures->create = Seconds(t);
  t = bench::ThreadSeconds();
  instance->Open();
  instance->SetSampleRate(kRate);
  instance->SetBlockSize(kBlock);
  instance->Resume();
  if (figures != nullptr) figures->start = Seconds(t);
  std::vector<std::vector<float>> buffers(static_cast<size_t>(std::max(instance->NumOutputs(), 2)),
                                          std::vector<float>(kBlock));
  std::vector<float*> outputs;
  for (auto& b : buffers) outputs.push_back(b.data());
  std::vector<std::vector<float>> inputBuffers(2, std::vector<float>(kBlock));
  std::vector<float*> inputs{inputBuffers[0].data(), inputBuffers[1].data()};
  t = bench::ThreadSeconds();
  instance->Process(inputs.data(), outputs.data(), kBlock);
  if (figures != nullptr) figures->firstBlock = Seconds(t);
  instances.push_back(std::move(instance));
  return true;
}

LoadFigures LoadInChild(const std::string& path, bool memory) {
  LoadFigures figures;
  const double before = ResidentMb();
  double t = bench::ThreadSeconds();
  std::string error;
  auto library = vsthost::PluginLibrary::Open(path, error);
  if (!library) return figures;
  figures.open = Seconds(t);
  const double loaded = ResidentMb();
  std::vector<std::unique_ptr<vsthost::PluginInstance>> instances;
  if (!StartInstance(library, instances, &figures)) return figures;
  figures.processMb = ResidentMb();
  figures.firstMb = figures.processMb - loaded;
  (void)before;
  if (memory) {
    const double heap = HeapMb();
    for (int i = 0; i < kExtraInstances; ++i) {
      if (!StartInstance(library, instances, nullptr)) return figures;
    }
    figures.extraMb = (ResidentMb() - figures.processMb) / kExtraInstances;
    figures.extraHeapMb = (HeapMb() - heap) / kExtraInstances;
  }
  // The instances and the library are left to the process's end, as a host
  // that quits does: their teardown is not what is measured.
  for (auto& instance : instances) instance.release();
  figures.ok = true;
  return figures;
}

// Runs LoadInChild in a fresh child process; ok false when it failed.
LoadFigures Measure(const std::string& path, bool memory) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (child == 0) {
    close(fds[0]);
    const LoadFigures figures = LoadInChild(path, memory);
    const ssize_t written = write(fds[1], &figures, sizeof(figures));
    _exit(written == static_cast<ssize_t>(sizeof(figures)) ? 0 : 1);
  }
  close(fds[1]);
  LoadFigures figures;
  if (read(fds[0], &figures, sizeof(figures)) != static_cast<ssize_t>(sizeof(figures))) figures = LoadFigures{};
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return figures;
}

void BM_Load(benchmark::State& state, const std::string& path) {
  LoadFigures sum;
  int64_t runs = 0;
  for (auto _ : state) {
    const LoadFigures f = Measure(path, false);
    if (!f.ok) {
      state.SkipWithError(("cannot load " + path).c_str());
      return;
    }
    state.SetIterationTime(f.open + f.create + f.start + f.firstBlock);
    sum.open += f.open;
    sum.create += f.create;
    sum.start += f.start;
    sum.firstBlock += f.firstBlock;
    ++runs;
  }
  const double n = static_cast<double>(std::max<int64_t>(runs, 1));
  state.counters["dlopen_ms"] = 1000.0 * sum.open / n;
  state.counters["create_ms"] = 1000.0 * sum.create / n;
  state.counters["open_ms"] = 1000.0 * sum.start / n;
  state.counters["first_block_ms"] = 1000.0 * sum.firstBlock / n;
}

void BM_Memory(benchmark::State& state, const std::string& path) {
  LoadFigures f;
  for (auto _ : state) {
    f = Measure(path, true);
    if (!f.ok) {
      state.SkipWithError(("cannot load " + path).c_str());
      return;
    }
  }
  state.counters["process_MB"] = f.processMb;
  state.counters["first_MB"] = f.firstMb;
  state.counters["extra_MB"] = f.extraMb;
  state.counters["extra_heap_MB"] = f.extraHeapMb;
}

// The peer's plug-in, as bench/peer-compare finds it; empty when absent.
std::string FindPeer() {
  std::string found;
  if (FILE* list = popen("dpkg -L amsynth 2>/dev/null", "r")) {
    char line[4096];
    while (found.empty() && std::fgets(line, sizeof(line), list) != nullptr) {
      std::string path(line);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      if (path.find("/vst/") != std::string::npos && path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0) {
        found = path;
      }
    }
    pclose(list);
  }
  return found;
}

void Register(const std::string& name, const std::string& path) {
  benchmark::RegisterBenchmark(("Load/" + name).c_str(), BM_Load, path)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark(("Memory/" + name).c_str(), BM_Memory, path)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

// Instances keep their settings and data in a folder of the benchmark's own.
std::filesystem::path gSettings;

void RemoveSettings() {
  std::error_code ignored;
  std::filesystem::remove_all(gSettings, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  gSettings = std::filesystem::temp_directory_path() / ("bench-load-" + std::to_string(getpid()));
  std::filesystem::create_directories(gSettings);
  setenv("DRAVO_SETTINGS_FILE", (gSettings / "user").c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", (gSettings / "machine").c_str(), 1);
  // The peer keeps files under the home folder: one of the benchmark's own,
  // with the data and settings folders it writes to made, so its load is
  // timed on its ordinary path (without them it takes its error path).
  std::filesystem::create_directories(gSettings / "home" / ".local" / "share");
  std::filesystem::create_directories(gSettings / "home" / ".config");
  std::filesystem::create_directories(gSettings / "data");
  setenv("HOME", (gSettings / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (gSettings / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gSettings / "home" / ".config").c_str(), 1);
  std::atexit(RemoveSettings);
  Register("Surround", SURROUND_PATH);
  Register("Stereo", STEREO_PATH);
  const std::string peer = FindPeer();
  if (!peer.empty()) Register("Peer", peer);
  if (const char* extra = std::getenv("LOAD_BENCH_LIBRARIES")) {
    std::string list(extra);
    size_t from = 0;
    while (from <= list.size()) {
      const size_t to = std::min(list.find(':', from), list.size());
      const std::string path = list.substr(from, to - from);
      if (!path.empty()) Register(std::filesystem::path(path).filename().string() + "@" + path, path);
      from = to + 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
