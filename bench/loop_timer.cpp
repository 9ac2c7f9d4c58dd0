// Times the brush loops alone, with no screen, for profiling: loop_timer BRUSH runs List,
// Split (work files in the current directory), the check of the work files against the
// brush that a Save makes in a new start, and Save as out.t3d, and prints each one's wall
// time in seconds. Everything written is synced before each timed step.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"

namespace {

using qorvel::Line;
using qorvel::LineFile;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// User and system time of this process so far, in seconds.
std::pair<double, double> ProcessTimes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

/// Prints the wall, user and system time of a step begun at `start` with `times`.
void Report(const char* step, std::chrono::steady_clock::time_point start,
            std::pair<double, double> times) {
  const auto [user, system] = ProcessTimes();
  std::printf("%-8s %.3f s (user %.3f s, system %.3f s)\n", step, SecondsSince(start),
              user - times.first, system - times.second);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BRUSH\n", argv[0]);
    return 2;
  }
  const auto ignore = [](std::size_t) {};
  const auto entered = [](int, std::string_view) {};
  Line names[qorvel::kMaxTextures];
  LineFile source;
  source.Bind(Line(argv[1]));
  source.OpenForReading();
  auto times = ProcessTimes();
  auto start = std::chrono::steady_clock::now();
  const int count = qorvel::ListTextureNames(source, names, entered, ignore);
  Report("list", start, times);

  auto workFiles = std::make_unique<LineFile[]>(count);
  for (int slot = 0; slot < count; ++slot) {
    workFiles[slot].Bind(qorvel::WorkFileName(names[slot]));
    workFiles[slot].OpenForWriting();
  }
  auto polygon = std::make_unique<qorvel::PolygonBuffer>();
  qorvel::SplitLosses losses;
  source.OpenForReading();
  sync();
  times = ProcessTimes();
  start = std::chrono::steady_clock::now();
  qorvel::SplitPolygons(source, names, {workFiles.get(), static_cast<std::size_t>(count)}, *polygon,
                        ignore, losses);
  for (int slot = 0; slot < count; ++slot) workFiles[slot].Close();
  Report("split", start, times);

  qorvel::WrittenWorkFile written[qorvel::kMaxTextures];
  qorvel::RecordWrittenWorkFiles({workFiles.get(), static_cast<std::size_t>(count)}, written);
  for (int slot = 0; slot < count; ++slot) workFiles[slot].OpenForReading();
  // The check a Save makes where no Split of this run vouches for the work files.
  source.OpenForReading();
  polygon->slot = 0;
  times = ProcessTimes();
  start = std::chrono::steady_clock::now();
  const bool matched = qorvel::WorkFilesMatchSource(
      source, names, {workFiles.get(), static_cast<std::size_t>(count)}, *polygon, ignore);
  Report("check", start, times);
  if (!matched) std::fprintf(stderr, "the work files do not match the brush\n");
  LineFile target;
  target.Bind(Line("out.t3d"));
  target.OpenForWriting();
  sync();
  times = ProcessTimes();
  start = std::chrono::steady_clock::now();
  qorvel::WriteRecomposedList({workFiles.get(), static_cast<std::size_t>(count)}, written, target,
                              ignore);
  target.Close();
  Report("save as", start, times);
  return 0;
}
