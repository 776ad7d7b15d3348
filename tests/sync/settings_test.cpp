/*
 * Checks how pairing and server settings are turned into JSON, parsed back, saved and read from
 * disk. Sample values from helper functions are compared with golden fixture files, first as text,
 * then after parsing, then after saving to a scratch folder, so a change of format shows at the
 * step that caused it. Further tests fix the exact reader messages with line and column, the file
 * mode, what a failed save leaves behind and the size cap. Tests that change process-wide state,
 * the file mask and the current folder, put it back themselves.
 */
#include "sync/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

using library_sync::Cloud;
using library_sync::Pairing;
using library_sync::ServerSettings;
using test_support::entries;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

std::string fixture(std::string_view name) {
  return read_file(std::filesystem::path(VARNOK_SOURCE_DIR) / "tests/fixtures/settings" / name);
}

// umask returns the mask it replaces, so the constructor can set the new one and keep the old in a
// single call. The destructor puts it back even when an ASSERT macro returns early; the mask
// belongs to the whole process and would otherwise carry over into later tests.
struct UmaskGuard {
  explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old); }
  mode_t old;
};

// The token holds a quote and a backslash, so the writer must escape both, and the certificate
// holds 0 and 255, the two ends of the byte range. Changing a value here means changing
// pairing-device.json as well, since two tests compare against it byte for byte.
Pairing device_pairing() {
  Pairing p;
  p.addresses = {"192.168.1.20:7843", "studio.local:7843"};
  p.certificate = {48, 130, 0, 255};
  p.token = "pa\"ir\\ing-7f3a";
  p.library_id = "3f2c9a7e-1b4d-4c8e-9f0a-6d5b2e8c1a47";
  p.workspace = "/home/ana/Perfil/Vazarediri";
  p.compact_packs = true;
  return p;
}

Pairing cloud_pairing() {
  Pairing p;
  p.library_id = "3f2c9a7e-1b4d-4c8e-9f0a-6d5b2e8c1a47";
  p.compact_packs = true;
  p.cloud = Cloud{"https://example.supabase.co", "anon-key"};
  return p;
}

ServerSettings server_settings() {
  ServerSettings s;
  s.root = "/home/ana/Música/Biblioteca";
  s.token = "server-token-91c2";
  s.library_id = "3f2c9a7e-1b4d-4c8e-9f0a-6d5b2e8c1a47";
  s.certificate = {48, 130, 1};
  s.private_key = {48, 46, 2, 1, 0};
  s.port = 7843;
  return s;
}

// ---------------------------------------------------------------------------
// The files as the sync server program and earlier versions wrote them

TEST(SettingsFiles, PairingsMatchTheirFilesByteForByteAndRoundTrip) {
  Pairing minimal;
  minimal.token = "t0k";
  minimal.library_id = "lib-1";
  const struct {
    const char* file;
    Pairing pairing;
  } cases[] = {{"pairing-minimal.json", minimal},
               {"pairing-device.json", device_pairing()},
               {"pairing-cloud.json", cloud_pairing()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string golden = fixture(c.file);
    ASSERT_FALSE(golden.empty());
    auto text = library_sync::pairing_json(c.pairing);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, golden);

    auto read = Pairing::from_json_bytes(golden);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(*read == c.pairing);

    ScratchDir dir;
    const auto path = dir / "sync.json";
    // Saves the parsed value rather than the sample, which closes the loop: golden bytes to struct
    // and back to the same bytes on disk.
    ASSERT_TRUE(library_sync::save_pairing(path, *read));
    EXPECT_EQ(read_file(path), golden);
  }
}

TEST(SettingsFiles, ServerSettingsMatchTheirFileByteForByteAndRoundTrip) {
  const std::string golden = fixture("server.json");
  auto text = library_sync::server_settings_json(server_settings());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, golden);

  auto read = ServerSettings::from_json_bytes(golden);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(*read == server_settings());

  ScratchDir dir;
  const auto path = dir / "server.json";
  ASSERT_TRUE(library_sync::save_server_settings(path, *read));
  EXPECT_EQ(read_file(path), golden);
}

