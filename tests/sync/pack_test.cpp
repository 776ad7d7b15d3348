// Packs of library commits, and the checks on trees that come from a peer.
#include <git2.h>
#include <gtest/gtest.h>

#include <cstring>

#include "json/read.h"
#include "support/scratch_dir.h"
#include "sync/pack.h"
#include "tests/sync/library_fixture.h"

namespace {

using namespace library_test;
using library_sync::EMPTY_PACK;
using library_sync::Oid;

// Checks how library history travels between repositories as packs and how trees are vetted before
// their entries are used. Packs built in one Device are either indexed by git itself or written
// into a second Device, whose objects must then equal the first one's. TreeMaker writes objects
// straight into a Device's repository through libgit2, going round snapshot, so that
// read_commit_entries meets trees a snapshot would not produce. An incremental pack leaves out
// what the known commit already reaches, so the receiver must have written the earlier pack first.
std::vector<std::uint8_t> empty_pack() { return {EMPTY_PACK.begin(), EMPTY_PACK.end()}; }

// A pack starts with a four-byte signature and a four-byte version, then the object count in
// big-endian order at bytes 8 to 11: 0, 0, 0, 3 there gives 3. The pack must hold at least these
// 12 bytes, since nothing here checks its length.
std::uint32_t object_count(const std::vector<std::uint8_t>& pack) {
  return (std::uint32_t{pack[8]} << 24) | (std::uint32_t{pack[9]} << 16) | (std::uint32_t{pack[10]} << 8) | pack[11];
}

// git's own reading of a pack: indexed strictly into a new repository.
Output index_with_git(const test_support::ScratchDir& dir, const std::vector<std::uint8_t>& pack) {
  const auto file = dir / "incoming.pack";
  // The size is passed explicitly because a pack contains zero bytes, which would end a plain C
  // string early.
  test_support::write_file(file, std::string_view(reinterpret_cast<const char*>(pack.data()), pack.size()));
  const auto repository = dir / "oracle.git";
  run("git init -q --bare " + quoted(repository));
  // With --stdin git stores the pack in the repository instead of only indexing a file, so callers
  // can look up its objects in oracle.git afterwards.
  return git(repository, "index-pack --strict --stdin < " + quoted(file));
}

// Both types hold the 20 raw bytes of a SHA-1 id, so a plain copy converts them. cooked is the way
// back.
git_oid raw(const Oid& id) {
  git_oid out;
  std::memcpy(out.id, id.bytes.data(), 20);
  return out;
}

Oid cooked(const git_oid& id) {
  Oid out;
  std::memcpy(out.bytes.data(), id.id, 20);
  return out;
}

// Builds trees and commits by hand, as a hostile or damaged peer could.
struct TreeMaker {
  // Borrowed from the Device's library and not freed here, so the Device must outlive the maker.
  git_repository* repo;

  Oid blob(std::string_view content) {
    git_oid id;
    EXPECT_EQ(git_blob_create_from_buffer(&id, repo, content.data(), content.size()), 0);
    return cooked(id);
  }

  // Builds one level only: a nested folder is made from the inside out, since the parent needs the
  // finished subtree's id. The builder sorts entries as it writes, so callers may list them in any
  // order. Failures are reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  Oid tree(const std::vector<std::tuple<std::string, Oid, git_filemode_t>>& entries) {
    git_treebuilder* builder = nullptr;
    EXPECT_EQ(git_treebuilder_new(&builder, repo, nullptr), 0);
    for (const auto& [name, id, mode] : entries) {
      const git_oid oid = raw(id);
      EXPECT_EQ(git_treebuilder_insert(nullptr, builder, name.c_str(), &oid, mode), 0) << name;
    }
    git_oid out;
    EXPECT_EQ(git_treebuilder_write(&out, builder), 0);
    git_treebuilder_free(builder);
    return cooked(out);
  }

