/*
 * Follows a pairing from its source to its use: which pairing is in force for a profile folder,
 * whether it covers a given library, and which git repository then serves it. The profile is a
 * scratch folder filled with the files a case needs. Blob ids are tested here too, because the
 * repository of a cloud pairing is named after one; they are compared with ids from a separate git
 * helper.
 */
#include "sync/configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "support/git_hash.h"
#include "support/scratch_dir.h"
#include "sync/blob_id.h"

namespace {

using library_sync::Pairing;
using library_sync::Repository;
using test_support::ScratchDir;
using test_support::write_file;

// This text and the next differ in library_id, which tells the tests which file was read.
const char* const kDevicePairing =
    R"({"addresses":["h:1"],"certificate":[1],"token":"t","library_id":"device","workspace":null})";
// Leaves out `workspace` and still reads as a pairing.
const char* const kCloudPairing =
    R"({"addresses":[],"certificate":[],"token":"","library_id":"cloud","cloud":{"url":"u","api_key":"k"}})";

TEST(BlobId, MatchesGitHashObject) {
  // The length 8 keeps the bytes after the NUL; a plain literal would end at "nul".
  const std::string contents[] = {"", "sub/song.json", "Canción ñ.quillet", std::string("nul\0byte", 8),
                                  std::string(5000, 'x')};
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    const auto id = library_sync::blob_id(content);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, test_support::git_hash_object(content));
  }
}

