/*
 * Checks AssetLocation's JSON form, identifier and path getters, and the upath functions join,
 * normalize and isWithin. Only "path" is required when reading, while writing gives all three
 * members, so a short text comes back complete. The getters are run from a table in which each row
 * lists what five of them return for one path.
 */
#include <tov_file_system_api/location/asset_location.h>
#include <tov_file_system_api/location/universal_path.h>

#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(AssetLocation, ReadsDefaultsAndWritesEveryMember) {
  const auto location = AssetLocation::fromJsonText(R"({"path": "/a.qlet"})");
  EXPECT_EQ(location.remote(), "");
  EXPECT_FALSE(location.absolute());
  EXPECT_TRUE(location.isLocal());
  EXPECT_EQ(location.toJsonText(), R"({"remote":"","path":"/a.qlet","absolute":false})");
  EXPECT_EQ(AssetLocation::fromJsonText(location.toJsonText()), location);
  EXPECT_EQ(AssetLocation::local("/b.qlet"), AssetLocation({.path = "/b.qlet"}));

  // "path" has no default, and a number isn't turned into text.
  EXPECT_THROW(AssetLocation::fromJsonText(R"({"remote": "conn"})"), JsonTypeError);
  EXPECT_THROW(AssetLocation::fromJsonText(R"({"path": 5})"), JsonTypeError);
}

TEST(AssetLocation, IdentifierNamesTheConnection) {
  EXPECT_EQ(AssetLocation({.path = "/x.qlet"}).identifier(), "/x.qlet");
  const AssetLocation remote({.remote = "conn", .path = "/x.qlet"});
  EXPECT_EQ(remote.identifier(), "/x.qlet@conn");
  EXPECT_TRUE(remote.isRemote());
  EXPECT_NE(remote, AssetLocation({.path = "/x.qlet"}));
  EXPECT_NE(remote.hash(), AssetLocation({.path = "/x.qlet"}).hash());
}

TEST(AssetLocation, PathGetters) {
  struct Row {
    const char* path;
    const char* withoutSlash;
    const char* parent;
    const char* fileName;
    const char* extension;
    const char* stem;
  };
  // Just one leading slash is dropped, so "//a" gives "/a". A dot that starts a name begins no
  // extension, only the last dot counts in "b.tar.gz", and a closing slash is ignored by fileName
  // but kept by pathWithoutLeadingSlash.
  const Row rows[] = {
      {"//a", "/a", "/", "a", "", "a"},
      {"a", "a", ".", "a", "", "a"},
      {"", "", ".", "", "", ""},
      {"/a.qlet", "a.qlet", "/", "a.qlet", "qlet", "a"},
      {"a.qlet", "a.qlet", ".", "a.qlet", "qlet", "a"},
      {"/dir.old/file", "dir.old/file", "/dir.old", "file", "", "file"},
      {"/a/.hidden", "a/.hidden", "/a", ".hidden", "", ".hidden"},
      {"/a/b.tar.gz", "a/b.tar.gz", "/a", "b.tar.gz", "gz", "b.tar"},
      {"/a/b/", "a/b/", "/a", "b", "", "b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const auto location = AssetLocation::local(row.path);
    EXPECT_EQ(location.pathWithoutLeadingSlash(), row.withoutSlash);
    EXPECT_EQ(location.parent(), row.parent);
    EXPECT_EQ(location.fileName(), row.fileName);
    EXPECT_EQ(location.fileExtension(), row.extension);
    EXPECT_EQ(location.fileNameWithoutExtension(), row.stem);
  }
  EXPECT_EQ(AssetLocation::local("/a/b.").fileExtensionWithDot(), ".");
}

TEST(UniversalPath, JoinAndNormalize) {
  EXPECT_EQ(upath::join({"a", "", "b"}), "a/b");
  EXPECT_EQ(upath::join({"a/", "b"}), "a/b");
  // An absolute part discards what came before it.
  EXPECT_EQ(upath::join({"base", "/abs", "c"}), "/abs/c");
  EXPECT_EQ(upath::join({"", ""}), "");
  EXPECT_EQ(upath::normalize("a/./b/../c/"), "a/c");
  // ".." can't climb above the root, but is kept at the start of a relative path.
  EXPECT_EQ(upath::normalize("/../a"), "/a");
  EXPECT_EQ(upath::normalize("../a"), "../a");
  EXPECT_EQ(upath::normalize("a/.."), ".");
  // Compares whole segments, so "/ab" is not in "/a", and a path isn't within itself.
  EXPECT_TRUE(upath::isWithin("/a", "/a/b"));
  EXPECT_FALSE(upath::isWithin("/a", "/ab"));
  EXPECT_FALSE(upath::isWithin("/a", "/a"));
  EXPECT_TRUE(upath::isWithin("/", "/a"));
}

}  // namespace
}  // namespace quillet
