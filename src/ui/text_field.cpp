#include "ui/text_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui {

namespace {

// Kept per field in the context's memory.
struct FieldRecord {
  bool active = false;
  int cursor = 0, select_start = 0, select_end = 0;
};

struct CallbackState {
  std::string* text;
  std::optional<std::size_t> limit;
  FieldRecord* record;
  bool restore_cursor;
};

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops the characters just before the cursor that go beyond the limit: the
// ones the last edit inserted.
void enforce_limit(ImGuiInputTextCallbackData* data, std::size_t limit) {
  std::size_t length = utf8_length(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)));
  if (length <= limit) return;
  std::size_t excess = length - limit;
  int end = data->CursorPos;
  int start = end;
  while (excess > 0 && start > 0) {
    --start;
    while (start > 0 && continuation(data->Buf[start])) --start;
    --excess;
  }
  if (start < end) data->DeleteChars(start, end - start);
  // A paste in front of existing text can leave too much after the cursor.
  while (utf8_length(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen))) > limit) {
    int last = data->BufTextLen - 1;
    while (last > 0 && continuation(data->Buf[last])) --last;
    data->DeleteChars(last, data->BufTextLen - last);
  }
}

int callback(ImGuiInputTextCallbackData* data) {
  auto* state = static_cast<CallbackState*>(data->UserData);
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackResize:
      state->text->resize(static_cast<std::size_t>(data->BufTextLen));
      data->Buf = state->text->data();
      break;
    case ImGuiInputTextFlags_CallbackEdit:
      if (state->limit) enforce_limit(data, *state->limit);
      break;
    case ImGuiInputTextFlags_CallbackAlways: {
      FieldRecord& rec = *state->record;
      if (state->restore_cursor) {
        data->CursorPos = std::clamp(rec.cursor, 0, data->BufTextLen);
        data->SelectionStart = std::clamp(rec.select_start, 0, data->BufTextLen);
        data->SelectionEnd = std::clamp(rec.select_end, 0, data->BufTextLen);
        state->restore_cursor = false;
      }
      rec.cursor = data->CursorPos;
      rec.select_start = data->SelectionStart;
      rec.select_end = data->SelectionEnd;
      break;
    }
    default:
      break;
  }
  return 0;
}

bool pressed_in_frame(const Context& ctx, Key key) {
  for (const Event& e : ctx.input().all_events()) {
    if (e.kind == Event::Kind::Key && e.pressed && e.key == key) return true;
  }
  return false;
}

}  // namespace

std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

WidgetId text_field_id(std::string_view name) {
  std::string label = "##" + std::string(name);
  return ImGui::GetID(label.c_str());
}

TextFieldResponse text_field(Context& ctx, std::string_view name, std::string& text, const TextFieldOptions& options) {
  std::string label = "##" + std::string(name);
  TextFieldResponse r;
  r.id = ImGui::GetID(label.c_str());
  FieldRecord& rec = ctx.memory().get_or_insert(Id::widget(r.id).with("text_field"), FieldRecord{});

  if (options.request_focus || ctx.take_focus_request(r.id)) {
    ImGui::SetKeyboardFocusHere();
    ctx.request_repaint("text field takes the focus");
  }
  // The toolkit would undo the edits on Escape; here Escape only ends editing.
  if (ImGui::GetActiveID() == r.id && pressed_in_frame(ctx, Key::Escape)) ImGui::ClearActiveID();

  if (options.char_limit && utf8_length(text) > *options.char_limit) {
    std::size_t keep = 0, chars = 0;
    while (keep < text.size() && chars < *options.char_limit) {
      ++keep;
      while (keep < text.size() && continuation(text[keep])) ++keep;
      ++chars;
    }
    text.resize(keep);
  }

  bool clicked_in = ctx.input().button(PointerButton::Primary).pressed;
  CallbackState state{&text, options.char_limit, &rec, !rec.active && !clicked_in};
  ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways;
  float width = options.width > 0 ? options.width : ImGui::GetContentRegionAvail().x;
  if (options.multiline) {
    r.changed = ImGui::InputTextMultiline(label.c_str(), text.data(), text.capacity() + 1, ImVec2(width, options.height),
                                          flags, callback, &state);
  } else {
    ImGui::SetNextItemWidth(width);
    std::string hint(options.hint);
    r.changed = ImGui::InputTextWithHint(label.c_str(), hint.c_str(), text.data(), text.capacity() + 1, flags, callback,
                                         &state);
  }
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  r.rect = {{min.x, min.y}, {max.x, max.y}};

  r.has_focus = ImGui::IsItemActive();
  r.gained_focus = r.has_focus && !rec.active;
  r.lost_focus = !r.has_focus && rec.active;
  r.submitted = r.lost_focus && !options.multiline && pressed_in_frame(ctx, Key::Enter);
  rec.active = r.has_focus;
  return r;
}

}  // namespace ui