  // A commit of the tree that no reference names.
  Oid commit(const Oid& tree_id) {
    git_signature* signature = nullptr;
    // The signature carries the current time, so commit ids differ between runs and tests must use
    // the returned id.
    git_signature_now(&signature, "Peer", "peer@example.test");
    const git_oid tid = raw(tree_id);
    git_tree* tree = nullptr;
    EXPECT_EQ(git_tree_lookup(&tree, repo, &tid), 0);
    git_oid out;
    // The null reference name leaves the library branch where it was. Zero parents make this a
    // root commit.
    EXPECT_EQ(git_commit_create(&out, repo, nullptr, signature, signature, nullptr, "Peer", tree, 0, nullptr), 0);
    git_tree_free(tree);
    git_signature_free(signature);
    return cooked(out);
  }
};

TEST(BuildPack, KnownHeadGivesTheEmptyPack) {
  Device d;
  d.write("A.json", chart("| C |"));
  const auto first = d.snapshot();
  EXPECT_EQ(library_sync::build_pack(d.lib(), first, first).value(), empty_pack());

  // A pack with no objects to send is the same 32 bytes as libgit2 writes them.
  d.write("A.json", chart("| D |"));
  const auto second = d.snapshot();
  // The head comes first and the known commit second. Here the peer knows `second`, whose history
  // contains `first`, so nothing is left to send. The 32 bytes are the 12-byte header with a count
  // of zero and the 20-byte checksum.
  EXPECT_EQ(library_sync::build_pack(d.lib(), first, second).value(), empty_pack());
}

TEST(BuildPack, WholeHistoryWithoutAKnownCommit) {
  Device d;
  d.write("Folder/A.json", chart("| C |"));
  d.snapshot();
  d.write("B.json", chart("| F |"));
  const auto head = d.snapshot();
  // Eight objects: two commits, two root trees, the Folder tree, its marker and two chart blobs.
  const auto all = library_sync::collect_objects(d.lib(), head).value();
  Oid stranger;
  stranger.bytes.fill(0xab);
  // A known commit that this repository does not have counts as none: the peer gets the whole
  // history, not an error.
  for (std::optional<Oid> known : {std::optional<Oid>(), std::optional<Oid>(stranger)}) {
    const auto pack = library_sync::build_pack(d.lib(), head, known).value();
    EXPECT_EQ(object_count(pack), all.size());
    // A fresh folder for each round, because index_with_git uses the same repository name each
    // time.
    test_support::ScratchDir oracle;
    const Output indexed = index_with_git(oracle, pack);
    EXPECT_EQ(indexed.status, 0) << indexed.text;
    EXPECT_EQ(git_line(oracle / "oracle.git", "cat-file -t " + library_sync::oid_hex(head)), "commit");
  }
}

TEST(BuildPack, IncrementalPackCompletesThePeersHistory) {
  Device d;
  d.write("A.json", chart("| C |"));
  const auto first = d.snapshot();
  d.write("B.json", chart("| F |"));
  const auto second = d.snapshot();

  Device peer;
  // The peer needs the full pack for `first` before the incremental one, which holds neither the
  // parent commit nor the blob of A.json.
  ASSERT_TRUE(library_sync::write_pack(peer.lib(), library_sync::build_pack(d.lib(), first, std::nullopt).value()));
  const auto pack = library_sync::build_pack(d.lib(), second, first).value();
  // The new commit, its root tree and the new chart's blob.
  EXPECT_EQ(object_count(pack), 3u);
  ASSERT_TRUE(library_sync::write_pack(peer.lib(), pack));
  const auto entries = library_sync::read_commit_entries(peer.lib(), second);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(*entries, library_sync::read_commit_entries(d.lib(), second).value());
  // Equal object lists show that the two packs together left no gap in the peer's history.
  EXPECT_EQ(library_sync::collect_objects(peer.lib(), second).value(),
            library_sync::collect_objects(d.lib(), second).value());
}

TEST(WritePack, EmptyOversizedAndDamagedPacks) {
  Device d;
  const auto packs = d.repository / "objects/pack";
  const auto before = test_support::entries(packs);
  // An empty pack is a success with nothing to store, so no file may appear in the pack folder.
  EXPECT_TRUE(library_sync::write_pack(d.lib(), empty_pack()));
  EXPECT_EQ(test_support::entries(packs), before);

  // The zeros are no pack at all, so the size message shows that the length is tested before the
  // content.
  std::vector<std::uint8_t> oversized(library_sync::MAX_PACK_BYTES + 1, 0);
  auto too_large = library_sync::write_pack(d.lib(), oversized);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "Git diff too large");

  std::vector<std::uint8_t> damaged = empty_pack();
  // Byte 11 is the lowest byte of the big-endian count. The checksum at the end stays as it was,
  // so it no longer matches the header either.
  damaged[11] = 1;  // claims one object that is not there
  auto refused = library_sync::write_pack(d.lib(), damaged);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

