/*
 * Turns a start choice into a finished chart and finds a free file name for it. A choice is looked
 * up in the template table, its text is parsed into bars, the extras of that template are added,
 * and the whole is normalised last. Failures at each step come back as a message in place of a
 * chart. The name search depends on the disk only through the test it is given.
 */
#include "start/templates.h"

#include <algorithm>
#include <system_error>

namespace start {

std::string_view choice_label(StartChoice choice) {
  switch (choice) {
    case StartChoice::NewChart: return "Nuevo cifrado";
    case StartChoice::NewScore: return "Nueva partitura";
    case StartChoice::ImportFile: return "Importar archivo";
    case StartChoice::Blues: return "Blues en Fa \u00b7 12 compases";
    case StartChoice::TwoFiveOne: return "II \u00b7 V \u00b7 I con melod\u00eda";
    case StartChoice::Bossa: return "Bossa en Do \u00b7 8 compases";
    case StartChoice::SongForm: return "Plantilla AABA \u00b7 32 compases";
    case StartChoice::ContinueHere: return "Continuar en este dispositivo";
    case StartChoice::SignIn: return "Iniciar sesi\u00f3n para sincronizar";
    case StartChoice::None: break;
  }
  return {};
}

std::optional<Template> template_for(StartChoice choice) {
  const auto it = std::ranges::find(kTemplates, choice, &Template::choice);
  if (it == kTemplates.end()) return std::nullopt;
  return *it;
}

namespace {

// Copies of the first bar up to 32 (a longer list is cut), sections A, A, B,
// A and a double bar line closing each eight-bar section.
void make_song_form(std::vector<model::Bar>& bars) {
  // Needs at least one bar; template_chart turns an empty list away before calling.
  const model::Bar first = bars.front();
  bars.resize(kSongFormBars, first);
  // The numbers are bars counted from 1, hence the - 1: sections start at bars 1, 9, 17 and 25,
  // and the double bar lines fall on the last bar of each, 8, 16, 24 and 32.
  for (std::size_t bar : {1, 9, 25}) bars[bar - 1].section = "A";
  bars[17 - 1].section = "B";
  for (std::size_t bar : {8, 16, 24, 32}) bars[bar - 1].barline = model::Barline::Double;
}

std::expected<void, std::string> add_melody(model::Chart& chart) {
  // One counter walks all 16 notes: i / 4 is the bar and i % 4 the beat. For i = 6 that is bar
  // index 1, beat index 2, so pitch 67 at start 960.
  for (std::size_t i = 0; i < kMelody.size() * 4; ++i) {
    notation::MidiNote note;
    note.pitch = kMelody[i / 4][i % 4];
    note.start = static_cast<std::uint32_t>(i % 4) * 480;
    note.duration = notation::NoteDuration::Quarter;
    note.velocity = 96;
    if (auto inserted = chart.insert_note(i / 4, std::move(note)); !inserted) {
      // A refused note ends the build, and template_chart passes the message on instead of the
      // partly filled chart.
      return std::unexpected(std::move(inserted.error()));
    }
  }
  return {};
}

}  // namespace

std::expected<model::Chart, std::string> template_chart(StartChoice choice) {
  const std::optional<Template> row = template_for(choice);
  if (!row) return std::unexpected(std::string(kChooseTemplate));
  auto bars = model::Chart::parse_text(row->text, 4);
  if (!bars) return std::unexpected(std::move(bars.error()));
  if (bars->empty()) return std::unexpected(std::string(kChooseTemplate));
  if (choice == StartChoice::SongForm) make_song_form(*bars);

  model::Chart chart = model::Chart::make_default();
  chart.title = std::string(row->title);
  chart.bars = model::BarList(std::move(*bars));
  if (choice == StartChoice::NewScore || choice == StartChoice::TwoFiveOne) chart.notation.visible = true;
  if (choice == StartChoice::TwoFiveOne) {
    if (auto melody = add_melody(chart); !melody) return std::unexpected(std::move(melody.error()));
  }
  // Comes after every edit, so the added sections, bar lines and notes are normalised too.
  return model::Chart::normalize(std::move(chart));
}

std::filesystem::path new_file_path(const std::filesystem::path& root, std::string_view title,
                                    const ExistsTest& exists) {
  const std::string base(title);
  std::filesystem::path candidate = root / (base + ".json");
  // Each round tests the previous candidate before naming the next. If "Bossa en Do.json" and
  // "Bossa en Do 2.json" exist, the rounds n = 2 and n = 3 run and the result is "Bossa en Do
  // 3.json".
  for (int n = 2; exists(candidate) && n <= 10000; ++n) {
    candidate = root / (base + " " + std::to_string(n) + ".json");
    // Leaves before the loop condition could test the name numbered 10000.
    if (n == 10000) break;
  }
  return candidate;
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

}  // namespace start
