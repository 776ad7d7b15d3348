// The chord editor:
//
//   1. The body
//   2. The host: the working chord, the structural change, the edit
#include "app/chord_editor.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "chord_controls/chord_menu.h"
#include "chord_controls/chord_panels.h"
#include "chord_controls/tension_rules.h"
#include "ui/flow.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace app {

namespace {

constexpr std::array<std::string_view, 7> kRoots = {"C", "D", "E", "F", "G", "A", "B"};

struct Accidental {
  std::string_view label;
  std::string_view value;
};
constexpr std::array<Accidental, 3> kAccidentals = {{
    {"\u266e Natural", ""},
    {"\u266d Flat", "b"},
    {"\u266f Sharp", "#"},
}};

// The drop-down's qualities, then those under "More…", each in table order.
constexpr std::array<std::string_view, 7> kQuickQualities = {"major", "minor", "minor7", "halfDim7", "dim", "7", "maj7"};
constexpr std::array<std::string_view, 11> kOtherQualities = {"minorMaj7", "dim7", "aug",    "aug7", "augMaj7", "sus2",
                                                              "sus4",      "7sus4", "6",      "minor6", "none"};

constexpr std::string_view kNoBass = "No bass";
constexpr std::string_view kAddChordHover = "Insert a chord after the current one \u00b7 Shift +";

bool is_no_chord(const model::Chord& chord) { return chord.quality == "none"; }

// "Minor 7  −7": the name, two spaces and the chart symbol.
std::string long_quality_label(std::string_view id) {
  const std::optional<model::ChordQuality> q = model::quality(id);
  if (!q) return std::string(id);
  return std::string(q->name) + "  " + std::string(q->symbol);
}

void set_field(std::string& field, std::string_view value, bool& changed) {
  if (field == value) return;
  field = value;
  changed = true;
}

void quality_entry(ui::Context& ctx, ChordEditorPass& pass, std::string_view id, const std::string& label) {
  if (ui::selectable(ctx, label, pass.chord.quality == id, {.id = id}).clicked) {
    set_field(pass.chord.quality, id, pass.changed);
    ui::close_current_popup();
  }
}

void root_row(ui::Context& ctx, ChordEditorPass& pass, bool no_chord) {
  ui::label(ctx, "Note");
  ui::DisabledScope off(ctx, no_chord);
  for (std::size_t i = 0; i < kRoots.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    if (ui::selectable(ctx, kRoots[i], pass.chord.root == kRoots[i], {.id = kRoots[i]}).clicked) {
      set_field(pass.chord.root, kRoots[i], pass.changed);
    }
  }
}

void accidental_row(ui::Context& ctx, ChordEditorPass& pass, bool no_chord) {
  ui::DisabledScope off(ctx, no_chord);
  for (std::size_t i = 0; i < kAccidentals.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const Accidental& a = kAccidentals[i];
    if (ui::selectable(ctx, a.label, pass.chord.accidental == a.value).clicked) {
      set_field(pass.chord.accidental, a.value, pass.changed);
    }
  }
}

void quality_lists(ui::Context& ctx, ChordEditorPass& pass) {
  ui::label(ctx, "Chord chart");
  ImGui::PushID("quick_quality");
  fit_list_rows(ctx, kQuickQualities.size());
  ui::combo(ctx, "quick_quality", chord_controls::quality_label(pass.chord.quality), [&] {
    for (std::string_view id : kQuickQualities) quality_entry(ctx, pass, id, chord_controls::quality_label(id));
  });
  ImGui::PopID();
  ImGui::PushID("other_qualities");
  if (ui::collapsing_header(ctx, "More\u2026")) {
    for (std::string_view id : kOtherQualities) quality_entry(ctx, pass, id, long_quality_label(id));
  }
  ImGui::PopID();
}

void tensions_and_bass(ui::Context& ctx, ChordEditorPass& pass, bool no_chord) {
  ui::add_space(ctx, 5);
  ui::label(ctx, "Tensions");
  ui::DisabledScope off(ctx, no_chord);
  if (const auto toggled = chord_controls::tension_rows(ctx, pass.chord)) {
    const model::Chord before = pass.chord;
    chord_controls::toggle_tension(pass.chord, toggled->tension, toggled->checked);
    if (pass.chord != before) pass.changed = true;
  }
  const std::string_view shown = pass.chord.bass.empty() ? kNoBass : std::string_view(pass.chord.bass);
  fit_list_rows(ctx, 8);
  ui::combo(ctx, "bass", shown, [&] {
    for (std::string_view bass : chord_controls::BASS_CHOICES) {
      const std::string_view label = bass.empty() ? kNoBass : bass;
      if (ui::selectable(ctx, label, pass.chord.bass == bass, {.id = label}).clicked) {
        set_field(pass.chord.bass, bass, pass.changed);
        ui::close_current_popup();
      }
    }
  });
}

void structure_buttons(ui::Context& ctx, ChordEditorPass& pass) {
  ui::separator(ctx);
  {
    ui::DisabledScope off(ctx, pass.chords_in_bar >= kMaxChordsPerBar);
    const ui::Response add = ui::button(ctx, "+ Chord");
    ui::hover_text(ctx, add, kAddChordHover);
    if (add.clicked) pass.add_chord = true;
  }
  ImGui::SameLine();
  {
    ui::DisabledScope off(ctx, pass.chords_in_bar <= 1);
    if (ui::button(ctx, "Delete chord").clicked) pass.delete_chord = true;
  }
  ImGui::SameLine();
  {
    ui::DisabledScope off(ctx, pass.bars <= 1);
    if (ui::button(ctx, "Delete measure").clicked) pass.delete_measure = true;
  }
}

}  // namespace

