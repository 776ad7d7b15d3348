/*
 * Turns the requests, events and rows of an explorer into short texts, so that tests can compare
 * whole lists at once. The two variant overloads of `describe` visit their argument with one
 * lambda per alternative, and the vector overload applies the event one to each element in order.
 * `Wired::drain` empties the request channel through the request overload, so a second call gives
 * only what was sent since the first. `describe_rows` reads the row list the explorer currently
 * holds and changes nothing in it.
 */
#include "controller_fixture.h"

namespace explorer_test {

namespace {

// Derives from the given lambdas and joins their call operators into one overload set for
// `std::visit`. An alternative that no lambda accepts fails to compile, so a new request or event
// has to get its text here.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

const char* op_name(explorer::ExplorerOp op) {
  switch (op) {
    case explorer::ExplorerOp::Open: return "Open";
    case explorer::ExplorerOp::Save: return "Save";
    case explorer::ExplorerOp::CreateChart: return "CreateChart";
    case explorer::ExplorerOp::CreateFolder: return "CreateFolder";
    case explorer::ExplorerOp::Rename: return "Rename";
    case explorer::ExplorerOp::Delete: return "Delete";
  }
  // Reached only for a value outside the cases above. Without a `default` the compiler can warn
  // when an enumerator has no case.
  return "?";
}

}  // namespace

std::vector<std::string> Wired::drain() {
  std::vector<std::string> out;
  while (std::optional<ExplorerRequest> request = sent.try_recv()) out.push_back(describe(*request));
  return out;
}

std::string describe(const ExplorerRequest& request) {
  namespace rq = explorer::request;
  return std::visit(
      Overloaded{
          [](const rq::Rename& r) { return "Rename " + r.from.string() + " -> " + r.to.string(); },
          [](const rq::Delete& r) { return "Delete " + r.path.string(); },
          [](const rq::List& r) { return "List " + r.path.string() + " " + std::to_string(r.generation); },
          [](const rq::Open& r) { return "Open " + r.path.string() + " " + std::to_string(r.seq); },
          [](const rq::Write& r) { return "Write " + r.path.string() + (r.create ? " create" : " save"); },
          [](const rq::CreateFolder& r) { return "CreateFolder " + r.path.string(); },
          [](const rq::Shutdown&) { return std::string("Shutdown"); },
      },
      request);
}

std::string describe(const ExplorerEvent& event) {
  namespace ev = explorer::event;
  return std::visit(
      Overloaded{
          [](const ev::Renamed& e) { return "Renamed " + e.from.string() + " -> " + e.to.string(); },
          [](const ev::Deleted& e) { return "Deleted " + e.path.string(); },
          [](const ev::Opened& e) { return "Opened " + e.path.string(); },
          [](const ev::Created& e) { return "Created " + e.path.string(); },
          [](const ev::Saved& e) { return "Saved " + e.path.string() + " -> " + e.target.string(); },
          [](const ev::FolderCreated& e) { return "FolderCreated " + e.path.string(); },
          [](const ev::Failed& e) {
            // The explicit `std::string` is needed because two C strings cannot be joined with
            // `+`.
            return std::string("Failed ") + op_name(e.op) + " " + e.path.string() + ": " + e.message;
          },
      },
      event);
}

std::vector<std::string> describe(const std::vector<ExplorerEvent>& events) {
  std::vector<std::string> out;
  for (const ExplorerEvent& e : events) out.push_back(describe(e));
  return out;
}

std::vector<std::string> describe_rows(const Explorer& explorer) {
  std::vector<std::string> out;
  for (const explorer::TreeRow& row : explorer.rows) {
    // Two spaces per level, so a row at depth 2 starts with four.
    std::string line(2 * row.depth, ' ');
    if (row.placeholder) {
      line += (row.error ? "<!" : "<") + row.label + ">";
    } else if (row.is_dir) {
      line += row.label + "/" + (row.expanded ? " open" : "");
    } else {
      line += row.label;
      // The code for "no state" gets no badge; other codes are printed as their number.
      if (row.import_state != notation::ImportState::kNoStateCode) {
        line += " [" + std::to_string(row.import_state) + "]";
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace explorer_test
