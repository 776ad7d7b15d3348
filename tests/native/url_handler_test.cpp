// The running instance's URL listener and the hand-off of a later launch.
// One listener serves the whole test program, in a private runtime folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/shim/shim.h"
#include "native/shim/url_handler.h"
#include "share/pending_scores.h"
#include "support/scratch_dir.h"

namespace {

const std::string kId = "4f1c2e3d4b5a69788796a5b4c3d2e1f0";
const std::string kUrl = "varnok://score/" + kId;

test_support::ScratchDir* runtime = nullptr;

class InstanceEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    runtime = new test_support::ScratchDir;
    chmod(runtime->path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime->path().c_str(), 1);
    varnok_install_url_handler();
  }
};
const auto* const environment = testing::AddGlobalTestEnvironment(new InstanceEnvironment);

std::filesystem::path socket_path() { return runtime->path() / native::kUrlSocketName; }

std::vector<std::string> drain() {
  std::vector<std::string> ids;
  while (auto id = share::take_pending_score_id()) ids.push_back(*id);
  return ids;
}

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// One connection: sends the bytes, closes its side, returns the answer byte.
std::optional<char> exchange(const std::string& message) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = address_of(socket_path());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return std::nullopt;
  }
  // A refused long message may be cut off mid-send: the answer still comes.
  send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  char reply = 0;
  const ssize_t got = read(fd, &reply, 1);
  close(fd);
  if (got != 1) return std::nullopt;
  return reply;
}

int run_helper(const std::vector<std::string>& arguments) {
  std::string command = VARNOK_HAND_OFF_HELPER;
  for (const auto& argument : arguments) command += " '" + argument + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UrlHandler : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", runtime->path().c_str(), 1);
    drain();
  }
};

