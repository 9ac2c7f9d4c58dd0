/*
 * Turns raw name bytes into printable text: the escaping is done in AppendPrintedName alone, and
 * the table line and whole table are built on it.
 */
#include "script/printed_name.hpp"

#include "script/text_codec.hpp"

namespace qorvel::script {

void AppendPrintedName(std::string& out, std::string_view name) {
  for (const char c : name) {
    // Unsigned first: where plain char is signed, bytes from 128 up would compare below 32 and be
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      AppendHexEscape(out, byte);
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      out += c;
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

std::string TableText(std::span<const Line> table) {
  std::string text;
  for (size_t i = 0; i < table.size(); ++i)
    text += TableLine(static_cast<int>(i) + 1, table[i].view());
  return text;
}

}  // namespace qorvel::script
