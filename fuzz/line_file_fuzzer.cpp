// Holds LineFile's reading (ReadLine, NextView, AtEnd, the lines with a letter at a
// column, the exactness check) to the reference line rules, and its writing to "text, then
// CR LF", over arbitrary bytes. Half of the inputs are placed just behind a long run of filler
// so that their line ends fall on the edge of the read buffer.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/line_file.hpp"
#include "platform/runtime_error.hpp"
#include "support/reference_model.hpp"

namespace {

using qorvel::EitherByte;
using qorvel::Line;
using qorvel::LineFile;

constexpr std::size_t kReadBufferSize = qorvel::LineFile::kReadBlock;
const char* const kFileName = "lines.txt";

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

void MoveToScratchDirectory() {
  static bool done = false;
  if (done) return;
  char pattern[] = "/tmp/qorvel-fuzz-lines-XXXXXX";
  Require(mkdtemp(pattern) != nullptr && chdir(pattern) == 0, "scratch directory");
  done = true;
}

void WriteBytes(const std::string& bytes) {
  std::FILE* file = std::fopen(kFileName, "wb");
  Require(file != nullptr, "test file created");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string ReadBytes() {
  std::string bytes;
  std::FILE* file = std::fopen(kFileName, "rb");
  Require(file != nullptr, "test file opened");
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

/// Filler that ends a few bytes before or after the first buffer's end: one long line
/// (cut to 255 when read), or a long line and then short ones up to the edge.
std::string Filler(uint16_t choice) {
  const std::size_t size = kReadBufferSize - 64 + (choice >> 2) % 128;
  if (choice & 2) return std::string(size, 'a');
  std::string text(size - 512, 'a');
  while (text.size() < size) text += "ab\r\n";
  text.resize(size);
  return text;
}

/// Reads the whole file, asking AtEnd before a read when the next bit of `pattern` says
/// so, and compares every line and every AtEnd with the model.
void CheckReading(const std::string& bytes, uint32_t pattern) {
  const std::vector<std::string> expected = qorvel::fuzz::ReferenceLines(bytes);
  LineFile file;
  file.Bind(Line(kFileName));
  file.OpenForReading();
  Line line;
  std::string_view previous;  // the view read last, while it must stay valid
  std::string previousText;
  for (std::size_t i = 0; i <= expected.size(); ++i) {
    // Asked first: the promise covers the AtEnd below too.
    const bool inBlock = file.NextLineInBlock();
    if (pattern & (1u << (i % 32))) {
      Require(file.AtEnd() == (i == expected.size()), "AtEnd agrees with the model");
    }
    const std::string want = i < expected.size() ? expected[i] : "";
    if (pattern & (1u << ((i + 7) % 32))) {
      file.ReadLine(line);
      Require(line.view() == want, "ReadLine agrees with the model");
      previous = {};
      previousText.clear();
      continue;
    }
    std::string_view view;
    Require(file.NextView(view) == (i < expected.size()), "NextView ends with the model");
    Require(view == want, "NextView agrees with the model");
    Require(!inBlock || previous == previousText, "views stay valid while reading in the block");
    if (file.LastLineExact()) {
      Require(view.data()[view.size()] == '\r' && view.data()[view.size() + 1] == '\n',
              "an exact line stands before CR LF");
    }
    previous = view;
    previousText = view;
  }
  Require(file.AtEnd(), "AtEnd after the last line");
  file.ReadLine(line);
  Require(line.empty(), "reading at the end gives an empty line");
  file.Close();
  Require(file.TakeResult() == 0, "no result pending");
}

/// The lines with one of two bytes at a column, found without reading the others, are the
/// model's.
void CheckBytesAtColumn(const std::string& bytes, uint32_t pattern) {
  const std::size_t column = pattern % LineFile::kLeadBytes;
  const EitherByte wanted = (pattern & 8) ? EitherByte{'A', 'a'} : EitherByte{'B', '\x80'};
  const std::vector<std::string> expected = qorvel::fuzz::ReferenceLinesWithByteAt(
      qorvel::fuzz::ReferenceLines(bytes), column, wanted.first, wanted.second);
  LineFile file;
  file.Bind(Line(kFileName));
  file.OpenForReading();
  std::vector<std::string> found;
  file.TakeLinesWithByteAt(
      column, wanted, [&found](std::string_view line) { found.emplace_back(line); }, [] {});
  Require(found == expected, "lines with a byte at a column agree with the model");
  Require(file.AtEnd(), "AtEnd after the lines with a byte");
  file.Close();
}

/// The check for a file that reads back exactly agrees with reading it and writing it back.
void CheckExactness(const std::string& bytes) {
  std::string written;
  for (const std::string& line : qorvel::fuzz::ReferenceLines(bytes)) written += line + "\r\n";
  LineFile file;
  file.Bind(Line(kFileName));
  file.OpenForReading();
  Require(file.ReadsBackExactly() == (written == bytes), "exactness agrees with the model");
  const std::vector<std::string> lines = qorvel::fuzz::ReferenceLines(bytes);
  Line first;
  file.ReadLine(first);
  Require(first.view() == (lines.empty() ? "" : lines.front()),
          "reading starts over after the check");
  file.Close();
}

/// Writes the text split at its LF bytes as lines and expects each line followed by CR LF.
void CheckWriting(const std::string& text) {
  LineFile file;
  file.Bind(Line(kFileName));
  file.OpenForWriting();
  std::string expected;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string_view piece(text.data() + start, stop - start);
    file.Write(piece);
    file.EndLine();
    expected.append(piece);
    expected += "\r\n";
    start = stop + 1;
  }
  file.Close();
  Require(ReadBytes() == expected, "written bytes are the lines with CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  MoveToScratchDirectory();
  FuzzedDataProvider input(data, size);
  const uint16_t placement = input.ConsumeIntegral<uint16_t>();
  const uint32_t pattern = input.ConsumeIntegral<uint32_t>();
  const std::string content = input.ConsumeRemainingBytesAsString();
  const std::string bytes = (placement & 1) ? Filler(placement) + content : content;
  try {
    WriteBytes(bytes);
    CheckReading(bytes, pattern);
    CheckBytesAtColumn(bytes, pattern);
    CheckExactness(bytes);
    CheckWriting(content);
  } catch (const qorvel::ProgramEnd& end) {
    std::fprintf(stderr, "unexpected program end: %s\n", end.afterword.c_str());
    std::abort();
  }
  return 0;
}
