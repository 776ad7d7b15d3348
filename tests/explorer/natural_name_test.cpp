#include "explorer/natural_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using explorer::ExplorerEntry;
using explorer::lower_name;
using explorer::NaturalName;

// Each row: a < b, so b > a and each equals itself.
TEST(NaturalName, OrdersNamesByTheirNumbers) {
  const std::string nines(20, '9');
  const std::string big = "1" + std::string(20, '0');
  const std::vector<std::pair<std::string, std::string>> less = {
      {"Song 2", "Song 10"},
      {"Song 10", "Song 10b"},
      {"Track 7", "Track 007"},
      {"a1", "a01"},
      {"a01", "a001"},
      {"a001", "a2"},
      {"0", "00"},
      {"00", "1"},
      {"0", "1"},
      {"x" + nines, "x" + big},           // beyond 64 bits, by value
      {"x1" + nines, "x2" + std::string(20, '0')},
      {"v" + std::string(19, '0') + "5", "v6"},
      {"abc", "abcd"},
      {"ab", "b"},
      {"Song 2", "Song-2"},  // space 0x20 before hyphen 0x2D
      {"1", "a"},            // a digit facing a letter compares as a byte
      {" ", "1"},
      {"-", "1"},
      {"", "a"},
      {"a", "a0"},
      {"B", "a"},  // no case folding here
      {"a2b", "a2c"},
      {"a2b", "a02a"},  // the value ties, then fewer digits decides before the rest
  };
  for (const auto& [a, b] : less) {
    EXPECT_EQ(NaturalName::cmp(a, b), std::strong_ordering::less) << a << " < " << b;
    EXPECT_EQ(NaturalName::cmp(b, a), std::strong_ordering::greater) << b << " > " << a;
    EXPECT_EQ(NaturalName::cmp(a, a), std::strong_ordering::equal) << a;
    EXPECT_LT(NaturalName{a}, NaturalName{b});
  }
}

TEST(NaturalName, LowerCasesFully) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Song.JSON", "song.json"},
      {"\xC4\xB0", "i\xCC\x87"},                                           // İ → i + combining dot
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ → οδος, final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                            // ΣΑ → σα
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                          // Été
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                                  // ill-formed byte
  };
  for (const auto& [name, lowered] : cases) EXPECT_EQ(lower_name(name), lowered) << name;
  EXPECT_EQ(explorer::name_text("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(explorer::name_text("x\xC3(\xF0\x9F"), "x\xEF\xBF\xBD(\xEF\xBF\xBD");
}

std::vector<std::string> names(const std::vector<ExplorerEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name + (e.is_dir ? "/" : ""));
  return out;
}

TEST(NaturalName, SortsListingsFoldersFirstThenFoldedNamesThenBytes) {
  std::vector<ExplorerEntry> entries;
  auto add = [&](std::string name, bool dir) { entries.push_back({"/lib/" + name, name, dir, std::nullopt}); };
  add("alpha.json", false);
  add("b.json", false);
  add("Song 10.json", false);
  add("Zeta", true);
  add("B.json", false);
  add("song 2.json", false);
  add("ib.json", false);
  add("\xC4\xB0" "a.json", false);  // İa folds to i + U+0307 + a, after ib
  add("beta", true);
  add("Alpha.json", false);
  explorer::sort_listing(entries);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"beta/", "Zeta/", "Alpha.json", "alpha.json", "B.json",
                                                      "b.json", "ib.json", "\xC4\xB0" "a.json", "song 2.json",
                                                      "Song 10.json"}));
}

TEST(NaturalName, KeepsTheSystemOrderOfEqualNames) {
  // Byte-equal names cannot occur in one folder, but the sort is stable for
  // them all the same.
  std::vector<ExplorerEntry> entries = {{"/a/1", "x.json", false, std::nullopt},
                                        {"/b/2", "x.json", false, std::nullopt},
                                        {"/c/3", "x.json", false, std::nullopt}};
  explorer::sort_listing(entries);
  EXPECT_EQ(entries[0].path, "/a/1");
  EXPECT_EQ(entries[1].path, "/b/2");
  EXPECT_EQ(entries[2].path, "/c/3");
}

}  // namespace
