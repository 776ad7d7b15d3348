// The git command line as an oracle for object ids.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/scratch_dir.h"

namespace test_support {

// What `git hash-object --stdin` prints for `content`, without the line
// break; empty when git cannot be run.
inline std::string git_hash_object(std::string_view content) {
  ScratchDir dir;
  const auto input = dir / "content";
  write_file(input, content);
  const std::string command = "git hash-object --stdin < '" + input.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[128];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace test_support
