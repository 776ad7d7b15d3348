// The editor's repertoire: the catalog the user edits, the catalog last
// agreed with the service, their two profile files, the catalog sync's
// schedule and the charts the library scan found.
//
// Everything here runs on the UI thread. A sync pass runs on its own thread
// with copies of both catalogs, started through a `SyncStarter`; its one
// result comes back over the pass's channel. Any failure to read the files
// at start-up or to write them later becomes `error`, which stops saving and
// syncing until the editor is built again.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_handle.h"
#include "book/chart_history.h"
#include "catalog_sync/catalog.h"
#include "catalog_sync/worker.h"
#include "channel/channel.h"
#include "ui/repaint.h"

namespace book {

using Instant = std::chrono::steady_clock::time_point;
using Clock = std::function<Instant()>;

inline constexpr std::string_view kCatalogFile = "repertoire.json";
inline constexpr std::string_view kBaseFile = "repertoire-base.json";

// Loading messages.
inline constexpr std::string_view kUnreadableCatalog = "No se ha podido abrir el repertorio. {}";
inline constexpr std::string_view kUnreadableBase = "El estado del repertorio no se pudo recuperar.";
inline constexpr std::string_view kInvalidPath = "Ruta de repertorio inválida";
inline constexpr std::string_view kMissingSettingsFolder = "Missing settings directory";
// Status texts of the sync.
inline constexpr std::string_view kSynced = "Repertorio sincronizado";
inline constexpr std::string_view kSyncing = "Sincronizando cambios…";
inline constexpr std::string_view kKeptHere = "Repertorio guardado aquí. Se reintentará la sincronización.";
// A pass whose thread ended without answering.
inline constexpr std::string_view kNoAnswer = "No se pudo leer el repertorio";

inline constexpr std::chrono::milliseconds kSaveDelay{650};
inline constexpr std::chrono::seconds kResultDelay{60};
inline constexpr std::chrono::seconds kUnsentDelay{1};

// One chart the library scan found.
struct SongEntry {
  std::string path;   // relative to the library folder, "/" between components
  std::string title;
};

// What a sync pass is started with.
struct SyncStart {
  channel::Sender<catalog_sync::CatalogSyncResult> sender;
  account::SessionHandle session;
  ui::Repainter repaint;
  std::int64_t base_version = 0;
  catalog_sync::Catalog base;
  catalog_sync::Catalog local;
};
// Starts a pass; the program's starts `catalog_sync::run_worker` on an
// unnamed detached thread.
using SyncStarter = std::function<void(SyncStart)>;
SyncStarter thread_sync_starter(catalog_sync::Rpc rpc);

struct RepertoireState {
  catalog_sync::Catalog local;
  catalog_sync::Catalog base;
  std::int64_t base_version = 0;
  std::filesystem::path catalog_path;  // "repertoire.json"; the base file is its sibling
  std::optional<std::string> error;
  std::optional<Instant> next_sync;    // none: a pass may start at once
  Clock clock = [] { return std::chrono::steady_clock::now(); };

  std::optional<channel::Receiver<catalog_sync::CatalogSyncResult>> sync_receiver;
  std::string status;                  // empty until the first outcome
  std::optional<std::string> library;  // the last reply's "library" text

  std::vector<SongEntry> songs;        // the last library scan
  bool repertoire_open = false;

  // The repertoire window's fields, kept in memory between openings.
  bool favorites_only = false;
  std::string song_query;
  std::string selected_setlist;  // empty: none
  std::string new_setlist_name;
  std::optional<channel::Receiver<std::vector<SongEntry>>> song_scan;  // while the scan runs
  std::vector<std::filesystem::path> local_versions;  // the current chart's version files, oldest first
  std::vector<HistoryVersion> synced_history;         // newest first
  std::optional<channel::Receiver<std::vector<HistoryVersion>>> history_scan;  // while the history runs

  std::filesystem::path base_path() const { return catalog_path.parent_path() / kBaseFile; }
};

// The repertoire of the profile in `profile_folder`, read from its two files
// (whole, as the editor's construction reads them), with the three loading
// messages in `error`.
RepertoireState load_repertoire(const std::filesystem::path& profile_folder, Clock clock = {});

// Moves the next sync 650 ms ahead, then, unless `error` is set, writes
// "repertoire.json"; a failure becomes `error`.
void save_repertoire(RepertoireState& state);
// Writes "repertoire-base.json" from `base_version` and `base`.
std::expected<void, std::string> write_base_file(const RepertoireState& state);

// After the file tree renamed `from` to `to`: when both lie inside `library`,
// every favourite, tag key and setlist entry at or below `from` moves to the
// same place below `to` and the catalog is saved. True when it followed.
bool follow_rename(RepertoireState& state, const std::filesystem::path& library, const std::filesystem::path& from,
                   const std::filesystem::path& to);

// One run of the sync step, every frame: nothing without a session or with
// an error; otherwise takes a finished pass's result in, merges it, writes
// the files, sets the status and starts the next pass when it is due.
void step_repertoire_sync(RepertoireState& state, const account::SessionHandle& session, const SyncStarter& start,
                          const ui::Repainter& repaint);

}  // namespace book
