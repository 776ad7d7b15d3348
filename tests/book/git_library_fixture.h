// A bare repository with its branch "library", built with the git command
// line from a work folder: each commit takes the folder as it stands, at a
// given commit time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace book_test {

class GitLibrary {
 public:
  GitLibrary() {
    std::filesystem::create_directories(work);
    git("init -q --bare -b library '" + bare.string() + "'", false);
  }

  // Runs git on the repository and the work folder; false when it failed.
  bool git(const std::string& args, bool with_repo = true, std::int64_t time = 0) const {
    std::string command;
    if (time != 0) {
      const std::string date = "@" + std::to_string(time) + " +0200";
      command += "GIT_AUTHOR_DATE='" + date + "' GIT_COMMITTER_DATE='" + date + "' ";
    }
    command += "git -c user.name=Test -c user.email=test@example.invalid ";
    if (with_repo) command += "--git-dir='" + bare.string() + "' --work-tree='" + work.string() + "' ";
    command += args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  void write(const std::string& path, std::string_view content) const {
    std::filesystem::create_directories((work / path).parent_path());
    test_support::write_file(work / path, content);
  }
  void remove(const std::string& path) const { std::filesystem::remove(work / path); }

  // Commits the whole work folder at `time`.
  bool commit(std::int64_t time) const {
    return git("add -A", true) && git("commit -q --allow-empty -m pass", true, time);
  }

  test_support::ScratchDir dir;
  std::filesystem::path bare = dir / "library.git";
  std::filesystem::path work = dir / "work";
};

}  // namespace book_test
