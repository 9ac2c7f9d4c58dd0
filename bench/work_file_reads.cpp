// Peak memory of a Save that reads its work files back rather than passing them on unread, as
// it does where the host cannot tell that a work file is as Split left it (Windows) or finds
// one changed: work_file_reads FOLDER FILES BYTES checked|lines writes FILES work files of
// BYTES each into FOLDER through small lent write buffers, as --regroup's are at 1008
// textures, then saves them into FOLDER/out.t3d, each checked and passed on (checked) or read
// line by line (lines, each file then ending in a bare LF), and prints the process's peak
// resident size (VmHWM, kB) before and after the Save. Linux only.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brush/brush_loops.hpp"
#include "platform/line_file.hpp"

namespace {

constexpr std::size_t kLentBuffer = 768;

long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using qorvel::LineFile;
  if (argc != 5) {
    std::fprintf(stderr, "usage: work_file_reads FOLDER FILES BYTES checked|lines\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::size_t count = std::strtoul(argv[2], nullptr, 10);
  const std::size_t bytes = std::strtoul(argv[3], nullptr, 10);
  const bool byLines = std::string_view(argv[4]) == "lines";

  std::vector<char> buffers(count * kLentBuffer);
  std::allocator<LineFile> allocator;
  LineFile* files = allocator.allocate(count);
  for (std::size_t i = 0; i < count; ++i) {
    new (files + i)
        LineFile(LineFile::NeverReplaced{}, {buffers.data() + i * kLentBuffer, kLentBuffer});
  }
  const std::string_view text = "      Vertex   +00128.000000,+00256.000000,-00064.000000";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = folder + "/" + std::to_string(i + 1) + ".tex";
    files[i].Bind(qorvel::Line(name));
    files[i].OpenForWriting();
    for (std::size_t written = 0; written < bytes; written += text.size() + 2)
      files[i].WriteLine(text);
    files[i].Close();
    if (byLines) std::ofstream(name, std::ios::app | std::ios::binary) << "x\n";
    files[i].OpenForReading();
  }
  const long beforeSave = PeakKb();
  LineFile target;
  target.Bind(qorvel::Line(folder + "/out.t3d"));
  target.OpenForWriting();
  const std::vector<qorvel::WrittenWorkFile> noneWritten(count);
  qorvel::WriteRecomposedList(
      {files, count}, noneWritten, target, [](std::size_t) {}, [](const LineFile&) {});
  target.Close();
  std::printf("%zu work files of %zu bytes, %s: peak %ld kB before the Save, %ld kB after\n", count,
              bytes, byLines ? "read line by line" : "checked and passed on", beforeSave, PeakKb());
  for (std::size_t i = 0; i < count; ++i) files[i].~LineFile();
  allocator.deallocate(files, count);
  return 0;
}
