/*
 * Draws the start page and reports the pressed button as a StartChoice. Each call rebuilds the
 * buttons from the caller's flags and starts again from None, so a choice is seen only in the
 * frame of its click. Moving between the main page and the templates page is not a choice: it only
 * flips the caller's flag.
 */
#include "start/start_page.h"

#include <imgui.h>

#include "ui/widgets.h"

namespace start {

namespace {

ui::TextStyle big_text() { return {paint::FontFamily::Proportional, kBigButtonText}; }

// An ordinary button across the width at `height`; true when clicked.
bool plain_button(ui::Context& ctx, std::string_view label, float width, float height, ui::TextStyle style) {
  return ui::button(ctx, label, {.style = style, .min_size = {width, height}}).clicked;
}

}  // namespace

void big_button(ui::Context& ctx, StartChoice& choice, std::string_view label, StartChoice value, bool primary,
                float width) {
  const ui::ButtonOptions options{
      .style = big_text(),
      .text_color = primary ? ui::Color32::rgb(15, 15, 15) : ui::Color32::rgb(222, 222, 222),
      .fill = primary ? ui::Color32::rgb(224, 224, 224) : ui::Color32::rgb(31, 31, 31),
      .min_size = {width, kBigButtonHeight},
  };
  ui::Style rounded = ctx.style();
  // The radius is set on a copy of the style, and in all three states, so the corners keep their
  // shape on hover and press.
  for (ui::WidgetVisuals* v : {&rounded.visuals.widgets.inactive, &rounded.visuals.widgets.hovered,
                               &rounded.visuals.widgets.active}) {
    v->rounding = 6;
  }
  ui::StyleScope scope(ctx, std::move(rounded));
  // Without a click the choice is left alone, which lets a row of buttons share one variable.
  if (ui::button(ctx, label, options).clicked) choice = value;
}

StartChoice start_page(ui::Context& ctx, bool& templates_page, bool continue_here, bool sign_in) {
  StartChoice choice = StartChoice::None;
  const float width = ImGui::GetContentRegionAvail().x;
  const auto big = [&](StartChoice value, bool primary) {
    big_button(ctx, choice, choice_label(value), value, primary, width);
  };
  if (templates_page) {
    big(StartChoice::Blues, true);
    big(StartChoice::TwoFiveOne, false);
    big(StartChoice::Bossa, false);
    big(StartChoice::SongForm, false);
    // The flag changes after this page is drawn, so the main page appears on the next call.
    if (plain_button(ctx, "Volver", width, 0, ctx.style().text.button)) templates_page = false;
    return choice;
  }
  if (continue_here) big(StartChoice::ContinueHere, true);
  // Light only when the button above is absent, so the main page has exactly one primary button.
  big(StartChoice::NewChart, !continue_here);
  big(StartChoice::NewScore, false);
  big(StartChoice::ImportFile, false);
  if (plain_button(ctx, "Plantillas y ejemplos", width, kBigButtonHeight, big_text())) templates_page = true;
  if (sign_in && plain_button(ctx, choice_label(StartChoice::SignIn), width, kSignInButtonHeight,
                              ctx.style().text.button)) {
    choice = StartChoice::SignIn;
  }
  return choice;
}

}  // namespace start