TEST_F(UrlHandler, ListensOnAPrivateSocket) {
  struct stat info {};
  ASSERT_EQ(lstat(socket_path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(test_support::mode_of(socket_path()), 0600u);
  // Installing again changes nothing.
  varnok_install_url_handler();
  EXPECT_EQ(exchange(kUrl), '1');
  EXPECT_EQ(drain(), std::vector<std::string>{kId});
}

TEST_F(UrlHandler, ALaterLaunchHandsItsUrlOverAndExits) {
  const std::string other = "varnok://score/00000000000000000000000000000abc";
  EXPECT_EQ(run_helper({"--data-dir", other, kUrl}), 0);
  // The option's value is a folder, whatever it looks like.
  EXPECT_EQ(drain(), std::vector<std::string>{kId});
  EXPECT_EQ(run_helper({kUrl, other}), 0);
  EXPECT_EQ(drain(), (std::vector<std::string>{kId, other.substr(15)}));
  // Without a URL the launch goes on as usual.
  EXPECT_EQ(run_helper({"--data-dir", "/tmp/x"}), 3);
  EXPECT_TRUE(drain().empty());
}

TEST_F(UrlHandler, RefusedMessages) {
  struct Case {
    std::string message;
    std::optional<char> answer;  // '1' taken (then validated), '0' refused
  };
  const std::string long_url = kUrl + std::string(native::kMaxUrlMessage - kUrl.size(), '0');
  const std::vector<Case> cases = {
      {"varnok://score/4F1C2E3D4B5A69788796A5B4C3D2E1F0", '1'},
      {kUrl + "/", '1'},
      {"", '1'},
      {long_url, '1'},                            // at the bound: read, then not a valid URL
      {long_url + "0", '0'},                      // one byte over
      {kUrl + std::string(100000, '0'), '0'},
      {kUrl + std::string("\0", 1), '0'},         // NUL inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange(c.message), c.answer) << c.message.size();
    EXPECT_TRUE(drain().empty()) << c.message.size();
  }
}

TEST_F(UrlHandler, TheThirtyThirdIdIsDropped) {
  for (int n = 0; n < 33; ++n) {
    std::string url = kUrl;
    url[url.size() - 1] = "0123456789abcdef"[n % 16];
    url[url.size() - 2] = "0123456789abcdef"[n / 16];
    ASSERT_TRUE(native::send_url_to_running_instance(url));
  }
  const auto ids = drain();
  ASSERT_EQ(ids.size(), 32u);
  EXPECT_EQ(ids.back().substr(30), "1f");  // the 32nd; the 33rd ("20") is gone
}

// A client that connects and then sends nothing, or one byte now and then.
class Client {
 public:
  Client() : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    const sockaddr_un address = address_of(socket_path());
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return connected_; }
  bool send_byte() { return send(fd_, "v", 1, MSG_NOSIGNAL) == 1; }
  // Waits up to `limit` for the listener to hang up; true when it did
  // without an answer.
  bool hung_up_within(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    char reply;
    return read(fd_, &reply, 1) == 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(UrlHandler, SlowAndIdleClientsHoldUpNoHandOff) {
  std::vector<std::unique_ptr<Client>> idle;
  for (int n = 0; n < 20; ++n) {
    idle.push_back(std::make_unique<Client>());
    ASSERT_TRUE(idle.back()->connected()) << n;
  }
  // A byte every 1.5 s: each read would have waited for the next one.
  Client slow;
  ASSERT_TRUE(slow.connected());
  std::mutex mutex;
  std::condition_variable stop;
  bool stopping = false;
  std::thread dripping([&] {
    std::unique_lock lock(mutex);
    do {
      slow.send_byte();
    } while (!stop.wait_for(lock, std::chrono::milliseconds(1500), [&] { return stopping; }));
  });
  const auto connected = std::chrono::steady_clock::now();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_helper({kUrl}), 0);
  const double took = seconds_since(start);
  // Served one at a time, the hand-off would wait out the slow client's 2 s deadline.
  EXPECT_LT(took, 1.9) << "the hand-off waited behind the other clients";
  EXPECT_EQ(drain(), std::vector<std::string>{kId});

  // The slow client had one deadline for its whole message, and it passed.
  EXPECT_TRUE(slow.hung_up_within(std::chrono::milliseconds(6000)));
  const double dropped = seconds_since(connected);
  EXPECT_GE(dropped, native::kUrlMessageTime.count() / 1000.0 - 0.1);
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stop.notify_all();
  dripping.join();
  EXPECT_TRUE(idle.front()->hung_up_within(std::chrono::milliseconds(1000)));
  EXPECT_TRUE(drain().empty());
}

TEST_F(UrlHandler, TooManyOpenClientsMakeRoomForANewOne) {
  std::vector<std::unique_ptr<Client>> idle;
  for (std::size_t n = 0; n < native::kMaxUrlClients + 4; ++n) idle.push_back(std::make_unique<Client>());
  EXPECT_EQ(exchange(kUrl), '1');
  EXPECT_EQ(drain(), std::vector<std::string>{kId});
  // The oldest were hung up on to make room.
  EXPECT_TRUE(idle.front()->hung_up_within(std::chrono::milliseconds(1000)));
}

TEST_F(UrlHandler, AListenerThatTakesNoOneDoesNotHoldUpALaunch) {
  test_support::ScratchDir stalled;
  chmod(stalled.path().c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", stalled.path().c_str(), 1);
  // Listening, never accepting, with its queue of waiting clients full.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = address_of(stalled.path() / native::kUrlSocketName);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;
  for (int n = 0; n < 4; ++n) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    queued.push_back(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(native::send_url_to_running_instance(kUrl));
  const double took = seconds_since(start);
  EXPECT_LT(took, native::kUrlHandOffTime.count() / 1000.0 + 2.0);
  for (int fd : queued) close(fd);
  close(listener);
}

TEST_F(UrlHandler, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const sockaddr_un address = address_of(socket_path());
  // The child acts as "nobody"; it answers 10 when it cannot connect, 11 when
  // the connection was closed without an answer, 12 when it got one.
  auto attempt = [&] {
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(10);
      // The listener may hang up first: no SIGPIPE for that.
      (void)!send(fd, kUrl.data(), kUrl.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      char reply;
      _exit(read(fd, &reply, 1) == 1 ? 12 : 11);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The folder and the socket keep others out...
  EXPECT_EQ(attempt(), 10);
  // ...and were they opened up, the listener would still hang up on them.
  ASSERT_EQ(chmod(runtime->path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket_path().c_str(), 0666), 0);
  EXPECT_EQ(attempt(), 11);
  chmod(socket_path().c_str(), 0600);
  chmod(runtime->path().c_str(), 0700);
  EXPECT_TRUE(drain().empty());
  // The listener still serves this user afterwards.
  EXPECT_EQ(exchange(kUrl), '1');
  EXPECT_EQ(drain(), std::vector<std::string>{kId});
}

TEST_F(UrlHandler, WithNoRunningInstanceTheLaunchKeepsItsUrl) {
  test_support::ScratchDir empty;
  chmod(empty.path().c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);
  const char* argv[] = {"varnok", kUrl.c_str()};
  EXPECT_FALSE(native::hand_off_url_arguments(2, argv));
  EXPECT_EQ(drain(), std::vector<std::string>{kId});

  // A socket left behind by an instance that ended answers no one.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = address_of(empty.path() / native::kUrlSocketName);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
  EXPECT_FALSE(native::hand_off_url_arguments(2, argv));
  EXPECT_EQ(drain(), std::vector<std::string>{kId});
}

TEST(UrlSocketFolder, RuntimeFolderOrPrivateFallback) {
  test_support::ScratchDir scratch;
  const auto good = scratch / "run";
  const auto open = scratch / "open";
  const auto fallback = scratch / "fallback";
  std::filesystem::create_directory(good);
  std::filesystem::create_directory(open);
  chmod(good.c_str(), 0700);
  chmod(open.c_str(), 0755);

  EXPECT_EQ(native::choose_socket_folder(good.c_str(), fallback, false), good);
  // Without a usable runtime folder: the fallback, made private on demand.
  EXPECT_FALSE(native::choose_socket_folder(nullptr, fallback, false));
  EXPECT_EQ(native::choose_socket_folder(open.c_str(), fallback, true), fallback);
  EXPECT_EQ(test_support::mode_of(fallback), 0700u);
  EXPECT_EQ(native::choose_socket_folder("relative/run", fallback, false), fallback);
  EXPECT_EQ(native::choose_socket_folder(nullptr, fallback, true), fallback);

  // A fallback that others can enter, or a link, is not used.
  chmod(fallback.c_str(), 0755);
  EXPECT_FALSE(native::choose_socket_folder(nullptr, fallback, true));
  const auto link = scratch / "link";
  std::filesystem::create_directory_symlink(good, link);
  EXPECT_FALSE(native::choose_socket_folder(nullptr, link, true));
  if (geteuid() == 0) {
    chmod(fallback.c_str(), 0700);
    ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(native::choose_socket_folder(nullptr, fallback, true));  // someone else's
  }
}

}  // namespace
