/*
 * Maps a score source to a recognition engine and back, and checks the wording of system errors; a
 * recognised engine name wins over the handwritten flag, which decides otherwise.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "import/io_error.h"
#include "import/recognition_engine.h"

namespace {

using import::RecognitionEngine;

// The name match is case sensitive: "Geometric" is not recognised, so that case falls to the flag
// and gives Handwritten.
TEST(RecognitionEngine, FollowsTheSource) {
  struct Case {
    std::optional<std::string> engine;
    bool handwritten;
    RecognitionEngine expected;
  } cases[] = {
      {std::nullopt, false, RecognitionEngine::Printed},
      {std::nullopt, true, RecognitionEngine::Handwritten},
      {"geometric", true, RecognitionEngine::Geometric},
      {"geometric", false, RecognitionEngine::Geometric},
      {"Geometric", true, RecognitionEngine::Handwritten},
  };
  for (const auto& c : cases) {
    notation::ScoreSource s;
    s.recognition_engine = c.engine;
    s.handwritten = c.handwritten;
    EXPECT_EQ(RecognitionEngine::for_source(s), c.expected);
  }
  // Storing into a fresh source and reading it back must give the same engine, so store_in has to
  // set what for_source looks at.
  for (RecognitionEngine e : {RecognitionEngine::Printed, RecognitionEngine::Handwritten, RecognitionEngine::Geometric}) {
    notation::ScoreSource s;
    e.store_in(s);
    EXPECT_EQ(RecognitionEngine::for_source(s), e);
  }
}

TEST(IoErrorText, OperatingSystemWording) {
  EXPECT_EQ(import::io_error_text(std::error_code(ENOENT, std::generic_category())), "No such file or directory");
}

}  // namespace
