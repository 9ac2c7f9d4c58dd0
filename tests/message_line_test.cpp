/*
 * Checks how a message built from fixed words, names and reasons is shortened to a given number of
 * columns. Each piece is marked by the call that appends it, and Fit uses those marks to decide
 * what gives way. The first test runs a table of messages at one width, the second fits a single
 * message at two widths to show how names divide the room.
 */
#include "platform/message_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qorvel {
namespace {

constexpr std::size_t kWidth = 77;  // the message area's

// The fixed words take 8 + 31 + 21 = 60 columns, which leaves 17 of 77 for texture and reason
// together.
MessageLine WorkFileRefusal(const std::string& texture, const std::string& reason) {
  return MessageLine("Texture ")
      .AppendName(texture)
      .Append(": work file cannot be created (")
      .AppendReason(reason)
      .Append("), nothing was split.");
}

TEST(MessageLine, FitsByCuttingNamesFirstThenReasonsKeepingTheFixedWords) {
  const std::string longName(248, 'N');
  // With the long name down to "...", 14 of the 17 columns remain: "Is a directory" fits exactly,
  // while "Operation not permitted" becomes 11 characters plus dots. The name "A" takes one
  // column, leaving the reason 16.
  const struct {
    const char* what;
    MessageLine line;
    std::string fitted;
  } cases[] = {
      {"a line that fits stays whole", WorkFileRefusal("A", "File exists"),
       "Texture A: work file cannot be created (File exists), nothing was split."},
      {"a long name alone is cut",
       MessageLine("Texture ")
           .AppendName(longName)
           .Append(" would overwrite the source, nothing "
                   "was split."),
       "Texture " + std::string(19, 'N') + "... would overwrite the source, nothing was split."},
      {"a long name gives way to the whole reason", WorkFileRefusal(longName, "Is a directory"),
       "Texture ...: work file cannot be created (Is a directory), nothing was split."},
      {"a long reason is cut once the name has gone",
       WorkFileRefusal(longName, "Operation not permitted"),
       "Texture ...: work file cannot be created (Operation n...), nothing was split."},
      {"a short name stays, the reason is cut", WorkFileRefusal("A", "Operation not permitted"),
       "Texture A: work file cannot be created (Operation not...), nothing was split."},
      {"a reason keeps the full stop after it",
       MessageLine("QORVEL cannot store beside the source: ")
           .AppendReason("The filename, directory name, or volume label syntax is incorrect")
           .Append("."),
       "QORVEL cannot store beside the source: The filename, directory name, or v...."},
      {"fixed words too long are cut at the end", MessageLine(std::string(100, 'f')),
       std::string(74, 'f') + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied at once, so the text outlives any temporary that Fit returns.
    const std::string fitted(c.line.Fit(kWidth).view());
    EXPECT_EQ(fitted, c.fitted);
    // Also catches an expected text in the table that is itself too wide.
    EXPECT_LE(fitted.size(), kWidth);
  }
}

TEST(MessageLine, NamesShareTheRoomTheLongestCutFirst) {
  const MessageLine line = MessageLine("A ")
                               .AppendName(std::string(100, 'x'))
                               .Append(" B ")
                               .AppendName("yyyy")
                               .Append(" C ")
                               .AppendName(std::string(100, 'z'));
  // 8 fixed columns leave 22: "yyyy" stays whole, the other two share the rest.
  EXPECT_EQ(line.Fit(30).view(), "A xxxxxx... B yyyy C zzzzzz...");
  // 29 - 8 - 4 leaves 17 for two names: 9 and 8, dots included.
  EXPECT_EQ(line.Fit(29).view(), "A xxxxxx... B yyyy C zzzzz...") << "the first gets the spare";
  // Fitting leaves the line at 212 characters, so it can be fitted again at another width.
  EXPECT_EQ(line.view().size(), 100 + 4 + 100 + 8u) << "the whole line is kept";
}

}  // namespace
}  // namespace qorvel