TEST(CollectObjects, NoStartAndUnsupportedObjects) {
  Device d;
  EXPECT_TRUE(library_sync::collect_objects(d.lib(), std::nullopt).value().empty());
  d.write("A.json", chart("| C |"));
  const auto head = d.snapshot();
  ASSERT_EQ(git(d.repository, "tag -a -m tagged v1 " + library_sync::oid_hex(head)).status, 0);
  // An annotated tag is an object of its own and rev-parse gives its id, not the commit's. A
  // lightweight tag would lead straight to the commit and miss the case.
  const auto tag = library_sync::parse_oid(git_line(d.repository, "rev-parse refs/tags/v1")).value();
  auto refused = library_sync::collect_objects(d.lib(), tag);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unsupported Git object");

  Oid missing;
  missing.bytes.fill(0x11);
  // A missing start is an error here, unlike no start at all, which gives an empty list.
  EXPECT_FALSE(library_sync::collect_objects(d.lib(), missing));
}

TEST(ReadRemoteTree, RefusesWhatMustNotReachTheLibrary) {
  Device d;
  TreeMaker make{d.lib().repository()};
  const Oid valid_chart = make.blob(chart("| C |").to_pretty_json());
  const Oid marker = make.blob("");
  const Oid text = make.blob("notes");
  const Oid not_a_chart = make.blob("{\"title\": 5}");
  const Oid not_utf8 = make.blob("\xff\xfe");
  // The chart inside is valid, so a folder made from this tree can be refused only for its name.
  const Oid subtree = make.tree({{"Song.json", valid_chart, GIT_FILEMODE_BLOB}});

  struct Case {
    std::string name;
    Oid id;
    git_filemode_t mode;
    std::string message;  // empty: any message
  };
  // Each case has one fault. Cases about a name or a mode use a valid chart or folder, so the
  // content cannot be what is refused.
  const std::vector<Case> cases = {
      {".hidden.json", valid_chart, GIT_FILEMODE_BLOB, "Path not allowed in the remote library"},
      {".hidden", subtree, GIT_FILEMODE_TREE, "Path not allowed in the remote library"},
      {"back\\slash.json", valid_chart, GIT_FILEMODE_BLOB, "Path not allowed in the remote library"},
      {"notes.txt", text, GIT_FILEMODE_BLOB, "Unsupported object in the remote library"},
      {"Run.json", valid_chart, GIT_FILEMODE_BLOB_EXECUTABLE, "Unsupported object in the remote library"},
      {"Link.json", valid_chart, GIT_FILEMODE_LINK, "Unsupported object in the remote library"},
      {".quillet-folder", text, GIT_FILEMODE_BLOB, "Invalid folder marker"},
      {"Bad.json", not_a_chart, GIT_FILEMODE_BLOB, ""},
      {"Bytes.json", not_utf8, GIT_FILEMODE_BLOB, ""},
      {"Name\xff.json", valid_chart, GIT_FILEMODE_BLOB, "Invalid file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fine.json sits beside the faulty entry: one bad entry refuses the whole commit rather than
    // being skipped.
    const Oid commit = make.commit(make.tree({{c.name, c.id, c.mode}, {"Fine.json", valid_chart, GIT_FILEMODE_BLOB}}));
    auto refused = library_sync::read_commit_entries(d.lib(), commit);
    ASSERT_FALSE(refused);
    if (!c.message.empty()) {
      EXPECT_EQ(refused.error(), c.message);
    }
  }

  // A chart that reads, a marker and a folder are fine.
  const Oid commit = make.commit(make.tree({{"Folder", subtree, GIT_FILEMODE_TREE},
                                            {".quillet-folder", marker, GIT_FILEMODE_BLOB},
                                            {"Top.quillet", valid_chart, GIT_FILEMODE_BLOB}}));
  const auto entries = library_sync::read_commit_entries(d.lib(), commit);
  ASSERT_TRUE(entries) << entries.error();
  // The chart in Folder, the marker and Top.quillet. Folder adds no entry of its own, and its lack
  // of a marker is accepted.
  EXPECT_EQ(entries->size(), 3u);
  EXPECT_TRUE(entries->contains("Folder/Song.json"));
}

TEST(ReadRemoteTree, EntryAndPathLimits) {
  Device d;
  TreeMaker make{d.lib().repository()};
  const Oid marker = make.blob("");
  // All the folders below share this one tree, so thousands of entries need only one marker blob
  // and one subtree.
  const Oid folder = make.tree({{".quillet-folder", marker, GIT_FILEMODE_BLOB}});
  std::vector<std::tuple<std::string, Oid, git_filemode_t>> folders;
  for (int i = 0; i < 10'000; ++i) folders.emplace_back("f" + std::to_string(i), folder, GIT_FILEMODE_TREE);
  const auto at_limit = library_sync::read_commit_entries(d.lib(), make.commit(make.tree(folders)));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->size(), 10'000u);

  folders.emplace_back("zz", folder, GIT_FILEMODE_TREE);
  auto over = library_sync::read_commit_entries(d.lib(), make.commit(make.tree(folders)));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Library exceeds the sync limit");

  // A path of 2,049 bytes: eight folders of 250 bytes and a chart name of 41.
  const Oid chart_blob = make.blob(chart("| C |").to_pretty_json());
  const std::string chart_name = std::string(36, 'c') + ".json";
  Oid nested = make.tree({{chart_name, chart_blob, GIT_FILEMODE_BLOB}});
  // Wraps from the inside out: the folder of a's is innermost and the folder of h's outermost.
  // Each level adds 250 bytes and a slash, so 8 times 251 is 2,008, and the 41 of the name make
  // 2,049. With a single entry, only the path length can break the limit.
  for (int i = 0; i < 8; ++i) nested = make.tree({{std::string(250, 'a' + i), nested, GIT_FILEMODE_TREE}});
  ASSERT_EQ(8 * 251 + chart_name.size(), 2'049u);
  auto too_long = library_sync::read_commit_entries(d.lib(), make.commit(nested));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "Library exceeds the sync limit");
}

TEST(PackEncodings, Base64AndByteArrayDecodeAlike) {
  const std::vector<std::uint8_t> pack = empty_pack();
  // true gives the base64 string and false the array of numbers. The reader takes either without
  // being told which.
  for (bool compact : {true, false}) {
    const std::string text = library_sync::serialize_pack(pack, compact);
    EXPECT_EQ(text.find(' '), std::string::npos);
    auto decoded = library_sync::deserialize_pack(json::parse(text).value());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, pack);
  }
  EXPECT_EQ(library_sync::serialize_pack(std::vector<std::uint8_t>{0, 255, 16}, false), "[0,255,16]");

  struct Case {
    const char* json;
    bool ok;
  };
  // "AP8Q" is the bytes 0, 255, 16 and "AP8=" is 0, 255. "AP8" lacks its padding. In "AP9=" the 9
  // stands for 61, binary 111101, whose last two bits belong to no byte and must be zero. Array
  // items must be whole numbers from 0 to 255.
  const std::vector<Case> cases = {
      {"\"AP8Q\"", true},  {"\"AP8=\"", true},   {"\"AP8\"", false}, {"\"AP9=\"", false},
      {"\"A P8Q\"", false}, {"[0,255]", true},   {"[256]", false},   {"[-1]", false},
      {"[1.5]", false},     {"[\"1\"]", false},  {"{}", false},      {"null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Each text is valid JSON, so a refusal comes from deserialize_pack and not from the parser.
    auto decoded = library_sync::deserialize_pack(json::parse(c.json).value());
    EXPECT_EQ(decoded.has_value(), c.ok);
    if (!decoded) {
      EXPECT_FALSE(decoded.error().empty());
    }
  }
  auto wrong_type = library_sync::deserialize_pack(json::parse("{}").value());
  EXPECT_NE(wrong_type.error().find("a base64 Git pack or a legacy byte array"), std::string::npos)
      << wrong_type.error();
}

}  // namespace
