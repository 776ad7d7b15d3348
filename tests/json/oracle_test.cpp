// The pretty layout of random value trees matches Python's json module
// (indent=2, ensure_ascii=False), an independent implementation of the same
// layout. Floats are kept to the range where both write plain decimals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "json/read.h"
#include "json/write.h"

namespace {

json::Value random_value(std::mt19937& rng, int depth) {
  // Past depth 4 the draw is limited to the six scalar cases, which ends the recursion: containers
  // sit at depths 0 to 4 and their deepest items at 5.
  const int kind = static_cast<int>(rng() % (depth > 4 ? 6 : 8));
  switch (kind) {
    case 0: return json::Value();
    case 1: return json::Value(rng() % 2 == 0);
    case 2: return json::Value(static_cast<std::int64_t>(rng() % 2000000) - 1000000);
    // Sixty-fourths are exact in binary and need at most six decimals; the values run from 0.5 to
    // 1562.984375.
    case 3: return json::Value(static_cast<double>(rng() % 100000) / 64.0 + 0.5);
    case 4:
    case 5: {
      // Quotes, backslashes and control characters below 0x20 must be escaped, while the non-ASCII
      // pieces and 0x7F must come through raw.
      static const char* pieces[] = {"a", "é", "\"", "\\", "\n", "\t", "\x01", "/", "♭", "𝄞", " ", "\x7f", "Z"};
      std::string s;
      const int n = static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
      return json::Value(s);
    }
    case 6: {
      json::Array a;
      const int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) a.push_back(random_value(rng, depth + 1));
      return json::Value(std::move(a));
    }
    default: {
      json::Object o;
      const int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) {
        // Six letters with two endings make 12 possible keys, so a key may be drawn twice for one
        // object.
        o.insert(std::string(1, static_cast<char>('a' + rng() % 6)) + (rng() % 2 ? "b" : "é"),
                 random_value(rng, depth + 1));
      }
      return json::Value(std::move(o));
    }
  }
}

TEST(JsonOracle, PrettyLayoutMatchesPython) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::mt19937 rng(7);
  const auto dir = std::filesystem::temp_directory_path() / ("varnok-json-oracle-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string compact_lines, ours;
  for (int i = 0; i < 300; ++i) {
    json::Array root;
    root.push_back(random_value(rng, 0));
    const json::Value tree(std::move(root));
    // Line breaks inside strings are escaped, so a tree takes one line. Python keeps the key order
    // it reads, so the compact and pretty writers must agree on that order.
    compact_lines += json::to_compact(tree) + "\n";
    // A raw 0x1E cannot occur inside valid JSON text, so it marks clearly where one tree ends.
    ours += json::to_pretty(tree) + "\n\x1e\n";
  }
  // The temporary stream closes at the end of the statement, so the file is complete before Python
  // opens it.
  std::ofstream(dir / "in.jsonl", std::ios::binary) << compact_lines;
  const std::string script =
      "import json,sys\n"
      "out=open(sys.argv[2],'w',encoding='utf-8',newline='')\n"
      "for line in open(sys.argv[1],encoding='utf-8'):\n"
      "    out.write(json.dumps(json.loads(line),indent=2,ensure_ascii=False)+'\\n\\x1e\\n')\n";
  std::ofstream(dir / "dump.py") << script;
  const std::string cmd = "/usr/bin/python3 " + (dir / "dump.py").string() + " " + (dir / "in.jsonl").string() +
                          " " + (dir / "out.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "out.txt", std::ios::binary);
  std::stringstream theirs;
  theirs << in.rdbuf();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(ours, theirs.str());
}

}  // namespace
