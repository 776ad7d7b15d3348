// The score view's edits of the document.
//
// So far only what the clipboard and the menu hand over is carried out:
// inserting and removing a note or a rest, adding a staff, and switching
// between the chord sheet and the staff view. The other actions and
// signature edits are accepted and change nothing yet.
#include <utility>
#include <variant>

#include "app/varovi_app.h"

namespace app {

namespace {

// The refusals every score edit shares with apply_edit.
bool score_edits_refused(const VaroviApp& e) {
  return e.locked || import_pending(e.session.chart) || e.session.zen || e.pending_open || e.deferred_open;
}

}  // namespace

void VaroviApp::apply_score_action(score_view::ScoreAction action) {
  namespace act = score_view::action;
  if (score_edits_refused(*this)) return;
  const model::Chart& chart = std::as_const(session).chart;
  if (auto* insert = std::get_if<act::InsertNote>(&action)) {
    model::Chart copy = chart;
    auto index = copy.insert_note(insert->bar, std::move(insert->note));
    if (!index) {
      status_message = std::move(index.error());
      return;
    }
    apply_edit(std::move(copy), SheetSelection{});
    score.selected_rest.reset();
    score.selected_note = NotationRef{insert->bar, *index};
  } else if (auto* insert_rest = std::get_if<act::InsertRest>(&action)) {
    model::Chart copy = chart;
    auto index = copy.insert_rest(insert_rest->bar, insert_rest->rest);
    if (!index) {
      status_message = std::move(index.error());
      return;
    }
    apply_edit(std::move(copy), SheetSelection{});
    score.note_drag.reset();
    score.selected_rest = NotationRef{insert_rest->bar, *index};
    score.selected_note.reset();
  } else if (const auto* remove = std::get_if<act::RemoveNote>(&action)) {
    model::Chart copy = chart;
    if (auto removed = copy.remove_note(remove->bar, remove->note); !removed) {
      status_message = std::move(removed.error());
      return;
    }
    apply_edit(std::move(copy), selection);
    score.clear_selection();
  } else if (const auto* remove_rest = std::get_if<act::RemoveRest>(&action)) {
    if (remove_rest->bar >= chart.bars.size() || remove_rest->rest >= chart.bars[remove_rest->bar].notation.rests.size()) {
      return;
    }
    model::Chart copy = chart;
    auto& rests = copy.bars[remove_rest->bar].notation.rests;
    rests.erase(rests.begin() + static_cast<std::ptrdiff_t>(remove_rest->rest));
    apply_edit(std::move(copy), selection);
    score.clear_selection();
  } else if (std::holds_alternative<act::AddStaff>(action)) {
    apply_signature_edit(score_view::signature_edit::AddStaff{});
  }
}

void VaroviApp::toggle_notation_view() {
  if (score_edits_refused(*this)) return;
  close_popovers();
  model::Chart copy = std::as_const(session).chart;
  copy.notation.visible = !copy.notation.visible;
  apply_edit(std::move(copy), selection);
  score.clear_selection();
  // Without the on-screen keypad no position is kept.
  selection = {};
  release_focus = true;
}

void VaroviApp::apply_signature_edit(const score_view::SignatureEdit& edit) {
  if (score_edits_refused(*this)) return;
  if (!std::holds_alternative<score_view::signature_edit::AddStaff>(edit)) return;
  model::Chart copy = std::as_const(session).chart;
  copy.notation.visible = true;
  if (copy.notation.staves.size() >= notation::kMaxStaves) {
    status_message = "The score supports up to " + std::to_string(notation::kMaxStaves) + " staves.";
    return;
  }
  copy.notation.staves.push_back(notation::Staff{notation::Clef::Treble});
  apply_edit(std::move(copy), selection);
}

}  // namespace app