// The gate's pairing comes first, then cloud-sync.json, then sync.json. Only a missing
// cloud-sync.json leads on to sync.json: one that is there but cannot be read as a pairing yields
// none, so a damaged file does not silently switch the profile to another library.
TEST(PairingInForce, FromTheGateOrTheProfileFiles) {
  Pairing gate = library_sync::account_pairing("gate-id", "https://svc.test", "anon");
  const struct {
    const char* name;
    const char* cloud_sync;  // nullptr: no such file
    const char* sync;
    bool pass_gate;
    const char* library_id;  // nullptr: no pairing
  } cases[] = {
      {"the gate's pairing wins over the files", kCloudPairing, kDevicePairing, true, "gate-id"},
      {"cloud-sync.json first", kCloudPairing, kDevicePairing, false, "cloud"},
      {"sync.json when cloud-sync.json is missing", nullptr, kDevicePairing, false, "device"},
      {"a broken cloud-sync.json is not replaced by sync.json", "{\"addresses\":", kDevicePairing, false, nullptr},
      {"a cloud-sync.json that fails to read as a pairing", R"({"token":"t"})", kDevicePairing, false, nullptr},
      {"a broken sync.json", nullptr, "[1]", false, nullptr},
      {"no file at all", nullptr, nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir profile;
    if (c.cloud_sync) write_file(profile / "cloud-sync.json", c.cloud_sync);
    if (c.sync) write_file(profile / "sync.json", c.sync);
    const auto pairing = library_sync::pairing_in_force(profile.path(), c.pass_gate ? std::optional(gate) : std::nullopt);
    if (c.library_id == nullptr) {
      EXPECT_FALSE(pairing);
    } else {
      ASSERT_TRUE(pairing);
      EXPECT_EQ(pairing->library_id, c.library_id);
    }
  }
}

TEST(PairingInForce, AnUnreadableCloudSyncFileMeansNoPairing) {
  ScratchDir profile;
  // A folder with the file's name is there but cannot be read as a file, and so counts as broken
  // rather than missing.
  std::filesystem::create_directory(profile / "cloud-sync.json");
  write_file(profile / "sync.json", kDevicePairing);
  EXPECT_FALSE(library_sync::pairing_in_force(profile.path(), std::nullopt));
}

TEST(SyncConfigured, NeedsAPairingForThisLibrary) {
  // The test creates neither this folder nor the others in the table, so the rows turn on the
  // paths alone. The trailing slash in "/p//Vazarediri/" adds an empty last element for
  // std::filesystem, so a bare == would refuse that row.
  const std::filesystem::path library = "/p/Vazarediri";
  auto with_workspace = [](std::optional<std::filesystem::path> workspace) {
    Pairing p;
    p.workspace = std::move(workspace);
    return std::optional(p);
  };
  const struct {
    const char* name;
    std::optional<Pairing> pairing;
    std::optional<std::filesystem::path> library;
    bool configured;
  } cases[] = {
      {"no pairing", std::nullopt, library, false},
      {"library folder unknown", with_workspace(std::nullopt), std::nullopt, false},
      {"no workspace: the profile's library", with_workspace(std::nullopt), library, true},
      {"the same folder", with_workspace(library), library, true},
      {"the same folder spelled differently", with_workspace("/p//Vazarediri/"), library, true},
      {"another folder", with_workspace("/old/Biblioteca"), library, false},
      {"a folder inside the library", with_workspace("/p/Vazarediri/sub"), library, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(library_sync::sync_configured(c.pairing, c.library), c.configured);
  }
}

// For a pairing without a cloud part, server-library.git is chosen only when server.json is a
// regular file and the pairing has a workspace; if either is lacking, the choice is library.git.
// The flag in Repository is true for the server's repository alone.
TEST(RepositoryChoice, CloudDeviceAndServer) {
  ScratchDir profile;
  const std::filesystem::path library = profile / "Vazarediri";
  Pairing device;
  Pairing with_workspace;
  with_workspace.workspace = library;

  EXPECT_EQ(library_sync::choose_repository(profile.path(), device), (Repository{profile / "library.git", false}));
  EXPECT_EQ(library_sync::choose_repository(profile.path(), with_workspace),
            (Repository{profile / "library.git", false}));

  // "server.json" as a folder is not the server's file.
  std::filesystem::create_directory(profile / "server.json");
  EXPECT_EQ(library_sync::choose_repository(profile.path(), with_workspace),
            (Repository{profile / "library.git", false}));
  std::filesystem::remove(profile / "server.json");

  write_file(profile / "server.json", "{}");
  EXPECT_EQ(library_sync::choose_repository(profile.path(), with_workspace),
            (Repository{profile / "server-library.git", true}));
  EXPECT_EQ(library_sync::choose_repository(profile.path(), device), (Repository{profile / "library.git", false}));

  // A cloud pairing names its repository after its library, whatever else
  // lies in the profile.
  const std::string id = "3f2c9a7e-1b4d-4c8e-9f0a-6d5b2e8c1a47";
  Pairing cloud = library_sync::account_pairing(id, "https://svc.test", "anon");
  // This workspace, together with the server.json still in place, selected the server's repository
  // above, so the case shows that the cloud part takes precedence.
  cloud.workspace = library;
  const auto chosen = library_sync::choose_repository(profile.path(), cloud);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, (Repository{profile / ("cloud-" + test_support::git_hash_object(id) + ".git"), false}));
  EXPECT_EQ(library_sync::choose_repository(profile.path(), cloud), chosen);
  // The id differs from the one above in its first character only, and still gets a repository of
  // its own.
  const auto other = library_sync::choose_repository(
      profile.path(), library_sync::account_pairing("0f2c9a7e-1b4d-4c8e-9f0a-6d5b2e8c1a47", "u", "k"));
  ASSERT_TRUE(other);
  EXPECT_NE(other->path, chosen->path);
}

TEST(AccountPairing, IsTheCloudPairingOfTheLibrary) {
  const Pairing p = library_sync::account_pairing("lib", "https://svc.test", "anon");
  EXPECT_TRUE(p.addresses.empty());
  EXPECT_TRUE(p.certificate.empty());
  EXPECT_TRUE(p.token.empty());
  EXPECT_EQ(p.library_id, "lib");
  // Without a workspace it stands for the profile's library, as the table for sync_configured
  // shows.
  EXPECT_FALSE(p.workspace);
  EXPECT_TRUE(p.compact_packs);
  ASSERT_TRUE(p.cloud);
  EXPECT_EQ(p.cloud->url, "https://svc.test");
  EXPECT_EQ(p.cloud->api_key, "anon");
  EXPECT_FALSE(p.cloud->session);
}

TEST(AccountPairing, CarriesTheSessionInMemoryButNeverIntoTheFile) {
  auto session = std::make_shared<account::SharedSession>();
  const Pairing p = library_sync::account_pairing("lib", "https://svc.test", "anon", session);
  ASSERT_TRUE(p.cloud && p.cloud->session);
  // Compares pointers: the pairing holds the same session object, not a copy.
  EXPECT_EQ(*p.cloud->session, session);
  auto text = library_sync::pairing_json(p);
  ASSERT_TRUE(text);
  // Reads the written text back to show that the session is dropped while the url is kept.
  auto read = Pairing::from_json_bytes(*text);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->cloud);
  EXPECT_FALSE(read->cloud->session);
  EXPECT_EQ(read->cloud->url, "https://svc.test");
}

}  // namespace
