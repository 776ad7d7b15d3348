// The running instance's URL listener and the hand-off of a later launch.
// One listener serves the whole test program, in a private runtime folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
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
