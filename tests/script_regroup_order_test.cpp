/*
 * Checks how an ORDER string becomes a full permutation of the table's slots and how that is
 * applied to the names. ORDER is split at commas first; an item of digits only is a slot number,
 * and any other item is decoded and matched byte for byte against the table. The slots not named
 * follow in table order. A refused order gives ok as false and an error that quotes the item at
 * fault.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/regroup_order.hpp"

namespace qorvel::script {
namespace {

// A full table, as listing an overflowing brush leaves it: names that differ only in
// letter case, one of digits only, one with a comma and one with a backslash, and slot 8
// emptied by an empty name after the table filled up.
std::vector<Line> FullTable() {
  std::vector<Line> table;
  for (const char* name : {"Walls", "Floor", "Ceiling", "walls", "123", "a,b", "Tr\\im", ""}) {
    table.emplace_back(name);
  }
  return table;
}

std::vector<int> Slots(const SlotOrder& order) { return order.slots; }

TEST(ParseRegroupOrder, NamedSlotsComeFirstThenTheRestInTableOrder) {
  // "8,Ceiling" picks slots 8 and 3, and the rest follow as 1, 2, 4, 5, 6, 7. Digits are judged
  // before decoding, so \x3123 is the name "123" in slot 5 and not a number. An escape takes
  // exactly two hex digits: Fl\x6for is "Fl", 6f for "o", then "or".
  const struct {
    const char* order;
    std::vector<int> slots;
  } cases[] = {
      {"2", {2, 1, 3, 4, 5, 6, 7, 8}},
      {"Floor,Walls", {2, 1, 3, 4, 5, 6, 7, 8}},
      {"walls", {4, 1, 2, 3, 5, 6, 7, 8}},
      {"Walls,walls", {1, 4, 2, 3, 5, 6, 7, 8}},
      {"\\x3123", {5, 1, 2, 3, 4, 6, 7, 8}},
      {"a\\x2cb", {6, 1, 2, 3, 4, 5, 7, 8}},
      {"Tr\\\\im", {7, 1, 2, 3, 4, 5, 6, 8}},
      {"Fl\\x6for", {2, 1, 3, 4, 5, 6, 7, 8}},
      {"8,Ceiling", {8, 3, 1, 2, 4, 5, 6, 7}},
      {"01", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"8,7,6,5,4,3,2,1", {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  const std::vector<Line> table = FullTable();
  for (const auto& c : cases) {
    const OrderResult parsed = ParseRegroupOrder(c.order, table);
    ASSERT_TRUE(parsed.ok) << c.order << ": " << parsed.error;
    EXPECT_EQ(Slots(parsed.order), c.slots) << c.order;
    EXPECT_EQ(parsed.error, "");
  }
}

TEST(ParseRegroupOrder, RefusesWhatCannotBeAnOrder) {
  // "123" is refused although a texture has that name, since bare digits mean a slot. The twenty
  // nines exceed 64 bits and must still count as out of range, not wrap to some valid slot. A
  // repeat is found by slot, not by spelling, so "Floor,2" fails at its second item. The x of an
  // escape must be lower case.
  const struct {
    const char* order;
    const char* error;
  } cases[] = {
      {"9", "slot \"9\" is out of range (the table has slots 1 to 8)"},
      {"0", "slot \"0\" is out of range (the table has slots 1 to 8)"},
      {"123", "slot \"123\" is out of range (the table has slots 1 to 8)"},
      {"99999999999999999999", "slot \"99999999999999999999\" is out of range"},
      {"2,2", "\"2\" names slot 2 a second time"},
      {"Floor,2", "\"2\" names slot 2 a second time"},
      {"3,Ceiling", "\"Ceiling\" names slot 3 a second time"},
      {"Wals", "no texture \"Wals\" in the table"},
      {"WALLS", "no texture \"WALLS\" in the table"},
      {"a,b", "no texture \"a\" in the table"},
      {"", "ORDER has an empty item"},
      {"1,,2", "ORDER has an empty item"},
      {"1,", "ORDER has an empty item"},
      {",1", "ORDER has an empty item"},
      {"Fl\\qoor", "bad escape in \"Fl\\qoor\" (write \\xNN or \\\\)"},
      {"Floor\\", "bad escape in \"Floor\\\" (write \\xNN or \\\\)"},
      {"Fl\\x6", "bad escape"},
      {"Fl\\x6g", "bad escape"},
      {"Fl\\X6f", "bad escape"},
      {"W\xc3\xa4lls", "no texture \"W\xc3\xa4lls\" in the table"},
      {"Fl\xc3", "no texture \"Fl\\xc3\" in the table"},
      {"\x1b[2J", "no texture \"\\x1b[2J\" in the table"},
  };
  const std::vector<Line> table = FullTable();
  for (const auto& c : cases) {
    const OrderResult parsed = ParseRegroupOrder(c.order, table);
    EXPECT_FALSE(parsed.ok) << c.order;
    // Searched for as a part, since some rows give only the beginning of the message.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos)
        << c.order << " gave: " << parsed.error;
  }
}

TEST(ParseRegroupOrder, CountsOnlyTheListedSlots) {
  const std::vector<Line> table = {Line("A"), Line("B"), Line("C")};
  const OrderResult beyond = ParseRegroupOrder("4", table);
  EXPECT_FALSE(beyond.ok);
  EXPECT_EQ(beyond.error, "slot \"4\" is out of range (the table has slots 1 to 3)");
  // An empty table has no range to name, so the message is worded differently.
  EXPECT_EQ(ParseRegroupOrder("1", {}).error, "slot \"1\" is out of range (the table is empty)");
  const OrderResult parsed = ParseRegroupOrder("C", table);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(Slots(parsed.order), (std::vector<int>{3, 1, 2}));
}

// A script's table has as many slots as the brush has textures.
TEST(ParseRegroupOrder, TakesSlotsBeyondEight) {
  std::vector<Line> table;
  for (int i = 1; i <= 12; ++i) table.emplace_back(std::string("T").append(std::to_string(i)));
  const OrderResult parsed = ParseRegroupOrder("12,T9,10", table);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // Numbers and names mix freely: 12, then T9 as slot 9, then 10, then the unused 1 to 8 and 11.
  EXPECT_EQ(Slots(parsed.order), (std::vector<int>{12, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 11}));
  EXPECT_EQ(ParseRegroupOrder("13", table).error,
            "slot \"13\" is out of range (the table has slots 1 to 12)");
}

TEST(DecodePrintedName, TakesEscapesAndEveryOtherByteAsItIs) {
  // The hex digits may be of either case, and decoded bytes are not checked against any encoding.
  // A raw tab is accepted too, although PrintedName would have escaped it.
  const struct {
    const char* printed;
    std::string name;
  } cases[] = {
      {"\\x41\\x4a\\x4A", "AJJ"},
      {"Holz\xc3\x9f", "Holz\xc3\x9f"},  // UTF-8, as a brush written on Linux holds it
      {"\x86\xce", "\x86\xce"},          // code page 866 bytes, as such a brush holds them
      {"\xc3", "\xc3"},                  // a lone lead byte is a byte like any other
      {"\\x86\\xCE", "\x86\xce"},        // escaped, for a shell that cannot type them
      {"tab\there", "tab\there"},        // raw ASCII stands for itself
  };
  for (const auto& c : cases) {
    std::string name;
    std::string error;
    ASSERT_TRUE(DecodePrintedName(c.printed, name, error)) << c.printed << ": " << error;
    EXPECT_EQ(name, c.name) << c.printed;
  }
}

TEST(ApplySlotOrder, PutsTheNamesInTheNewOrder) {
  std::vector<Line> table = {Line("A"), Line("B"), Line("C"), Line("")};
  // Slots 3 and 4 come first, then 1 and 2, so A, B, C, "" turns into C, "", A, B. The empty name
  // can be picked only by its number, because an empty item is refused.
  const OrderResult parsed = ParseRegroupOrder("C,4", table);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // Reorders the table in place; the slots in the order count from 1 and refer to positions before
  // the change.
  ApplySlotOrder(parsed.order, table);
  const std::vector<Line> expected = {Line("C"), Line(""), Line("A"), Line("B")};
  EXPECT_EQ(table, expected);
}

}  // namespace
}  // namespace qorvel::script
