/*
 * Draws a text field as a frame of its own with the toolkit's input placed inside the margins.
 * text_field settles focus and the character limit first, paints the frame, runs the input and
 * then compares its focus with the FieldRecord of the previous draw to report changes. During the
 * input, the toolkit calls back into callback, which resizes the caller's string, enforces the
 * limit and keeps the cursor in the record. The order matters: the record's `active` is read for
 * the cursor and the focus changes before it is overwritten near the end.
 */
#include "ui/text_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "ui/field_input.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace ui {

namespace {

// Kept per field in the context's memory; the hint's storage too, so that a
// field drawn every frame allocates nothing.
struct FieldRecord {
  // Whether the field had the focus at the end of its last draw.
  bool active = false;
  // Byte offsets into the UTF-8 text, as the toolkit counts them, not characters.
  int cursor = 0, select_start = 0, select_end = 0;
  std::string hint;
};

// Lives on the stack of text_field and reaches the callback through the user data pointer, so it
// is valid for a single draw.
struct CallbackState {
  std::string* text;
  std::optional<std::size_t> limit;
  FieldRecord* record;
  bool restore_cursor;
};

// Bytes of the form 10xxxxxx continue a UTF-8 character: in "é" (C3 A9), A9 matches and C3 does
// not.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops the characters just before the cursor that go beyond the limit: the
// ones the last edit inserted.
void enforce_limit(ImGuiInputTextCallbackData* data, std::size_t limit) {
  std::size_t length = utf8_length(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)));
  if (length <= limit) return;
  // With a limit of 5, pasting "XY" after the "ab" of "abcde" gives 7 characters with the cursor
  // at 4. The excess of 2 is removed from 2 to 4, and "abcde" is back.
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
    // Steps back to the lead byte so that the last character goes whole and the text stays valid
    // UTF-8.
    int last = data->BufTextLen - 1;
    while (last > 0 && continuation(data->Buf[last])) --last;
    data->DeleteChars(last, data->BufTextLen - last);
  }
}

