// The links file: which entries it keeps, its bytes, who writes it; and the
// listing and withdrawing jobs the dialog asks for.
#include <gtest/gtest.h>

#include "share/share_state.h"
#include "support/scratch_dir.h"

namespace share {
namespace {

// The id is in small letters and the key in capitals on purpose: capitals are accepted in a key
// but not in an id.
const std::string kId(32, 'a');
const std::string kSecret(64, 'F');

// Nothing is escaped, so the arguments must be plain text without quotes or backslashes.
std::string entry(std::string_view id, std::string_view secret) {
  return "{\"id\": \"" + std::string(id) + "\", \"title\": \"T\", \"secret\": \"" + std::string(secret) + "\"}";
}

TEST(LinksFile, KeepsOnlyWellFormedIdsAndKeys) {
  const std::string valid = entry(kId, kSecret);
  // A malformed id or key drops only its own entry. Text that is not one array of complete entries
  // gives no links at all, even when a good entry is in it, as in the row with the trailing x.
  const struct {
    std::string text;
    std::size_t kept;
  } cases[] = {
      {"[" + valid + "]", 1},
      {"[" + valid + ", " + entry(kId, std::string(63, 'f')) + "]", 1},  // a 63-digit key
      {"[" + valid + ", " + entry(std::string(31, 'a'), kSecret) + "]", 1},
      {"[" + entry(std::string(32, 'A'), kSecret) + "]", 0},            // upper-case id
      {"[" + entry(kId, std::string(63, 'f') + "g") + "]", 0},
      {" [ ] ", 0},
      {"[" + valid + "] x", 0},                                           // not one array
      {"{\"id\": \"" + kId + "\"}", 0},
      {"[{\"id\": \"" + kId + "\", \"title\": \"T\"}]", 0},               // no key
  };
  for (const auto& c : cases) EXPECT_EQ(read_links(c.text).size(), c.kept) << c.text;
}

TEST(LinksFile, PrettyBytesWrittenPrivately) {
  EXPECT_EQ(links_file_text({}), "[]");
  const std::vector<Link> links = {{kId, "Blue \"1\"", kSecret}, {std::string(32, 'b'), "", kSecret}};
  // Two spaces per level, quotes in titles escaped, and no line break at the end.
  EXPECT_EQ(links_file_text(links),
            "[\n  {\n    \"id\": \"" + kId + "\",\n    \"title\": \"Blue \\\"1\\\"\",\n    \"secret\": \"" + kSecret +
                "\"\n  },\n  {\n    \"id\": \"" + std::string(32, 'b') + "\",\n    \"title\": \"\",\n    \"secret\": \"" +
                kSecret + "\"\n  }\n]");
  test_support::ScratchDir dir;
  // The profile folder is not made by the test, so write_links has to create it.
  const auto path = dir / "profile" / "published-links.json";
  ASSERT_TRUE(write_links(path, links));
  // Readable and writable by the owner only, since the file holds the removal keys.
  EXPECT_EQ(test_support::mode_of(path), 0600u);
  EXPECT_EQ(load_links(path), links);
  EXPECT_TRUE(load_links(dir / "missing.json").empty());
}

TEST(SaveLinks, OnlyForAGuestAndFailuresBecomeTheMessage) {
  test_support::ScratchDir dir;
  ShareState state;
  state.links = {{kId, "T", kSecret}};
  state.links_file = dir / "published-links.json";
  // Any session, even an empty one, means that the user is not a guest, so save_links must leave
  // the disk alone.
  state.session = std::make_shared<account::SharedSession>();
  save_links(state);
  EXPECT_FALSE(std::filesystem::exists(*state.links_file));
  state.session = nullptr;
  save_links(state);
  EXPECT_EQ(load_links(*state.links_file), state.links);

  // A regular file stands where the folder should be, so the write fails whatever rights the user
  // running the test has.
  test_support::write_file(dir / "blocker", "");
  state.links_file = dir / "blocker" / "published-links.json";
  save_links(state);
  EXPECT_TRUE(state.message.starts_with("No se ha podido guardar la clave para retirar el enlace. ")) << state.message;
  // The removal key never appears in a message.
  EXPECT_EQ(state.message.find(kSecret), std::string::npos);
  // The link stays in memory although it could not be saved.
  EXPECT_EQ(state.links.size(), 1u);
}

TEST(SpawnWorker, ListsForTheSignedInAndWithdrawsAGuestsLink) {
  // The jobs only note that they were started and send nothing back, so state.job stays set
  // afterwards as if the work were still going on.
  std::vector<std::string> started;
  ShareJobs jobs;
  jobs.list = [&](ListStart s) { started.push_back("list " + s.remove_id.value_or("-")); };
  jobs.remove = [&](RemoveStart s) { started.push_back("remove " + s.id + " " + std::to_string(s.links.size())); };

  ShareState guest;
  guest.links = {{kId, "T", kSecret}};
  guest.pending_chart = model::Chart::make_default();
  // Opening the list must clear what an earlier use of the dialog left: the waiting chart and the
  // old message.
  guest.message = "old";
  spawn_worker(guest, std::nullopt, jobs);
  EXPECT_TRUE(started.empty());  // the local list is shown
  EXPECT_TRUE(guest.open && guest.links_mode);
  EXPECT_FALSE(guest.pending_chart);
  EXPECT_TRUE(guest.message.empty());
  spawn_worker(guest, std::string(32, 'c'), jobs);  // not a link of this computer
  EXPECT_TRUE(started.empty());
  spawn_worker(guest, kId, jobs);
  // The 1 is the number of links handed to the job, which needs the list to send back what
  // remains.
  EXPECT_EQ(started, std::vector<std::string>{"remove " + kId + " 1"});
  ASSERT_TRUE(guest.job);
  // While a job runs the dialog only reopens.
  guest.open = false;
  spawn_worker(guest, kId, jobs);
  EXPECT_TRUE(guest.open);
  EXPECT_EQ(started.size(), 1u);

  // This state has no links of its own, yet the id is passed on. For a signed-in user the listing
  // job does the withdrawing, with no search in local links first.
  ShareState member;
  member.session = std::make_shared<account::SharedSession>();
  spawn_worker(member, kId, jobs);
  EXPECT_EQ(started.back(), "list " + kId);
}

}  // namespace
}  // namespace share
