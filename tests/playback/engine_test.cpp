#include "playback/engine.h"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// How many threads of this process carry the name.
int threads_named(const std::string& name) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  closedir(tasks);
  return count;
}

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(AudioThread, RunsDetachedUntilEveryKeepAliveSenderIsGone) {
  auto [commands_tx, commands_rx] = playback::ring<playback::AudioCommand, playback::kCommandSlots>();
  auto [status_tx, status_rx] = channel::bounded<std::string>(1);
  auto [alive_tx, alive_rx] = channel::channel<playback::KeepAlive>();
  auto options = std::make_shared<playback::PlaybackOptions>();
  const int before = threads_named("varnok-audio");
  ASSERT_TRUE(playback::spawn_audio_thread(
      {std::move(commands_rx), std::move(status_tx), std::move(alive_rx), options}));
  ASSERT_TRUE(eventually([&] { return threads_named("varnok-audio") == before + 1; }));
  EXPECT_EQ(commands_tx.try_send({playback::AudioCommand::Preview{}}), playback::SendResult::Sent)
      << "the thread holds the command ring for the render callback";
  EXPECT_FALSE(status_rx.disconnected());

  alive_tx.close();
  EXPECT_TRUE(eventually([&] { return status_rx.disconnected(); })) << "its status sender goes with it";
  EXPECT_EQ(status_rx.try_recv(), std::nullopt) << "nothing to report";
  EXPECT_TRUE(eventually([&] { return threads_named("varnok-audio") == before; }));
  EXPECT_TRUE(eventually([&] { return options.use_count() == 1; }));
  EXPECT_EQ(commands_tx.try_send({playback::AudioCommand::Preview{}}), playback::SendResult::Closed);
}

}  // namespace
