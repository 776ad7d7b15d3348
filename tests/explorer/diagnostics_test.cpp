// The tree's rows in the diagnostics report, from the published hit regions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "explorer/diagnostics.h"
#include "json/write.h"
#include "storage/file_io.h"
#include "ui/ui.h"

namespace {

using explorer::ExplorerHitRegion;

// Runs one frame and returns the report's rows as compact JSON. The regions are put into the
// context's memory before they are read in the same frame; with `nullopt` the memory is left as
// earlier frames set it.
std::string rows_text(ui::Headless& h, std::optional<std::vector<ExplorerHitRegion>> publish) {
  json::Value rows;
  h.frame([&](ui::Context& ctx) {
    if (publish) ctx.memory().put(explorer::kHitRegionsKey, *publish);
    rows = explorer::diagnostic_rows(ctx);
  });
  return json::to_compact(rows);
}

TEST(DiagnosticRows, OneSortedObjectPerPublishedRow) {
  ui::Headless h;
  EXPECT_EQ(rows_text(h, std::nullopt), "[]");  // before the tree was first drawn
  // Rectangles are given by their corners, the report by position and size: 10.5 to 210.5 gives
  // width 200, 23 to 46 gives height 23. The next value marks a folder. Of the import codes, 0 is
  // written as "queued" and 5 as null.
  const std::vector<ExplorerHitRegion> regions{
      {"/lib/Band", {10.5f, 23, 210.5f, 46}, 1, 5},
      {"/lib/a.json", {10.5f, 46, 210.5f, 69}, 0, 5},
      {"/lib/scan.json", {10.5f, 69, 210.5f, 92}, 0, 0},
  };
  const std::string expected =
      R"([{"directory":true,"height":23.0,"import_state":null,"path":"/lib/Band","width":200.0,"x":10.5,"y":23.0},)"
      R"({"directory":false,"height":23.0,"import_state":null,"path":"/lib/a.json","width":200.0,"x":10.5,"y":46.0},)"
      R"({"directory":false,"height":23.0,"import_state":"queued","path":"/lib/scan.json","width":200.0,"x":10.5,"y":69.0}])";
  EXPECT_EQ(rows_text(h, regions), expected);
  // A later frame that drew no tree (no library, a hidden panel) keeps the list.
  EXPECT_EQ(rows_text(h, std::nullopt), expected);
}

TEST(DiagnosticRows, PathsThatAreNotUtf8AndNumbersThatAreNotFiniteStayWritable) {
  ui::Headless h;
  const float inf = std::numeric_limits<float>::infinity();
  // The byte `\xe9` on its own is not valid UTF-8, so the report replaces it with U+FFFD, the
  // bytes EF BF BD.
  const std::string text = rows_text(h, std::vector<ExplorerHitRegion>{
                                            {"/lib/Caf\xe9.json", {0, 0, 10, 10}, 0, 2},
                                            {"/lib/b.json", {0, std::nanf(""), inf, 10}, 0, 5},
                                        });
  EXPECT_TRUE(storage::is_utf8(text));
  EXPECT_NE(text.find("\"path\":\"/lib/Caf\xEF\xBF\xBD.json\""), std::string::npos) << text;
  // JSON has no NaN or infinity. The NaN top edge spoils both y and height, the infinite right
  // edge only the width, and these become null while x stays 0.0.
  EXPECT_NE(text.find(R"("height":null,"import_state":null,"path":"/lib/b.json","width":null,"x":0.0,"y":null)"),
            std::string::npos)
      << text;
}

}  // namespace