// --- 1. The body ----------------------------------------------------------------------------

std::string measure_share_label(std::size_t chords_in_bar) {
  return chords_in_bar == 1 ? std::string("Full measure") : "1/" + std::to_string(chords_in_bar) + " of a measure";
}

void chord_editor_body(ui::Context& ctx, ChordEditorPass& pass) {
  ui::label(ctx, "Measure " + std::to_string(pass.bar + 1) + " \u00b7 chord " + std::to_string(pass.index + 1));
  ui::label(ctx, pass.chord.label(), {.style = ctx.style().text.heading});
  const bool no_chord = is_no_chord(pass.chord);
  root_row(ctx, pass, no_chord);
  accidental_row(ctx, pass, no_chord);
  quality_lists(ctx, pass);
  // The controls below follow a quality chosen just now.
  tensions_and_bass(ctx, pass, is_no_chord(pass.chord));
  if (is_no_chord(pass.chord)) {
    pass.chord.accidental.clear();
    pass.chord.tensions.clear();
    pass.chord.bass.clear();
  }
  ui::label(ctx, measure_share_label(pass.chords_in_bar));
  structure_buttons(ctx, pass);
  if (ui::button(ctx, "Done").clicked) pass.done = true;
}

// --- 2. The host ----------------------------------------------------------------------------

void VaroviApp::chord_editor_dialog(ui::Context& ctx, ui::Rect content) {
  if (!chord_editor) return;
  const model::Chart& current = std::as_const(session).chart;
  // An undo, or an added chord that apply_edit refused, can leave the pair
  // past the chart: it is brought back to an existing chord first.
  if (current.bars.empty() || current.bars[std::min(chord_editor->first, current.bars.size() - 1)].varovi.empty()) {
    chord_editor.reset();
    return;
  }
  const std::size_t bar = std::min(chord_editor->first, current.bars.size() - 1);
  const model::Bar& source = current.bars[bar];
  const std::size_t index = std::min(chord_editor->second, source.varovi.size() - 1);
  chord_editor = std::pair{bar, index};

  ChordEditorPass pass{.bar = bar,
                       .index = index,
                       .chords_in_bar = source.varovi.size(),
                       .bars = current.bars.size(),
                       .chord = source.varovi[index]};
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kChordEditorId, dialog_width(content.width(), kChordEditorMax), kChordEditorTitle,
                  close, [&] { chord_editor_body(ctx, pass); });
  close = close || r.should_close;

  const bool structural = pass.add_chord || pass.delete_chord || pass.delete_measure;
  if (pass.changed || structural) {
    model::Chart chart = current;
    std::vector<model::Chord>& chords = chart.bars[bar].varovi;
    chords[index] = pass.chord;
    SheetSelection next = selection;
    if (pass.add_chord) {
      model::Chord copy = pass.chord;
      copy.start.reset();
      chords.insert(chords.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
      chord_editor = std::pair{bar, index + 1};
      next = {*chord_editor, std::nullopt};
    } else if (pass.delete_chord) {
      chords.erase(chords.begin() + static_cast<std::ptrdiff_t>(index));
      if (index == 0 && !chords.empty()) chords.front().start.reset();
      chord_editor = std::pair{bar, index == 0 ? 0 : index - 1};
      next = {*chord_editor, std::nullopt};
    } else if (pass.delete_measure) {
      if (auto removed = chart.remove_measure(bar); !removed) {
        status_message = std::move(removed.error());
        return;
      }
      chord_editor.reset();
      next = {std::pair{std::min(bar, chart.bars.size() - 1), std::size_t{0}}, std::nullopt};
    }
    apply_edit(std::move(chart), next);
  }
  if (close || pass.done) chord_editor.reset();
}

}  // namespace app
