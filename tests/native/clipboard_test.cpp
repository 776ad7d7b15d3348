// Runs under with-xvfb.sh: an X server of its own, read back with xclip.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "native/shim/shim.h"

// POSIX leaves this variable for the program to declare; it passes DISPLAY and the rest of the
// environment on to xclip.
extern char** environ;

namespace {

// What another program pastes. SDL serves the selection from its event
// handling, so events are pumped, as the window loop does, until xclip ends.
std::optional<std::string> paste_with_xclip() {
  int out[2];
  // Close-on-exec keeps both pipe ends out of xclip. The duplicate made on descriptor 1 does not
  // inherit the flag, so standard output stays connected.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-o"),
                  const_cast<char*>("-selection"), const_cast<char*>("clipboard"), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "xclip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, the pipe reaches end of file once xclip is gone.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  // A blocking read would stop the event pumping that xclip is waiting for, and neither side would
  // get further.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string text;
  int status = 0;
  bool ended = false;
  // At 5 ms a round, xclip has at least 4000 * 5 ms = 20 seconds to finish.
  for (int round = 0; round < 4000 && !ended; ++round) {
    SDL_PumpEvents();
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
    // With WNOHANG the result is 0 while xclip runs and its pid once it has ended, which also
    // reaps it.
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) SDL_Delay(5);
  }
  if (!ended) {
    // Killed and then waited for, so no zombie remains. `ended` stays false, which makes the
    // result nullopt below.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  // Collects what xclip wrote between the last read and its exit.
  ssize_t got;
  char buffer[256];
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(out[0]);
  // A failed paste gives nullopt, which stays distinct from a clipboard holding empty text.
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

TEST(Clipboard, ACopiedLinkIsPastedByOtherPrograms) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the X server of with-xvfb.sh";
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("Varnok", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        320, 200, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  const std::string link = "https://varnok.example/varnok/4f1c2e3d4b5a69788796a5b4c3d2e1f0";
  varnok_copy_url(link.c_str());
  EXPECT_EQ(paste_with_xclip(), link);

  // A later copy replaces it; text beyond ASCII survives.
  const std::string title = "Canción de otoño — varnok://score/4f1c2e3d4b5a69788796a5b4c3d2e1f0";
  varnok_copy_url(title.c_str());
  EXPECT_EQ(paste_with_xclip(), title);

  varnok_copy_url(nullptr);  // ignored
  EXPECT_EQ(paste_with_xclip(), title);

  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
