// Holds ClassifyPolygonLine, ExtractTextureName and WorkFileName to their rules for any
// line of up to 255 bytes.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brush/polygon_list.hpp"
#include "support/reference_model.hpp"

namespace {

using qorvel::Line;
using qorvel::PolygonLineClass;
using qorvel::fuzz::RefClass;

// Aborts instead of returning an error, so libFuzzer reports the input as a crash; unlike assert,
// it still checks under NDEBUG.
void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "violated: %s\n", what);
  std::abort();
}

// With no default case, a compiler can warn when RefClass gains a value that this switch lacks.
PolygonLineClass Expected(RefClass kind) {
  switch (kind) {
    case RefClass::kHeader:
      return PolygonLineClass::PolygonHeader;
    case RefClass::kBody:
      return PolygonLineClass::PolygonBody;
    case RefClass::kEnd:
      return PolygonLineClass::PolygonEnd;
    case RefClass::kListEnd:
      return PolygonLineClass::ListEnd;
    case RefClass::kOther:
      break;
  }
  return PolygonLineClass::OtherLine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Longer input is cut to kLineCapacity, so the reference model and the Line start from the same
  // bytes.
  const std::string_view text(reinterpret_cast<const char*>(data),
                              size < qorvel::kLineCapacity ? size : qorvel::kLineCapacity);
  const Line line(text);
  const Line before = line;

  Require(qorvel::ClassifyPolygonLine(line.view()) == Expected(qorvel::fuzz::ReferenceClass(text)),
          "line class");
  const Line name(qorvel::ExtractTextureName(line.view()));
  Require(name.view() == qorvel::fuzz::ReferenceTextureName(text), "texture name");
  Require(name.size() <= 248, "a texture name has at most 248 characters");
  Require(name.view().find(' ') == std::string_view::npos, "a texture name holds no space");
  // An empty name passes too, since find gives 0 for it.
  Require(text.find(name.view()) != std::string_view::npos, "the name is taken from the line");

  // The longest name let through above gives 248 + 4 = 252 characters, within the 255 of a line;
  // the std::string it is compared with has no such limit, so a cut would show.
  const Line fileName = qorvel::WorkFileName(name);
  Require(fileName.view() == std::string(name.view()) + ".tex", "work-file name");
  Require(line == before, "the argument is left unchanged");
  return 0;
}
