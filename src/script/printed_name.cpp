#include "script/printed_name.hpp"

#include "platform/cp866.hpp"
#include "script/text_codec.hpp"

namespace qorvel::script {

void AppendPrintedName(std::string& out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      AppendHexEscape(out, byte);
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      AppendUtf8(out, Cp866Glyph(byte));
    }
  }
}

std::string PrintedName(std::string_view name) {
  std::string out;
  AppendPrintedName(out, name);
  return out;
}

std::string TableLine(int slot, std::string_view name) {
  std::string line = std::to_string(slot) + ". ";
  AppendPrintedName(line, name);
  line += '\n';
  return line;
}

}  // namespace qorvel::script
