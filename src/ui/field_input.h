// Internal: how the frame's keys and text reach the toolkit's own text input
// (a text field, or a number typed into a drag value) for the span of one
// call. Keys reach the toolkit nowhere else.
#pragma once

#include <string>
#include <vector>

#include "ui/context.h"

struct ImGuiIO;

namespace ui::detail {

// Hands the frame's unconsumed keys, text and clipboard events, and the
// events handed over to the field, to the toolkit's text input while it
// lives, then takes them out of the frame's input.
class FieldInput {
 public:
  FieldInput(Context& ctx, bool multiline);
  ~FieldInput();
  FieldInput(const FieldInput&) = delete;
  FieldInput& operator=(const FieldInput&) = delete;

 private:
  void press(Key k, Modifiers m);
  void paste(const std::string& text);
  void handed(const Event& e);

  struct Mods {
    bool ctrl, shift, alt;
  };
  Context& ctx_;
  ImGuiIO& io_;
  Mods saved_{};
  std::vector<Key> pressed_;
};

}  // namespace ui::detail
