// Waiting for the worker's answer at exit: the wait ends with the answer's
// events, or empty once the worker has gone.
#include <gtest/gtest.h>

#include <thread>

#include "controller_fixture.h"

namespace explorer_test {
namespace {

TEST(ExplorerPollWaiting, ReturnsTheEventsOfTheAnswerThatEndedTheWait) {
  Wired w(std::nullopt);
  std::thread worker([answer = std::move(w.answer)]() mutable {
    answer.send(explorer::result::FolderCreated{"/lib/a", std::nullopt});
    answer.send(explorer::result::Deleted{"/lib/b", std::nullopt});
  });
  std::vector<std::string> seen;
  while (seen.size() < 2) {
    std::vector<std::string> events = describe(w.explorer.poll_waiting());
    ASSERT_FALSE(events.empty()) << "the worker had more to say";
    seen.insert(seen.end(), events.begin(), events.end());
  }
  worker.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"FolderCreated /lib/a", "Deleted /lib/b"}));
  EXPECT_TRUE(w.explorer.poll_waiting().empty()) << "the worker is gone: no wait";
}

}  // namespace
}  // namespace explorer_test
