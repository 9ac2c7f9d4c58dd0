// Speed of the brush commands on real files against a plain block copy of the same brush,
// measured in the same run. Options (besides Google Benchmark's own):
//   --sizes=10M,100M[,1G]   brush sizes (also QORVEL_BENCH_SIZES); 10M,100M by default
//   --dir=PATH              where the brushes and work files go (also QORVEL_BENCH_DIR);
//                           by default bench-data beside this binary, removed at the end

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_tool.hpp"
#include "brush_generator.hpp"

namespace fs = std::filesystem;

namespace qorvel::bench {
namespace {

constexpr size_t kCopyBlock = size_t{1} << 30;  // bytes a copy_file_range call asks for

// ---- Options ----

struct Options {
  std::vector<uint64_t> sizes;
  fs::path directory;
  bool ownDirectory = false;  ///< made by this run, removed at its end
};

std::vector<uint64_t> ParseSizes(std::string_view text) {
  std::vector<uint64_t> sizes;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const uint64_t size = ParseSize(text.substr(0, comma));
    if (size == 0) throw std::invalid_argument("not a size list: " + std::string(text));
    sizes.push_back(size);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return sizes;
}

/// Takes this program's own options out of argv, leaving Google Benchmark's.
Options TakeOptions(int& argc, char** argv, const fs::path& binaryDirectory) {
  Options options;
  std::string sizes = std::getenv("QORVEL_BENCH_SIZES") ? std::getenv("QORVEL_BENCH_SIZES") : "";
  std::string directory = std::getenv("QORVEL_BENCH_DIR") ? std::getenv("QORVEL_BENCH_DIR") : "";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--sizes=")) {
      sizes = argument.substr(8);
    } else if (argument.starts_with("--dir=")) {
      directory = argument.substr(6);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  options.sizes = ParseSizes(sizes.empty() ? "10M,100M" : sizes);
  options.ownDirectory = directory.empty();
  options.directory = options.ownDirectory ? binaryDirectory / "bench-data" : fs::path(directory);
  return options;
}

std::string SizeLabel(uint64_t bytes) {
  char text[32];
  if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) {
    std::snprintf(text, sizeof text, "%lluG", static_cast<unsigned long long>(bytes >> 30));
  } else if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) {
    std::snprintf(text, sizeof text, "%lluM", static_cast<unsigned long long>(bytes >> 20));
  } else {
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
  }
  return text;
}

// ---- The brush of one size, with the tool open on it ----

/// A directory holding a generated brush, its work files, and two tool runs: one on the
/// brush itself (list, split, save as) and one on a copy of it that Save overwrites.
struct Workspace {
  fs::path directory;
  BrushStats stats;
  std::unique_ptr<BenchTool> tool;
  std::unique_ptr<BenchTool> overwriting;
};

void SyncFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

double BlockCopy(const fs::path& from, const fs::path& to, bool sync);

Workspace& WorkspaceFor(const fs::path& root, uint64_t size) {
  static std::map<uint64_t, Workspace> workspaces;
  auto [entry, made] = workspaces.try_emplace(size);
  Workspace& space = entry->second;
  if (made) {
    space.directory = root / SizeLabel(size);
    fs::create_directories(space.directory);
    fs::current_path(space.directory);
    space.stats = GenerateBrush("brush.t3d", size);
    BlockCopy("brush.t3d", "over.t3d", false);
    SyncFile("brush.t3d");
    SyncFile("over.t3d");
    space.tool = std::make_unique<BenchTool>();
    space.tool->Open("brush.t3d");
    space.tool->List(kGeneratedTextures);
    space.tool->Split();
    space.overwriting = std::make_unique<BenchTool>();
    space.overwriting->Open("over.t3d");
    space.overwriting->List(kGeneratedTextures);
  }
  fs::current_path(space.directory);
  return space;
}

// ---- The yardstick ----

/// Copies `from` into a new file `to` inside the kernel, as cp does (and syncs the copy when
/// asked); returns the seconds it took.
double BlockCopy(const fs::path& from, const fs::path& to, bool sync) {
  fs::remove(to);
  const auto start = std::chrono::steady_clock::now();
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) throw std::runtime_error("cannot open the files of the block copy");
  for (;;) {
    const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, kCopyBlock, 0);
    if (put < 0) throw std::runtime_error("block copy: copy_file_range failed");
    if (put == 0) break;
  }
  if (sync && ::fsync(out) != 0) throw std::runtime_error("block copy: fsync failed");
  ::close(in);
  if (::close(out) != 0) throw std::runtime_error("block copy: close failed");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- Results ----

enum class Yardstick { kNone, kCopy, kSyncingCopy };

struct Kind {
  const char* name;
  Yardstick against;
  double target;  ///< highest ratio allowed; 0 for the yardsticks themselves
};

constexpr Kind kCopy{"BlockCopy", Yardstick::kNone, 0};
constexpr Kind kSyncingCopy{"BlockCopySync", Yardstick::kNone, 0};
constexpr Kind kList{"ListTextures", Yardstick::kCopy, 1.0};
constexpr Kind kSplit{"SplitTextures", Yardstick::kCopy, 1.5};
constexpr Kind kSaveAs{"SaveAs", Yardstick::kCopy, 1.5};
constexpr Kind kSaveOver{"SaveOverSource", Yardstick::kSyncingCopy, 1.5};

