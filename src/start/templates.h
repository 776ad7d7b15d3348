// The choices of the start screen and the charts its templates build.
//
// A choice is one byte: the buttons of the start page yield 0 to 8, and 9
// stands for "no button this frame". Six of them name a template, a title
// and a chart text; `template_chart` turns one into a normalised chart (the
// song form, the staff view and the melody added where the template has
// them). Nothing here touches the editor: `apply_choice` does that.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/chart.h"

namespace start {

enum class StartChoice : std::uint8_t {
  NewChart = 0,
  NewScore = 1,
  ImportFile = 2,
  Blues = 3,
  TwoFiveOne = 4,
  Bossa = 5,
  SongForm = 6,
  ContinueHere = 7,
  SignIn = 8,
  None = 9,
};

// The button's label; empty for None and for values past 9.
std::string_view choice_label(StartChoice choice);

struct Template {
  StartChoice choice;
  std::string_view title;
  std::string_view text;  // chart text at 4 beats a bar
};

inline constexpr std::array<Template, 6> kTemplates = {{
    {StartChoice::NewChart, "Nuevo cifrado", "C"},
    {StartChoice::NewScore, "Nueva partitura", "N.C."},
    {StartChoice::Blues, "Blues en Fa", "F7 | Bb7 | F7 | F7 | Bb7 | Bb7 | F7 | D7 | Gm7 | C7 | F7 D7 | Gm7 C7"},
    {StartChoice::TwoFiveOne, "II - V - I", "Dm7 | G7 | Cmaj7 | Cmaj7"},
    {StartChoice::Bossa, "Bossa en Do", "Cmaj7 | Cmaj7 | Em7 | A7 | Dm7 | G7 | Cmaj7 | Dm7 G7"},
    {StartChoice::SongForm, "AABA - 32 compases", "N.C."},
}};

// The melody of "II - V - I": four quarter notes in each of its four bars.
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> kMelody = {{
    {62, 65, 69, 72},
    {71, 69, 67, 65},
    {64, 67, 71, 69},
    {67, 64, 62, 60},
}};

inline constexpr std::size_t kSongFormBars = 32;
inline constexpr std::string_view kChooseTemplate = "Elige una plantilla";

// The template row of a choice; none for the choices that build no chart.
std::optional<Template> template_for(StartChoice choice);

// The template's chart, normalised: parsed at 4 beats a bar, made into the
// song form (choice 6), switched to the staff view (1 and 4) and given the
// melody (4). kChooseTemplate for a choice without a template; otherwise the
// parser's or the model's message.
std::expected<model::Chart, std::string> template_chart(StartChoice choice);

// The new file for a template in the library root: "{title}.json", else the
// first free "{title} {n}.json" for n = 2 up to 9999; n = 10000 is taken
// without a test. `exists` failing counts as free (it answers false).
using ExistsTest = std::function<bool(const std::filesystem::path&)>;
std::filesystem::path new_file_path(const std::filesystem::path& root, std::string_view title,
                                    const ExistsTest& exists);
// The test `new_file_path` uses on disk: any error counts as "not there".
bool file_exists(const std::filesystem::path& path);

// The on-screen keypad shows in a content area more than 550 points high.
inline constexpr float kKeypadMinHeight = 550;
inline bool keypad_fits(float content_height) { return content_height > kKeypadMinHeight; }

}  // namespace start
