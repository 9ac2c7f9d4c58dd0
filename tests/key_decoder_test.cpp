#include "platform/console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.hpp"

namespace qorvel {
namespace {

using Kind = DecodedInput::Kind;

DecodedInput Decode(const std::string& bytes, bool atPause = false) {
  return DecodeKey({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, atPause);
}

using KeyCodes = std::vector<std::pair<int, bool>>;  // code and twoPart of each key

// Decodes a burst of input as the device does once no more bytes come.
KeyCodes DecodeBurst(std::string bytes) {
  KeyCodes keys;
  while (!bytes.empty()) {
    const DecodedInput decoded = Decode(bytes, true);
    EXPECT_NE(decoded.kind, Kind::kNeedMore);
    EXPECT_GT(decoded.length, 0u);
    if (decoded.kind == Kind::kKey) keys.emplace_back(decoded.key.code, decoded.key.twoPart);
    bytes.erase(0, decoded.length);
  }
  return keys;
}

struct NamedKey {
  const char* bytes;
  uint8_t code;
  bool twoPart;
};

// Every form of the named keys that common terminals send.
const NamedKey kNamedKeys[] = {
    {"\x1b[A", keys::kUp, true},
    {"\x1bOA", keys::kUp, true},
    {"\x1b[1;5A", keys::kUp, true},
    {"\x1bO5A", keys::kUp, true},
    {"\x1b[B", keys::kDown, true},
    {"\x1bOB", keys::kDown, true},
    {"\x1b[1;2B", keys::kDown, true},
    {"\x1b[C", keys::kRight, true},
    {"\x1bOC", keys::kRight, true},
    {"\x1b[D", keys::kLeft, true},
    {"\x1bOD", keys::kLeft, true},
    {"\x1b[H", keys::kHome, true},
    {"\x1b[1~", keys::kHome, true},
    {"\x1b[7~", keys::kHome, true},
    {"\x1bOH", keys::kHome, true},
    {"\x1b[F", keys::kEnd, true},
    {"\x1b[4~", keys::kEnd, true},
    {"\x1b[8~", keys::kEnd, true},
    {"\x1bOF", keys::kEnd, true},
    {"\x1b[5~", keys::kPageUp, true},
    {"\x1b[5;5~", keys::kPageUp, true},
    {"\x1b[6~", keys::kPageDown, true},
    {"\x1b[6^", keys::kPageDown, true},
    {"\x1bOM", keys::kKeypadEnter, true},
    {"\x1bOo", keys::kKeypadSlash, true},
    {"\x1bOp", '0', false},
    {"\x1bOy", '9', false},
    {"\x1bOk", '+', false},
};

TEST(KeyDecoder, NamedKeysInEveryCommonForm) {
  for (const NamedKey& named : kNamedKeys) {
    const std::string bytes = named.bytes;
    // A following key must stay unread.
    const DecodedInput decoded = Decode(bytes + "x");
    ASSERT_EQ(decoded.kind, Kind::kKey) << testing::PrintToString(bytes);
    EXPECT_EQ(decoded.key.code, named.code) << testing::PrintToString(bytes);
    EXPECT_EQ(decoded.key.twoPart, named.twoPart) << testing::PrintToString(bytes);
    EXPECT_EQ(decoded.length, bytes.size()) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, APartOfASequenceWaitsAndIsNeverEsc) {
  for (const NamedKey& named : kNamedKeys) {
    const std::string bytes = named.bytes;
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      const std::string part = bytes.substr(0, cut);
      EXPECT_EQ(Decode(part).kind, Kind::kNeedMore) << testing::PrintToString(part);
      if (cut == 1) continue;  // a lone ESC at the pause is the Esc key
      const DecodedInput atPause = Decode(part, true);
      EXPECT_EQ(atPause.kind, Kind::kSwallow) << testing::PrintToString(part);
      EXPECT_EQ(atPause.length, part.size()) << testing::PrintToString(part);
    }
  }
}

TEST(KeyDecoder, LoneEscIsEscOnlyOnceNoMoreBytesCome) {
  EXPECT_EQ(Decode("\x1b").kind, Kind::kNeedMore);
  const DecodedInput esc = Decode("\x1b", true);
  ASSERT_EQ(esc.kind, Kind::kKey);
  EXPECT_EQ(esc.key.code, keys::kEsc);
  EXPECT_FALSE(esc.key.twoPart);
  EXPECT_EQ(esc.length, 1u);
  // Esc pressed twice, and Esc before a letter typed quickly after it.
  EXPECT_EQ(DecodeBurst("\x1b\x1b").size(), 2u);
  EXPECT_EQ(Decode("\x1b\x1bx").key.code, keys::kEsc);
  EXPECT_EQ(Decode("\x1b\x1bx").length, 1u);
}

TEST(KeyDecoder, SwallowsOtherSequencesWhole) {
  const char* const sequences[] = {
      "\x1bOP",         // F1, application mode
      "\x1b[11~",       // F1, VT220
      "\x1b[15;2~",     // Shift+F5
      "\x1b[2~",        // Insert
      "\x1b[3~",        // Delete
      "\x1b[[A",        // F1, Linux console
      "\x1b[Z",         // Shift+Tab
      "\x1b[I",         // focus in
      "\x1b[O",         // focus out
      "\x1b[<0;12;5M",  // SGR mouse press
      "\x1b[M !!",      // X10 mouse press
      "\x1b[?1;2c",     // device attributes reply
      "\x1bx",          // Alt+x
      "\x1b\r",         // Alt+Enter
      "\x1b\xc3\xa9",   // Alt+e acute
      "\x1b\x1b[A",     // Alt+Up, rxvt
      "\x1b[E",         // keypad 5
  };
  for (const std::string bytes : sequences) {
    const DecodedInput decoded = Decode(bytes + "x");
    EXPECT_EQ(decoded.kind, Kind::kSwallow) << testing::PrintToString(bytes);
    EXPECT_EQ(decoded.length, bytes.size()) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, EndlessOrBrokenSequencesDoNotStallInput) {
  const std::string endless = "\x1b[" + std::string(40, '1');
  EXPECT_EQ(Decode(endless).kind, Kind::kSwallow);
  // A control byte breaks a sequence off; it is read as a key of its own.
  EXPECT_EQ(DecodeBurst("\x1b[1\r"), (KeyCodes{{keys::kEnter, false}}));
}

TEST(KeyDecoder, PlainBytes) {
  const struct {
    std::string bytes;
    uint8_t code;
  } cases[] = {
      {"a", 'a'},
      {"/", '/'},
      {"~", '~'},
      {" ", ' '},
      {"\r", keys::kEnter},
      {"\n", keys::kEnter},
      {"\x7f", keys::kBackspace},
      {"\b", keys::kBackspace},
      {"\t", 9},
      {"\x01", 1},
  };
  for (const auto& c : cases) {
    const DecodedInput decoded = Decode(c.bytes + "z");
    ASSERT_EQ(decoded.kind, Kind::kKey) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.key.code, c.code) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(decoded.key.twoPart);
    EXPECT_EQ(decoded.length, 1u);
  }
  // Ctrl+Space sends 0, which would pass for the start of a two-part key.
  EXPECT_EQ(Decode(std::string(1, '\0')).kind, Kind::kSwallow);
}

TEST(KeyDecoder, Utf8CharactersBecomeCp866Bytes) {
  const struct {
    std::string bytes;
    Kind kind;
    uint8_t code;
    size_t length;
  } cases[] = {
      {"\xd0\x90", Kind::kKey, 0x80, 2},           // А
      {"\xd1\x8f", Kind::kKey, 0xEF, 2},           // я
      {"\xd0\x81", Kind::kKey, 0xF0, 2},           // Ё
      {"\xe2\x96\x91", Kind::kKey, 0xB0, 3},       // light shade
      {"\xe2\x82\xac", Kind::kSwallow, 0, 3},      // euro sign: not in the code page
      {"\xf0\x9f\x98\x80", Kind::kSwallow, 0, 4},  // emoji
      {"\xff", Kind::kSwallow, 0, 1},              // never a lead byte
      {"\x90", Kind::kSwallow, 0, 1},              // stray continuation byte
      {"\xc0\x80", Kind::kSwallow, 0, 1},          // overlong NUL
      {"\xed\xa0\x80", Kind::kSwallow, 0, 1},      // surrogate
      {"\xd0z", Kind::kSwallow, 0, 1},             // cut short by a letter
  };
  for (const auto& c : cases) {
    const DecodedInput decoded = Decode(c.bytes);
    EXPECT_EQ(decoded.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.bytes);
    if (c.kind == Kind::kKey) {
      EXPECT_EQ(decoded.key.code, c.code) << testing::PrintToString(c.bytes);
    }
  }
  EXPECT_EQ(Decode("\xe2\x96").kind, Kind::kNeedMore);
  EXPECT_EQ(Decode("\xe2\x96", true).kind, Kind::kSwallow);
}

TEST(KeyDecoder, ABurstOfTypedKeysDecodesInOrder) {
  const KeyCodes expected = {
      {keys::kUp, true},       {'b', false},        {keys::kKeypadEnter, true}, {0x80, false},
      {keys::kPageDown, true}, {keys::kEsc, false},
  };
  EXPECT_EQ(DecodeBurst("\x1b[Ab\x1b[<35;1;1M\x1bOM\xd0\x90\x1b[6~\x1b"), expected);
}

// ---- Keys by arrival time ----

/// One read from the terminal: its bytes and the millisecond it came.
struct TimedRead {
  std::string bytes;
  int64_t at;
};

struct TimedCase {
  const char* what;
  std::vector<TimedRead> reads;
  KeyCodes keys;  ///< once everything has settled
};

constexpr int kEscapeDelay = 25;

// Feeds the reads as a device does (letting what waits settle before each read comes), then
// takes every key once no more input comes.
KeyCodes TakeTimed(const std::vector<TimedRead>& reads) {
  TypedInput input(kEscapeDelay);
  for (const TimedRead& read : reads) {
    input.Settle(read.at);
    EXPECT_GE(input.ReadRoom(), read.bytes.size());
    std::memcpy(input.ReadBuffer(), read.bytes.data(), read.bytes.size());
    input.Add(read.bytes.size(), read.at);
  }
  input.Settle((reads.empty() ? 0 : reads.back().at) + kEscapeDelay);
  EXPECT_FALSE(input.Waiting());
  KeyCodes keys;
  while (input.HasKey()) {
    const Key key = input.TakeKey();
    keys.emplace_back(key.code, key.twoPart);
  }
  return keys;
}

TEST(TypedInput, DecodesByWhenTheBytesCameNotHowTheyLieInTheBuffer) {
  const TimedCase cases[] = {
      {"Esc, then x 150 ms later", {{"\x1b", 0}, {"x", 150}}, {{keys::kEsc, false}, {'x', false}}},
      {"Esc and x in one read: Alt+x", {{"\x1bx", 0}}, {}},
      {"Esc, then Up 150 ms later",
       {{"\x1b", 0}, {"\x1b[A", 150}},
       {{keys::kEsc, false}, {keys::kUp, true}}},
      {"Up split over two reads within the delay", {{"\x1b", 0}, {"[A", 10}}, {{keys::kUp, true}}},
      {"the rest of Up after the delay",
       {{"\x1b", 0}, {"[A", 40}},
       {{keys::kEsc, false}, {'[', false}, {'A', false}}},
      {"Up, Esc and Enter in three reads",
       {{"\x1b[A", 0}, {"\x1b", 100}, {"\r", 300}},
       {{keys::kUp, true}, {keys::kEsc, false}, {keys::kEnter, false}}},
      {"a cut-off sequence is dropped whole", {{"\x1b[1;", 0}, {"y", 100}}, {{'y', false}}},
      {"a Cyrillic letter over two reads", {{"\xd0", 0}, {"\x90", 5}}, {{0x80, false}}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TakeTimed(c.reads), c.keys);
  }
}

TEST(TypedInput, ALoneEscWaitsForTheEscapeDelayOnly) {
  TypedInput input(kEscapeDelay);
  input.ReadBuffer()[0] = 0x1b;
  input.Add(1, 1000);
  EXPECT_TRUE(input.Waiting());
  EXPECT_EQ(input.Deadline(), 1000 + kEscapeDelay);
  input.Settle(1000 + kEscapeDelay - 1);
  EXPECT_FALSE(input.HasKey());
  input.Settle(1000 + kEscapeDelay);
  ASSERT_TRUE(input.HasKey());
  EXPECT_EQ(input.TakeKey().code, keys::kEsc);
  EXPECT_FALSE(input.Waiting());
}

TEST(TypedInput, StopsTakingReadsWhileTheQueueIsFullAndKeepsTheOrder) {
  TypedInput input(kEscapeDelay);
  size_t added = 0;
  while (input.ReadRoom() > 0) {
    const size_t count = input.ReadRoom();
    for (size_t i = 0; i < count; ++i)
      input.ReadBuffer()[i] = static_cast<unsigned char>('a' + (added + i) % 26);
    input.Add(count, 0);
    added += count;
  }
  EXPECT_GE(added, TypedInput::kKeyCapacity - TypedInput::kReadSize);
  EXPECT_LE(added, TypedInput::kKeyCapacity);
  for (size_t i = 0; i < added; ++i) {
    ASSERT_TRUE(input.HasKey());
    ASSERT_EQ(input.TakeKey().code, 'a' + i % 26) << i;
  }
  EXPECT_FALSE(input.HasKey());
  EXPECT_GT(input.ReadRoom(), 0u);
}

}  // namespace
}  // namespace qorvel
