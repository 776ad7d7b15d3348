// The file names of received shared charts.
#include <gtest/gtest.h>

#include "share/chart_name.h"

namespace share {
namespace {

TEST(SharedChartName, TitlesOfAnyScript) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"Blue Bossa", "Blue Bossa"},
      {"Катюша", "Катюша"},
      {"夜来香 2", "夜来香 2"},
      {"Ärger_im-Paradies", "Ärger_im-Paradies"},
      {"Autumn: Leaves/Take [2]", "Autumn LeavesTake 2"},
      {"A : B", "A  B"},  // two spaces that end up side by side stay
      {"  padded  ", "padded"},
      {"!?:;.,", ""},
      {"Tab\there", "Tabhere"},
      {std::string(60, 'x'), std::string(48, 'x')},
      {std::string(30, ':') + std::string(60, 'y'), std::string(48, 'y')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_shared_title(c.title), c.name) << c.title;
    EXPECT_EQ(shared_chart_file_name(c.title, id), c.name + " [" + id + "].json");
  }
  // Only punctuation: the name begins with the space before the id.
  EXPECT_EQ(shared_chart_file_name("...", id), " [" + id + "].json");
}

}  // namespace
}  // namespace share
