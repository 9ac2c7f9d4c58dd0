// The line-end bitmap, the next line end and the exactness check, each against a byte-by-byte
// reading of the same rules over text where every kind of line end meets every place in a
// word and the edge between two words.

#include "platform/line_ends.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qorvel {
namespace {

using line_ends::kWordBytes;

/// `text` in a buffer with a word of zeros after it, as the block keeps one.
std::string Padded(const std::string& text) { return text + std::string(kWordBytes, '\0'); }

/// The line ends of `text` one by one: a CR, or an LF that follows no CR.
std::vector<std::size_t> ExpectedEnds(const std::string& text) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ends.push_back(i);
  }
  return ends;
}

std::vector<std::size_t> MarkedEnds(const std::string& text) {
  std::vector<uint64_t> map(text.size() / kWordBytes + 1, ~uint64_t{0});
  const std::string padded = Padded(text);
  const std::size_t words = line_ends::Mark(padded.data(), text.size(), map.data());
  EXPECT_EQ(words, (text.size() + kWordBytes - 1) / kWordBytes);
  std::vector<std::size_t> ends;
  for (std::size_t word = 0; word < words; ++word) {
    for (uint64_t bits = map[word]; bits != 0; bits &= bits - 1) {
      ends.push_back(word * kWordBytes + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  }
  return ends;
}

/// True when reading `text` as lines and writing them back with CR LF gives it again.
bool ExpectedExact(const std::string& text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 == text.size() || text[i + 1] != '\n' || length > kLineCapacity) return false;
      ++i;
      length = 0;
    } else if (text[i] == '\n') {
      return false;
    } else {
      ++length;
    }
  }
  return length == 0;
}

bool CheckedExact(const std::string& text) {
  const std::string padded = Padded(text);
  line_ends::ExactTextCheck check;
  for (std::size_t at = 0; at < text.size(); at += kWordBytes) {
    check.Take(padded.data() + at, std::min(kWordBytes, text.size() - at));
  }
  return check.Exact();
}

/// Short lines of random length ended at random by CR LF, LF or CR, with now and then one
/// longer than a line holds.
std::string RandomLines(std::mt19937& random, std::size_t bytes) {
  const char* endings[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string text;
  while (text.size() < bytes) {
    const std::size_t length = random() % 9 == 0 ? 250 + random() % 10 : random() % 70;
    text += std::string(length, 'x');
    text += endings[random() % 5];
  }
  return text;
}

TEST(LineEnds, MarksEveryLineEndAndFindsTheNext) {
  std::vector<std::string> texts = {"", "\r", "\n", "\r\n", "\n\r", "a\r\r\nb\n\nc"};
  // A CR at the last byte of a word with its LF opening the next, and the other way round.
  for (std::size_t at = kWordBytes - 2; at <= kWordBytes + 1; ++at) {
    for (const char* end : {"\r\n", "\n", "\r", "\n\r"}) {
      texts.push_back(std::string(at, 'y') + end + std::string(kWordBytes, 'z') + end);
    }
  }
  std::mt19937 random(11);
  for (int i = 0; i < 50; ++i) texts.push_back(RandomLines(random, 1 + random() % 1000));
  for (const std::string& text : texts) {
    EXPECT_EQ(MarkedEnds(text), ExpectedEnds(text)) << testing::PrintToString(text);
    const std::string padded = Padded(text);
    for (std::size_t from = 0; from < text.size(); from += 7) {
      const std::size_t stop = text.find_first_of("\r\n", from);
      EXPECT_EQ(line_ends::FindLineStop(padded.data(), from, text.size()),
                stop == std::string::npos ? text.size() : stop)
          << from << " in " << testing::PrintToString(text);
    }
  }
}

TEST(LineEnds, TellsTextThatReadsBackExactly) {
  const std::string full(kLineCapacity, 'f');
  std::vector<std::string> texts = {
      "",
      "a\r\n",
      "a\r\nb",
      "a\n",
      "a\r",
      "\r\r\n",
      full + "\r\n",
      full + "f\r\n",
      "a\r\n" + full + "\r\n" + full + "\r\n",
  };
  // A CR LF across the edge of two words, and a lone CR or LF there.
  for (std::size_t at = kWordBytes - 2; at <= kWordBytes; ++at) {
    for (const char* end : {"\r\n", "\n", "\r"}) texts.push_back(std::string(at, 'y') + end);
  }
  std::mt19937 random(5);
  for (int i = 0; i < 50; ++i) {
    std::string text = RandomLines(random, 1 + random() % 2000);
    texts.push_back(text);
    // Mostly exact: CR LF ends throughout, lines within their capacity.
    std::string exact;
    for (std::size_t n = random() % 40; n > 0; --n)
      exact += std::string(random() % 256, 'e') + "\r\n";
    texts.push_back(exact);
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(CheckedExact(text), ExpectedExact(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace qorvel
