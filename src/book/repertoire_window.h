// The body of the repertoire window: the search field, the filter and
// setlist rows, the current chart's tags, its earlier versions and the song
// list. The body is a pure view: it edits the repertoire's fields and the
// catalog `local` in memory and records what it wants done in a
// `RepertoireRequests`; the editor applies them after the window pass
// (book/open_repertoire.h).
//
//   1. Requests and the view
//   2. Polling the answers
//   3. The body
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/chart_history.h"
#include "book/repertoire.h"
#include "ui/context.h"

namespace book {

// --- 1. Requests and the view ---------------------------------------------------------------

inline constexpr std::string_view kRepertoireId = "repertoire";
inline constexpr std::string_view kRepertoireTitle = "Repertorio";
inline constexpr float kRepertoireMaxWidth = 615;

inline constexpr std::string_view kSearchHint = "Buscar título, carpeta o etiqueta…";
inline constexpr std::string_view kFavorites = "Favoritos";
inline constexpr std::string_view kAll = "Todos";
inline constexpr std::string_view kNewSetlistHint = "Nuevo setlist";
inline constexpr std::string_view kCreate = "Crear";
inline constexpr std::string_view kStartLive = "Iniciar directo";
inline constexpr std::string_view kMoveUp = "Subir";
inline constexpr std::string_view kMoveDown = "Bajar";
inline constexpr std::string_view kRemove = "×";
inline constexpr std::string_view kCurrentChart = "Tema actual · {}";
inline constexpr std::string_view kTagsHint = "Etiquetas separadas por comas";
inline constexpr std::string_view kSyncedHistory = "Historial sincronizado · abrir una copia";
inline constexpr std::string_view kLocalVersions = "Versiones locales · abrir una copia";
inline constexpr std::string_view kNoSongs = "No se encontraron partituras guardadas.";
inline constexpr std::string_view kFav = "Fav";
inline constexpr std::string_view kAdd = "+";
inline constexpr std::string_view kAddHint = "Añadir a este setlist";
inline constexpr std::string_view kSongList = "all_songs";
inline constexpr std::string_view kNotInLibrary = "El tema no está disponible en la biblioteca.";

inline constexpr std::size_t kSetlistNameLimit = 48;
inline constexpr std::size_t kTagsLimit = 200;
inline constexpr float kSongRowHeight = 36;
inline constexpr float kSongRowGap = 10;
inline constexpr float kSongListMaxHeight = 280;
inline constexpr float kNewSetlistWidth = 135;

// What one pass of the body asks for; empty at the start of every frame.
struct RepertoireRequests {
  bool save = false;                               // `local` changed
  bool close = false;                              // the "×" of the header
  std::optional<std::string> open;                 // a library-relative path
  std::optional<std::vector<std::string>> live;    // the setlist to play
  std::optional<std::filesystem::path> local_copy;
  std::optional<HistoryVersion> history_copy;
};

// What the body reads and edits.
struct RepertoireView {
  RepertoireState& state;
  std::optional<std::string> current_path;  // the current chart, relative to the library
  std::string_view current_title;
  RepertoireRequests& requests;
  std::int64_t now = 0;  // the system clock, whole seconds since the Unix epoch
};

// --- 2. Polling the answers -------------------------------------------------------------------

// Takes the scan's and the history's answers when they have come; a closed
// channel ends its wait and keeps the list. While one is outstanding the
// window is painted again after 75 ms.
void poll_repertoire_answers(ui::Context& ctx, RepertoireState& state);

// --- 3. The body ------------------------------------------------------------------------------

void repertoire_body(ui::Context& ctx, RepertoireView& view);
void song_row(ui::Context& ctx, const SongEntry& song, RepertoireView& view);
void setlist_filter_row(ui::Context& ctx, RepertoireView& view);
void new_setlist_row(ui::Context& ctx, RepertoireView& view);
// The row of the entry at `index` of the selected setlist, showing `entry`
// (the pass's copy); its buttons change `setlist` at once. False once the
// entry was removed: the pass draws no further entry rows.
bool setlist_entry_row(ui::Context& ctx, catalog_sync::Setlist& setlist, std::size_t index, std::string_view entry,
                       RepertoireView& view);
void history_version_rows(ui::Context& ctx, RepertoireView& view);
void local_version_rows(ui::Context& ctx, RepertoireView& view);

// "{position} · hace {minutes} min {seconds} s" for an age in seconds.
std::string version_row_label(std::size_t position, std::int64_t age);
// A local version's age: from its modification time to `now`; 0 when its
// metadata cannot be read or the time lies ahead.
std::int64_t file_age(const std::filesystem::path& path, std::int64_t now);
// "{} · copia" with the first 185 characters of `title`.
std::string copy_title(std::string_view title);
// A setlist entry's shown name: the last path component up to its last dot
// (a name whose only dot leads is kept whole), ill-formed bytes replaced.
std::string entry_name(std::string_view path);
// Trimmed of Unicode white space at both ends.
std::string trim_white(std::string_view text);

}  // namespace book