TEST(SettingsFiles, PairingWithOnlyTheRequiredKeysTakesTheDefaults) {
  // Spaces around the object are accepted, and the keys come in another order than the array form
  // uses, because an object is matched by name.
  auto read = Pairing::from_json_bytes(R"( {"library_id":"L","token":"T","certificate":[1],"addresses":["h:1"]} )");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->addresses, std::vector<std::string>{"h:1"});
  EXPECT_EQ(read->certificate, std::vector<std::uint8_t>{1});
  EXPECT_FALSE(read->workspace);
  EXPECT_FALSE(read->compact_packs);
  EXPECT_FALSE(read->cloud);
  auto text = library_sync::pairing_json(*read);
  ASSERT_TRUE(text);
  // The three defaults are written differently: an unset workspace becomes null, compact_packs is
  // written as false, and an unset cloud leaves its key out.
  EXPECT_NE(text->find("\"workspace\": null"), std::string::npos);
  EXPECT_NE(text->find("\"compact_packs\": false"), std::string::npos);
  EXPECT_EQ(text->find("cloud"), std::string::npos);
}

// In the array form the position decides the field: addresses, certificate, token, library_id,
// workspace, compact_packs, cloud. The first four must be there and the last three may be left
// off, as the first case shows with four elements.
TEST(SettingsFiles, ReadersAcceptTheArrayFormAndSkipUnknownKeys) {
  const struct {
    const char* text;
    Pairing expected;
  } pairings[] = {
      {R"([["a:1"],[7],"tok","lib"])", [] {
         Pairing p;
         p.addresses = {"a:1"};
         p.certificate = {7};
         p.token = "tok";
         p.library_id = "lib";
         return p;
       }()},
      {R"([[],[],"","id",null,true,["https://x.test","key"]])", [] {
         Pairing p;
         p.library_id = "id";
         p.compact_packs = true;
         p.cloud = Cloud{"https://x.test", "key"};
         return p;
       }()},
      {R"({"extra":{"deep":[1,2]},"addresses":[],"certificate":[],"token":"t","library_id":"i",)"
       R"("workspace":"/w","cloud":null,"compact_packs":false})",
       [] {
         Pairing p;
         p.token = "t";
         p.library_id = "i";
         p.workspace = "/w";
         return p;
       }()},
  };
  for (const auto& c : pairings) {
    SCOPED_TRACE(c.text);
    auto read = Pairing::from_json_bytes(c.text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(*read == c.expected);
  }
  // The server order is root, token, library_id, certificate, private_key, port. 65535 is the
  // largest value a 16-bit port can hold; 65536 is refused in the next test.
  auto server = ServerSettings::from_json_bytes(R"(["/r","tok","id",[1],[2,3],65535])");
  ASSERT_TRUE(server) << server.error();
  EXPECT_EQ(server->root, "/r");
  EXPECT_EQ(server->private_key, (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(server->port, 65535);
}

// Columns count from 1 and point at the last character read when the fault is known. In the case
// with 256, the certificate array opens at column 31, so the digits end at column 36. A duplicate
// key is reported at the colon after its second use, column 53, and a missing key at the closing
// brace, since only there is it certain that the key will not come.
TEST(SettingsFiles, ReaderFailuresNameTheFaultAndWhereItIs) {
  const struct {
    const char* text;
    const char* message;
  } pairings[] = {
      {R"({"addresses":[],"certificate":[],"token":"a","token":"b","library_id":"i"})",
       "duplicate field `token` at line 1 column 53"},
      {"{\"addresses\":[],\n\"certificate\":[],\n\"token\":\"t\"\n}", "missing field `library_id` at line 4 column 1"},
      {R"({"addresses":[],"certificate":[1,256],"token":"t","library_id":"i"})",
       "invalid value: integer `256`, expected u8 at line 1 column 36"},
      {R"({"addresses":[],"certificate":[-1],"token":"t","library_id":"i"})",
       "invalid value: integer `-1`, expected u8 at line 1 column 33"},
      {R"({"addresses":[],"certificate":[],"token":"t","library_id":"i","compact_packs":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 79"},
      {R"({"addresses":[],"certificate":[],"token":"t","library_id":"i","cloud":{"url":"u"}})",
       "missing field `api_key` at line 1 column 81"},
      {R"({"addresses":[],"certificate":[],"token":"t","library_id":"i"} x)", "trailing characters at line 1 column 64"},
      {R"({"addresses":[],"certificate":[],)", "EOF while parsing a value at line 1 column 33"},
      {R"(["a"])", "invalid type: string \"a\", expected a sequence at line 1 column 4"},
      {R"([[],[],"t"])", "invalid length 3, expected struct Pairing with 7 elements at line 1 column 11"},
      {R"("pairing")", "invalid type: string \"pairing\", expected struct Pairing at line 1 column 9"},
  };
  for (const auto& c : pairings) {
    SCOPED_TRACE(c.text);
    auto read = Pairing::from_json_bytes(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
  }

  const struct {
    const char* text;
    const char* message;
  } servers[] = {
      {R"({"root":"/r","token":"t","library_id":"i","certificate":[],"private_key":[],"port":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 88"},
      {R"({"root":"/r","token":"t","library_id":"i","certificate":[],"private_key":[]})",
       "missing field `port` at line 1 column 76"},
      {R"({"root":"/r","root":"/s"})", "duplicate field `root` at line 1 column 20"},
  };
  for (const auto& c : servers) {
    SCOPED_TRACE(c.text);
    auto read = ServerSettings::from_json_bytes(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
  }
}

// Messages for ordinary fields repeat the offending value, as in integer `256` for the
// certificate. For token and private_key they give only its type, so the text can be shown or
// logged without carrying the secret.
TEST(SettingsFiles, ReaderMessagesNeverQuoteTheTokenOrThePrivateKey) {
  const char* secret = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC";
  const std::string pairings[] = {
      std::string(R"({"addresses":[],"certificate":[],"library_id":"i","token":[")") + secret + R"("]})",
      std::string(R"({"addresses":[],"certificate":[],"library_id":"i","token":{"value":")") + secret + R"("}})",
  };
  for (const std::string& text : pairings) {
    auto read = Pairing::from_json_bytes(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().find(secret), std::string::npos) << read.error();
  }
  auto numeric = Pairing::from_json_bytes(R"({"addresses":[],"certificate":[],"library_id":"i","token":918273645})");
  ASSERT_FALSE(numeric);
  EXPECT_EQ(numeric.error(), "invalid type: integer, expected a string at line 1 column 67");

  const struct {
    std::string private_key;
    const char* message;
  } keys[] = {
      {std::string("\"") + secret + "\"", "invalid type: string, expected a sequence at line 1 column 116"},
      {std::string("[48,\"") + secret + "\"]", "invalid type: string, expected u8 at line 1 column 120"},
      {"[48,130,4091]", "invalid value: integer, expected u8 at line 1 column 94"},
      {"[48,1.5]", "invalid type: floating point, expected u8 at line 1 column 89"},
  };
  for (const auto& c : keys) {
    SCOPED_TRACE(c.private_key);
    // private_key comes last, so its value starts at column 83 in each case. The quoted
    // 32-character marker fills 34 columns and ends at 116, and the 4091 in the third case ends at
    // 94.
    const std::string text = R"({"root":"/r","token":"t","library_id":"i","certificate":[],"port":1,"private_key":)" +
                             c.private_key + "}";
    auto read = ServerSettings::from_json_bytes(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
    EXPECT_EQ(read.error().find(secret), std::string::npos);
  }
  // The wrong type is reported at the value itself, column 25, before the reader could notice that
  // the other keys are missing.
  auto token = ServerSettings::from_json_bytes(R"({"root":"/r","token":true})");
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error(), "invalid type: boolean, expected a string at line 1 column 25");
}

// ---------------------------------------------------------------------------
// Writing

TEST(SettingsFiles, WritersKeepTheFilesPrivateWhateverTheMask) {
  // With a mask of 0 the kernel removes no permission bits, so 0600 on the files has to come from
  // the writer. The new folder shows the contrast with its full 0777.
  const UmaskGuard open_mask(0);
  ScratchDir dir;
  const auto pairing = dir / "profile" / "new" / "sync.json";
  const auto server = dir / "profile" / "server.json";
  ASSERT_TRUE(library_sync::save_pairing(pairing, device_pairing()));
  ASSERT_TRUE(library_sync::save_server_settings(server, server_settings()));
  EXPECT_EQ(mode_of(pairing), 0600u);
  EXPECT_EQ(mode_of(server), 0600u);
  // Replacing a file that others could read leaves it private too.
  ::chmod(server.c_str(), 0644);
  ASSERT_TRUE(library_sync::save_server_settings(server, server_settings()));
  EXPECT_EQ(mode_of(server), 0600u);
  EXPECT_EQ(mode_of(dir / "profile" / "new"), 0777u);
  // Only the finished file and the new folder may be left here; a temporary file left by either
  // save of server.json would show up.
  EXPECT_EQ(entries(dir / "profile"), (std::vector<std::string>{"new", "server.json"}));
}

TEST(SettingsFiles, WriterFailures) {
  ScratchDir dir;
  for (const char* path : {"", "/"}) {
    SCOPED_TRACE(path);
    auto saved = library_sync::save_pairing(path, device_pairing());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Missing settings directory");
    auto server = library_sync::save_server_settings(path, server_settings());
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), "Missing settings directory");
  }

  // A path that is not UTF-8 fails before anything is written, and the old
  // file stays.
  const auto file = dir / "sync.json";
  write_file(file, "old");
  Pairing odd = device_pairing();
  // The byte 0xff occurs nowhere in UTF-8, and the 0xc3 used further down opens a two-byte
  // sequence that never gets its second byte. JSON text is UTF-8, so neither path can be written.
  odd.workspace = std::filesystem::path("/home/\xff/Vazarediri");
  auto saved = library_sync::save_pairing(file, odd);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "path contains invalid UTF-8 characters");
  ServerSettings odd_server = server_settings();
  odd_server.root = std::filesystem::path("/srv/\xc3");
  auto server = library_sync::save_server_settings(dir / "server.json", odd_server);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(read_file(file), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"sync.json"});

  // A parent that is a file cannot be created.
  auto blocked = library_sync::save_pairing(dir / "sync.json" / "inner.json", device_pairing());
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

TEST(SettingsFiles, BareFileNameIsWrittenInTheCurrentFolder) {
  ScratchDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto saved = library_sync::save_pairing("sync.json", device_pairing());
  // The current folder belongs to the whole process and ASSERT_TRUE returns on failure, so the
  // folder is put back before the result is checked. Otherwise later tests would start in the
  // scratch folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(dir / "sync.json"), fixture("pairing-device.json"));
}

TEST(SettingsFiles, SettingsFilesAreReadUnderTheCapOfTheirWriters) {
  ScratchDir dir;
  const auto file = dir / "server.json";
  write_file(file, fixture("server.json"));
  // truncate lengthens the file to the cap by adding zero bytes, with no need to write them out.
  // The read succeeds with that padding after the JSON, because read_settings_file returns the raw
  // content without parsing it.
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(storage::SETTINGS_FILE_CAP)), 0);
  auto at_cap = library_sync::read_settings_file(file);
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(at_cap->size(), storage::SETTINGS_FILE_CAP);

  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(storage::SETTINGS_FILE_CAP + 1)), 0);
  auto over = library_sync::read_settings_file(file);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "File exceeds the 96 MB limit.");

  auto missing = library_sync::read_settings_file(dir / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "none.json").string() + ": No such file or directory");

  // A FIFO is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  auto fifo = library_sync::read_settings_file(dir / "fifo.json");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), (dir / "fifo.json").string() + ": Not a regular file");
}

}  // namespace
