// A headless pass with a full-screen window, the tests' way of finding the
// widgets a control drew (by their accessibility records) and clicking them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "../ui/host.h"
#include "ui/headless.h"

namespace score_controls_test {

inline std::optional<ui::AccessNode> node(ui::Headless& h, std::string_view label,
                                          std::optional<ui::Role> role = std::nullopt) {
  for (const ui::AccessNode& n : h.context().accessibility()) {
    if (n.label == label && (!role || n.role == *role)) return n;
  }
  return std::nullopt;
}

inline std::size_t count(ui::Headless& h, std::string_view label) {
  std::size_t n = 0;
  for (const ui::AccessNode& a : h.context().accessibility()) n += a.label == label;
  return n;
}

}  // namespace score_controls_test
