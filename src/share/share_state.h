// The editor's sharing record and the share jobs: publishing the current
// chart, listing or withdrawing links, and fetching a shared chart.
//
// Each job is one short-lived thread that sends exactly one `ShareMessage`
// over its own channel and asks for a repaint; at most one runs at a time
// (`ShareState::job`). Jobs are started through the slots of `ShareJobs`;
// the program's start the job bodies on unnamed detached threads, tests
// answer in their place. The bodies talk to the publishing service under the
// web site's base address and to the links procedure of the cloud service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/session_handle.h"
#include "channel/channel.h"
#include "model/chart.h"
#include "share/links.h"
#include "share/qr.h"
#include "ui/repaint.h"

namespace share {

inline constexpr std::string_view kOpening = "Abriendo partitura…";
inline constexpr std::string_view kCreating = "Creando enlace…";
inline constexpr std::string_view kLinksNotSaved = "No se ha podido guardar la clave para retirar el enlace. {}";
// A job whose thread ended without answering.
inline constexpr std::string_view kJobEnded = "El trabajo terminó sin respuesta. Inténtalo otra vez.";

namespace message {
struct Links {
  std::vector<Link> links;
};
struct Published {
  Link link;
  QrCode qr;
};
struct Opened {
  std::string id;
  model::Chart chart;
};
struct Failed {
  std::string text;
};
}  // namespace message

using ShareMessage = std::variant<message::Links, message::Published, message::Opened, message::Failed>;
using ShareSender = channel::Sender<ShareMessage>;

// What each job is started with.
struct FetchStart {
  ShareSender sender;
  std::string id;
  ui::Repainter repaint;
};
struct PublishStart {
  ShareSender sender;
  model::Chart chart;  // the copy to publish, titled as it is published
  account::SessionHandle session;  // none for a guest
  ui::Repainter repaint;
};
struct ListStart {
  ShareSender sender;
  std::optional<std::string> remove_id;
  account::SessionHandle session;
  ui::Repainter repaint;
};
struct RemoveStart {
  ShareSender sender;
  std::string id;
  std::string secret;
  std::vector<Link> links;
  ui::Repainter repaint;
};

struct ShareJobs {
  std::function<void(FetchStart)> fetch;
  std::function<void(PublishStart)> publish;
  std::function<void(ListStart)> list;
  std::function<void(RemoveStart)> remove;
};
// The program's jobs, each body on an unnamed detached thread.
ShareJobs thread_jobs();

struct PublishedLink {
  std::string address;  // "{site}/varnok/{id}"
  QrCode qr;
};

struct ShareState {
  std::optional<channel::Receiver<ShareMessage>> job;  // set while a job runs
  std::vector<Link> links;
  std::string message;
  std::string title_text;
  std::optional<std::filesystem::path> links_file;
  std::optional<std::string> confirm_id;
  std::optional<PublishedLink> published;
  std::optional<model::Chart> pending_chart;  // the copy the dialog offers to publish
  ui::Repainter repaint;
  account::SessionHandle session;  // none for a guest
  bool links_mode = false;
  bool open = false;
};

// A new channel for a job: its receiver becomes the state's job.
ShareSender start_job(ShareState& state);
// The public address of a link: "{site}/varnok/{id}" under the web site's
// base address (`account::SITE_URL`, a setting).
std::string public_address(std::string_view id);

// Writes the links for a guest; a failure becomes the state's message.
void save_links(ShareState& state);

// Opens the dialog on the links list and starts the listing job (signed in)
// or the withdrawal of `remove_id` (a guest's link); only reopens the dialog
// while a job runs.
void spawn_worker(ShareState& state, std::optional<std::string> remove_id, const ShareJobs& jobs);

// The job bodies the program runs. Each sends one message, then repaints.
void fetch_shared(FetchStart start);
void publish(PublishStart start);
void list_links(ListStart start);
void remove_link(RemoveStart start);

}  // namespace share
