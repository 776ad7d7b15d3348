#include "ui/field_input.h"

#include <imgui.h>

#include <span>

#include "paint/text.h"

namespace ui::detail {

namespace {

// The keys the toolkit's text input acts on. Tab is none of them, and the
// toolkit never sees a Tab at all, so no field is a tab stop (the toolkit's
// own no-tab-stop flag would also refuse the focus requests). Copy, cut and paste come only as
// their events (the window adds one to Ctrl+C, Ctrl+X and Ctrl+V), so that a
// clipboard key never acts twice.
bool editing_key(Key k) {
  switch (k) {
    case Key::ArrowLeft: case Key::ArrowRight: case Key::ArrowUp: case Key::ArrowDown:
    case Key::PageUp: case Key::PageDown: case Key::Home: case Key::End:
    case Key::Insert: case Key::Delete: case Key::Backspace: case Key::Enter:
    case Key::A: case Key::Y: case Key::Z:
      return true;
    default:
      return false;
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

FieldInput::FieldInput(Context& ctx, bool multiline) : ctx_(ctx), io_(ImGui::GetIO()) {
  saved_ = {io_.KeyCtrl, io_.KeyShift, io_.KeyAlt};
  bool typed = false;
  for (const Event& e : ctx.input().events()) {
    switch (e.kind) {
      case Event::Kind::Key:
        if (e.pressed && editing_key(e.key)) press(e.key, e.mods);
        break;
      case Event::Kind::Text:
        if (!e.mods.any_command() || e.mods.alt) {
          io_.AddInputCharactersUTF8(e.text.c_str());
          typed = true;
        }
        break;
      case Event::Kind::Copy: press(Key::C, Modifiers::cmd()); break;
      case Event::Kind::Cut: press(Key::X, Modifiers::cmd()); break;
      case Event::Kind::Paste: paste(e.text); break;
      default: break;
    }
  }
  // The toolkit's input acts on one shortcut a pass, and text typed in the
  // same pass would be lost to one held with Ctrl: what was handed over
  // goes in one event a frame, after the typing.
  std::span<const Event> handed_over = ctx.handed_over();
  std::size_t used = 0;
  if (!typed && !handed_over.empty() && pressed_.empty()) {
    handed(handed_over.front());
    used = 1;
  }
  for (std::size_t i = used; i < handed_over.size(); ++i) ctx.hand_over(handed_over[i]);
  ctx.take_handed_over();
  (void)multiline;
}

FieldInput::~FieldInput() {
  for (Key k : pressed_) {
    const int i = static_cast<int>(k);
    io_.KeysDown[i] = false;
    io_.KeysDownDuration[i] = -1;
    io_.KeysDownDurationPrev[i] = -1;
  }
  io_.KeyCtrl = saved_.ctrl;
  io_.KeyShift = saved_.shift;
  io_.KeyAlt = saved_.alt;
  io_.KeyMods = (io_.KeyCtrl ? ImGuiKeyModFlags_Ctrl : 0) | (io_.KeyShift ? ImGuiKeyModFlags_Shift : 0) |
                (io_.KeyAlt ? ImGuiKeyModFlags_Alt : 0);
  io_.InputQueueCharacters.resize(0);
  ctx_.set_paste_text(std::nullopt);
  ctx_.input().remove_if([](const Event& e) {
    switch (e.kind) {
      case Event::Kind::Key: return e.pressed && editing_key(e.key) && e.key != Key::Enter;
      case Event::Kind::Text: return !e.mods.any_command() || e.mods.alt;
      case Event::Kind::Copy: case Event::Kind::Cut: case Event::Kind::Paste: return true;
      default: return false;
    }
  });
}

void FieldInput::press(Key k, Modifiers m) {
  const int i = static_cast<int>(k);
  io_.KeysDown[i] = true;
  io_.KeysDownDuration[i] = 0;
  io_.KeysDownDurationPrev[i] = -1;
  io_.KeyCtrl = m.any_command();
  io_.KeyShift = m.shift;
  io_.KeyAlt = m.alt;
  io_.KeyMods = (io_.KeyCtrl ? ImGuiKeyModFlags_Ctrl : 0) | (io_.KeyShift ? ImGuiKeyModFlags_Shift : 0) |
                (io_.KeyAlt ? ImGuiKeyModFlags_Alt : 0);
  pressed_.push_back(k);
}

// The toolkit holds the Basic Multilingual Plane only: characters beyond
// it are left out of a paste.
void FieldInput::paste(const std::string& text) {
  std::string held;
  for (char32_t c : paint::decode_utf8(text)) {
    if (c <= 0xFFFF) append_utf8(held, c);
  }
  ctx_.set_paste_text(std::move(held));
  press(Key::V, Modifiers::cmd());
}

// The menu's commands: Command+Shift+Z (redo) is the toolkit's Ctrl+Y.
void FieldInput::handed(const Event& e) {
  switch (e.kind) {
    case Event::Kind::Key:
      if (!e.pressed) break;
      if (e.key == Key::Z && e.mods.any_command() && e.mods.shift) {
        press(Key::Y, Modifiers::cmd());
      } else if (editing_key(e.key)) {
        press(e.key, e.mods);
      }
      break;
    case Event::Kind::Copy: press(Key::C, Modifiers::cmd()); break;
    case Event::Kind::Cut: press(Key::X, Modifiers::cmd()); break;
    case Event::Kind::Paste: paste(e.text); break;
    default: break;
  }
}

}  // namespace ui::detail
