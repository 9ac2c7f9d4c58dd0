#include "script/diagnostics.hpp"

#include <cstdio>
#include <iterator>

#include "brush/brush_loops.hpp"
#include "platform/line_file.hpp"
#include "platform/program_name.hpp"
#include "script/text_codec.hpp"

namespace qorvel::script {
namespace {

/// Length of the UTF-8 sequence of a printable character at the front of `text` (its
/// first byte 0x80 or above), or 0 when it is malformed or a C1 control (U+0080 to U+009F).
size_t PrintableSequenceLength(std::string_view text) {
  size_t length = 0;
  const long codePoint = DecodeUtf8(text, length);
  return codePoint > 0x9F ? length : 0;
}

}  // namespace

void AppendMessageText(std::string& out, std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // A line feed in a file name is escaped here too, so a message stays on one line.
    if (byte < 32 || byte == 127) {
      AppendHexEscape(out, byte);
      ++at;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
    } else if (const size_t length = PrintableSequenceLength(text.substr(at))) {
      // A sequence is copied whole: D0 96 (U+0416) goes out as two bytes and `at` moves by 2. C2
      // 9B is U+009B, a C1 control, so its length is 0 and each of its bytes is escaped in turn.
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Only one byte is given up, so valid text right after a bad byte is still found and kept.
      AppendHexEscape(out, byte);
      ++at;
    }
  }
}

std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  AppendMessageText(out, text);
  out += '"';
  return out;
}

std::string FileErrorLine(std::string_view file, std::string_view what, std::string_view why) {
  std::string line(kProgramName);
  line += ": ";
  AppendMessageText(line, file);
  line += ": ";
  line += what;
  line += " (";
  line += why;
  line += ")\n";
  return line;
}

std::string ErrorLine(std::string_view message) {
  std::string line(kProgramName);
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

std::string OrderErrorLine(std::string_view file, std::string_view reason) {
  std::string line(kProgramName);
  line += ": ";
  AppendMessageText(line, file);
  line += ": --regroup: ";
  line += reason;
  line += '\n';
  return line;
}

namespace {

/// How a line names one kind of loss: its count, then `one` or `many`, then what happens
/// to them, "would be " or "was "/"were " before `done`. A kind that can happen once only
/// names neither count nor plural.
struct LossText {
  SplitLoss kind;
  std::string_view one;
  std::string_view many;
  std::string_view done;
  bool once = false;
};

// The texts below name both limits.
static_assert(kMaxPolygonLines == 1005 && kLineCapacity == 255);

const LossText kLossTexts[] = {
    {SplitLoss::kOutsideList, "line outside the polygon list", "lines outside the polygon list",
     "lost"},
    {SplitLoss::kAfterListEnd, "line after the end-of-list line",
     "lines after the end-of-list line", "lost"},
    {SplitLoss::kAfterEndOfText, "line after a Ctrl-Z", "lines after a Ctrl-Z", "lost"},
    {SplitLoss::kInsidePolygon, "other line inside a polygon", "other lines inside polygons",
     "lost"},
    {SplitLoss::kEmptyName, "polygon with an empty texture name",
     "polygons with an empty texture name", "lost"},
    {SplitLoss::kUnended, "polygon without its end line", "polygons without their end line",
     "lost"},
    {SplitLoss::kPastPolygonEnd, "line of a polygon over 1005 lines",
     "lines of polygons over 1005 lines", "lost"},
    {SplitLoss::kCutLine, "line longer than 255 characters", "lines longer than 255 characters",
     "cut"},
    {SplitLoss::kListEndChanged, "the end-of-list line", "", "rewritten as \"End PolyList\"", true},
};
static_assert(std::size(kLossTexts) == kSplitLossKinds);

/// Whether the losses are still to come (a refusal) or have happened (a warning).
enum class LossTense { kWouldBe, kWas };

std::string LossLines(std::string_view file, const SplitLosses& losses, LossTense tense) {
  std::string lines;
  for (const LossText& text : kLossTexts) {
    const SplitLosses::Tally& tally = losses[text.kind];
    if (tally.count == 0) continue;
    const bool one = tally.count == 1;
    lines += kProgramName;
    lines += ": ";
    AppendMessageText(lines, file);
    lines += tense == LossTense::kWas ? ": warning: " : ": ";
    if (!text.once) lines += std::to_string(tally.count) + " ";
    lines += one ? text.one : text.many;
    lines += tense == LossTense::kWouldBe ? " would be " : one ? " was " : " were ";
    lines += text.done;
    lines += text.once ? " (line " : " (first: line ";
    lines += std::to_string(tally.firstLine) + ")\n";
  }
  return lines;
}

}  // namespace

std::string SplitLossLines(std::string_view file, const SplitLosses& losses) {
  return LossLines(file, losses, LossTense::kWouldBe);
}

std::string SplitLossWarnings(std::string_view file, const SplitLosses& losses) {
  return LossLines(file, losses, LossTense::kWas);
}

std::string ResultCodeReason(int code) { return result::Meaning(code); }

std::string FileFailureReason(const LineFile& file, int code) {
  const std::string_view host = file.FailureReason();
  // The host's words are copied, so the result doesn't depend on `file` afterwards.
  return host.empty() ? ResultCodeReason(code) : std::string(host);
}

void WriteToStandardError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qorvel::script