std::string BenchmarkName(const Kind& kind, uint64_t size) {
  return std::string(kind.name) + "/" + SizeLabel(size);
}

/// What the reported runs of one benchmark gave (its repetitions; Google Benchmark's trial
/// runs before them do not count): seconds per operation and ratios to the yardstick.
struct Figures {
  std::vector<double> seconds;
  std::vector<double> ratios;
};
std::map<std::string, Figures> gFigures;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// The console table, and each reported run's figures kept for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      Figures& figures = gFigures[run.run_name.function_name];
      figures.seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      if (const auto ratio = run.counters.find("x_copy"); ratio != run.counters.end()) {
        figures.ratios.push_back(ratio->second.value);
      }
    }
  }
};

// ---- The benchmarks ----

using Operation = void (*)(Workspace&);

void RunCopy(Workspace&) { BlockCopy("brush.t3d", "copy.t3d", false); }
void RunSyncingCopy(Workspace&) { BlockCopy("brush.t3d", "copy.t3d", true); }
void RunList(Workspace& space) { space.tool->List(kGeneratedTextures); }
void RunSplit(Workspace& space) { space.tool->Split(); }
void RunSaveAs(Workspace& space) { space.tool->SaveAs("saved.t3d"); }
void RunSaveOver(Workspace& space) { space.overwriting->SaveOverSource(); }

double Seconds(Operation operation, Workspace& space) {
  const auto start = std::chrono::steady_clock::now();
  operation(space);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration of a command is paired with a run of its yardstick just before it, and
// each timed run starts after a sync (not timed), so both start on a quiet disk with no
// writeback of earlier output; the ratio is that of their sums. The machines are shared
// and their speed drifts, so pairs measured side by side compare best.
void Measure(benchmark::State& state, const fs::path& root, uint64_t size, const Kind& kind,
             Operation operation) {
  Workspace& space = WorkspaceFor(root, size);
  const Operation yardstick = kind.against == Yardstick::kNone   ? nullptr
                              : kind.against == Yardstick::kCopy ? RunCopy
                                                                 : RunSyncingCopy;
  double commandSeconds = 0;
  double yardstickSeconds = 0;
  for (auto _ : state) {
    if (yardstick != nullptr) {
      ::sync();
      yardstickSeconds += Seconds(yardstick, space);
    }
    ::sync();
    const double seconds = Seconds(operation, space);
    state.SetIterationTime(seconds);
    commandSeconds += seconds;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * space.stats.bytes));
  state.counters["lines"] = static_cast<double>(space.stats.lines);
  if (yardstick != nullptr) state.counters["x_copy"] = commandSeconds / yardstickSeconds;
}

void Register(const fs::path& root, uint64_t size, const Kind& kind, Operation operation) {
  benchmark::RegisterBenchmark(BenchmarkName(kind, size).c_str(),
                               [root, size, &kind, operation](benchmark::State& state) {
                                 Measure(state, root, size, kind, operation);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
}

void PrintSummary(const std::vector<uint64_t>& sizes) {
  std::printf(
      "\nCommand time against a block copy of the same brush run just before it, in"
      " this run (medians of the repetitions; SaveOverSource against the copy that"
      " syncs):\n");
  std::printf("%-6s %-15s %10s %10s %7s %7s %s\n", "size", "benchmark", "ms/op", "MiB/s", "x copy",
              "target", "met");
  for (const uint64_t size : sizes) {
    for (const Kind* kind : {&kCopy, &kList, &kSplit, &kSaveAs, &kSyncingCopy, &kSaveOver}) {
      const auto found = gFigures.find(BenchmarkName(*kind, size));
      if (found == gFigures.end()) continue;
      const double seconds = Median(found->second.seconds);
      const double rate = static_cast<double>(size) / seconds / (1 << 20);
      std::printf("%-6s %-15s %10.1f %10.0f", SizeLabel(size).c_str(), kind->name, seconds * 1000,
                  rate);
      if (kind->against == Yardstick::kNone) {
        std::printf("\n");
        continue;
      }
      const double ratio = Median(found->second.ratios);
      std::printf(" %7.2f %7.2f %s\n", ratio, kind->target, ratio <= kind->target ? "yes" : "NO");
    }
  }
}

}  // namespace
}  // namespace qorvel::bench

int main(int argc, char** argv) {
  using namespace qorvel::bench;
  const fs::path binaryDirectory = fs::absolute(argv[0]).parent_path();
  Options options;
  try {
    options = TakeOptions(argc, argv, binaryDirectory);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  fs::create_directories(options.directory);
  const fs::path root = fs::canonical(options.directory);
  std::printf("Brushes and work files in %s\n", root.c_str());
  for (const uint64_t size : options.sizes) {
    Register(root, size, kCopy, RunCopy);
    Register(root, size, kList, RunList);
    Register(root, size, kSplit, RunSplit);
    Register(root, size, kSaveAs, RunSaveAs);
    Register(root, size, kSyncingCopy, RunSyncingCopy);
    Register(root, size, kSaveOver, RunSaveOver);
  }
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(options.sizes);
  fs::current_path(binaryDirectory);
  std::error_code ignored;
  for (const uint64_t size : options.sizes) fs::remove_all(root / SizeLabel(size), ignored);
  if (options.ownDirectory) fs::remove(root, ignored);
  return 0;
}