int callback(ImGuiInputTextCallbackData* data) {
  auto* state = static_cast<CallbackState*>(data->UserData);
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackResize:
      // Resizing may move the string's storage, so the toolkit must be given the new pointer
      // before it writes on.
      state->text->resize(static_cast<std::size_t>(data->BufTextLen));
      data->Buf = state->text->data();
      break;
    case ImGuiInputTextFlags_CallbackEdit:
      if (state->limit) enforce_limit(data, *state->limit);
      break;
    case ImGuiInputTextFlags_CallbackAlways: {
      FieldRecord& rec = *state->record;
      if (state->restore_cursor) {
        // The text may have become shorter since the positions were stored, so each is clamped to
        // its present length.
        data->CursorPos = std::clamp(rec.cursor, 0, data->BufTextLen);
        data->SelectionStart = std::clamp(rec.select_start, 0, data->BufTextLen);
        data->SelectionEnd = std::clamp(rec.select_end, 0, data->BufTextLen);
        // Restores once; from here on the record follows the cursor instead of driving it.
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

// Matches the key whatever modifiers go with it. text_field asks for Escape before the input runs
// and for Enter after it.
bool pressed_in_frame(const Context& ctx, Key key) {
  for (const Event& e : ctx.input().all_events()) {
    if (e.kind == Event::Kind::Key && e.pressed && e.key == key) return true;
  }
  return false;
}

}  // namespace

// Counts the bytes that start a character: "né" has three bytes and gives 2.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

WidgetId text_field_id(std::string_view name) {
  // The "##" keeps the name from being shown as a label. text_field builds the same string, so
  // both get the same id under the same id stack.
  std::string label = "##" + std::string(name);
  return ImGui::GetID(label.c_str());
}

TextFieldResponse text_field(Context& ctx, std::string_view name, std::string& text, const TextFieldOptions& options) {
  std::string label = "##" + std::string(name);
  TextFieldResponse r;
  r.id = ImGui::GetID(label.c_str());
  FieldRecord& rec = ctx.memory().get_or_insert(Id::widget(r.id).with("text_field"), FieldRecord{});
  const Style& style = ctx.style();
  const TextStyle ts = options.style.value_or(style.text.body);
  const TextMargins& m = options.margins;

  // A field disabled while being edited gives up the focus here, and the comparison at the end
  // then reports it as lost.
  if (!options.enabled && ImGui::GetActiveID() == r.id) ImGui::ClearActiveID();
  // A disabled field does not reach take_focus_request, so it takes no request it could not
  // honour.
  const bool focus_now = options.enabled && (options.request_focus || ctx.take_focus_request(r.id));
  // The toolkit would undo the edits on Escape; here Escape only ends editing.
  if (ImGui::GetActiveID() == r.id && pressed_in_frame(ctx, Key::Escape)) ImGui::ClearActiveID();

  if (options.char_limit && utf8_length(text) > *options.char_limit) {
    // Cuts text that arrives too long at a character boundary: with a limit of 3, "añbcd" keeps a,
    // ñ and b, which is 4 bytes.
    std::size_t keep = 0, chars = 0;
    while (keep < text.size() && chars < *options.char_limit) {
      ++keep;
      while (keep < text.size() && continuation(text[keep])) ++keep;
      ++chars;
    }
    text.resize(keep);
  }

  // The frame with its margins is ours; the toolkit's input sits inside it.
  const float line = line_height(ctx, ts);
  const float width = options.width > 0 ? options.width : ImGui::GetContentRegionAvail().x;
  // A given height includes the margins: 100 with margins of 3 and 3 leaves 94 inside, and the
  // frame adds them back to 100.
  const float inner_h = options.multiline ? (options.height > 0 ? options.height - m.top - m.bottom : 4 * line) : line;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const Rect frame = Rect::from_min_size({at.x, at.y}, {width, inner_h + m.top + m.bottom});
  // Taken after the Escape check and before the input runs, so it tells whether the field enters
  // this draw with the focus.
  const bool active_before = ImGui::GetActiveID() == r.id;
  // The frame senses under an id derived from the field's, so a press on the margins counts
  // without clashing with the input's own id. The focus request it makes is picked up by a later
  // draw, as the check above has already run.
  const Response outer = interact(ctx, ImHashStr("#frame", 0, r.id), frame, Sense::click_only());
  if (options.enabled && outer.pressed && !active_before) ctx.request_focus(r.id);
  {
    const WidgetVisuals& v = !options.enabled ? style.visuals.widgets.noninteractive
                             : active_before   ? style.visuals.widgets.active
                             : outer.hovered   ? style.visuals.widgets.hovered
                                               : style.visuals.widgets.inactive;
    DisabledScope dim(ctx, !options.enabled);
    painter(ctx).rect(frame, v.rounding, style.visuals.extreme_bg_color.premultiplied(),
                      {v.bg_stroke.width, v.bg_stroke.color.premultiplied()});
  }

  bool clicked_in = ctx.input().button(PointerButton::Primary).pressed;
  // The stored cursor returns when the field gains the focus without a press in this frame; with a
  // press, the toolkit's own placement by the pointer stands.
  CallbackState state{&text, options.char_limit, &rec, !rec.active && !clicked_in};
  ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways;
  if (!options.enabled) flags |= ImGuiInputTextFlags_ReadOnly;
  if (options.password && !options.multiline) flags |= ImGuiInputTextFlags_Password;
  ImGui::SetCursorScreenPos(ImVec2(frame.min.x + m.left, frame.min.y + m.top));
  {
    FontScope font(ctx, ts);
    DisabledScope dim(ctx, !options.enabled);
    // The frame is already painted, so the toolkit's padding, border and three backgrounds are
    // removed. The pops below must match these counts.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    // Kept at 1 or more because the toolkit gives zero and negative widths other meanings: a width
    // of 6 with margins of 4 and 4 would give -2.
    const float inner_w = std::max(width - m.left - m.right, 1.0f);
    rec.hint.assign(options.hint);
    const std::string& hint = rec.hint;
    if (focus_now) {
      // Applies to the next item, so no other item may come between this and the input; the focus
      // arrives a frame later, hence the repaint.
      ImGui::SetKeyboardFocusHere();
      ctx.request_repaint("text field takes the focus");
    }
    // Exists just around the toolkit's input call, and only for an enabled field that already had
    // the focus.
    std::optional<detail::FieldInput> input;
    if (options.enabled && active_before) input.emplace(ctx, options.multiline);
    if (options.multiline) {
      // The buffer size counts the terminator, which a string holds beyond its capacity; longer
      // text goes through the resize callback.
      r.changed = ImGui::InputTextMultiline(label.c_str(), text.data(), text.capacity() + 1, ImVec2(inner_w, inner_h),
                                            flags, callback, &state);
    } else {
      ImGui::SetNextItemWidth(inner_w);
      r.changed = ImGui::InputTextWithHint(label.c_str(), hint.c_str(), text.data(), text.capacity() + 1, flags,
                                           callback, &state);
    }
    input.reset();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    // The toolkit's multi-line input shows no hint: it is drawn here.
    if (options.multiline && text.empty() && !ImGui::IsItemActive() && !options.hint.empty()) {
      const Color32 weak = style.visuals.weak_text_color.value_or(text_color(style).faded(0.5f));
      painter(ctx, frame).text({frame.min.x + m.left, frame.min.y + m.top}, layout(ctx, options.hint, ts, weak));
    }
  }
  // Goes back to the frame's corner and advances the layout by the whole frame, so what follows
  // clears the margins too.
  ImGui::SetCursorScreenPos(ImVec2(frame.min.x, frame.min.y));
  ImGui::ItemSize(ImVec2(frame.width(), frame.height()));
  r.rect = frame;
  ctx.add_toolkit_item(r.id, frame);

  r.has_focus = ImGui::GetActiveID() == r.id;
  r.gained_focus = r.has_focus && !rec.active;
  r.lost_focus = !r.has_focus && rec.active;
  // Enter must be pressed in the very frame the focus goes, so leaving by a click or Escape alone
  // does not submit.
  r.submitted = r.lost_focus && !options.multiline && pressed_in_frame(ctx, Key::Enter);
  // Updated after the comparisons above, which need the previous value.
  rec.active = r.has_focus;
  AccessNode& node = ctx.describe_in_place();
  node.id = r.id;
  node.role = Role::TextField;
  // A password is never told: the label holds one bullet per character.
  if (options.password) {
    node.label.clear();
    for (std::size_t i = utf8_length(text); i > 0; --i) node.label += "\u2022";
  } else {
    node.label.assign(text);
  }
  node.enabled = options.enabled;
  node.rect = frame;
  return r;
}

}  // namespace ui
