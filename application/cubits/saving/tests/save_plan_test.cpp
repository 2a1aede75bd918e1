/*
 * Checks the plan that planSave draws up from the current location, an optional requested one and
 * facts such as whether the document was read from another format. The checks look at the returned
 * plan alone: the kind of write, the text form, the target, the place and suffix of a new file,
 * and the remote flag. A table covers the choice of write; smaller tests cover the rest.
 */
#include <application/cubits/saving/save_plan.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Write = SavePlan::Write;

AssetLocation stored(const QString& path) { return AssetLocation::local(path); }
// The absolute flag is what sets this location apart from a stored one; the path text alone would
// not.
AssetLocation outsideFile(const QString& path) { return AssetLocation({.path = path, .absolute = true}); }

TEST(SavePlan, DecidesHowTheDocumentIsWritten) {
  const struct {
    const char* name;
    SavePlanInput input;
    Write write;
    // The text form follows the suffix of the target, not of the current file: a current
    // "/d/n.qlet" with "/e/m.tqlet" requested expects true.
    bool textForm;
  } cases[] = {
      {"an outside document file is written over", {.current = outsideFile("/home/a/n.qlet")}, Write::inPlace, false},
      {"an outside text form stays text", {.current = outsideFile("/home/a/n.tqlet")}, Write::inPlace, true},
      {"a read outside file with no location becomes a new one",
       {.current = outsideFile("/home/a/n.xopp"), .wasRead = true},
       Write::createNew,
       false},
      {"a non-document type becomes a new document", {.current = stored("/d/n.pdf")}, Write::createNew, false},
      {"an unnamed document becomes a new one", {.current = stored("")}, Write::createNew, false},
      {"a new location is created",
       {.current = stored("/d/n.qlet"), .requested = stored("/e/m.tqlet")},
       Write::createAt,
       true},
      {"the same location asked again is updated",
       {.current = stored("/d/n.qlet"), .requested = stored("/d/n.qlet")},
       Write::update,
       false},
      {"a stored document is updated", {.current = stored("/d/n.tqlet")}, Write::update, true},
  };
  for (const auto& c : cases) {
    const SavePlan plan = planSave(c.input);
    EXPECT_EQ(plan.write, c.write) << c.name;
    EXPECT_EQ(plan.textForm, c.textForm) << c.name;
    // A requested location takes the place of the current one even when both are equal, and
    // createNew still reports the current location as target.
    EXPECT_EQ(plan.target, c.input.requested ? *c.input.requested : c.input.current) << c.name;
  }
}

TEST(SavePlan, PlacesANewFileBesideTheOldOne) {
  const SavePlan beside = planSave({.current = stored("/d/sub/n.pdf"), .initialDirectory = "/start"});
  EXPECT_EQ(beside.newFile.directory, QStringLiteral("/d/sub"));
  EXPECT_EQ(beside.newFile.suffix, QStringLiteral(".qlet"));
  // An empty path has no parent folder to offer, so the initial directory steps in.
  EXPECT_EQ(planSave({.current = stored(""), .initialDirectory = "/start"}).newFile.directory,
            QStringLiteral("/start"));
  // A file from outside has no place in the store to stay beside.
  EXPECT_FALSE(planSave({.current = outsideFile("/home/a/n.xopp"), .initialDirectory = "/start"}).newFile.directory);
}

TEST(SavePlan, SendsBytesWholeOnlyToARemoteConnection) {
  const ExternalStorage dav = DavRemoteStorage({.name = "Dav", .username = "u", .url = "https://example.org/dav"});
  const AssetLocation remote({.remote = dav.identifier(), .path = "/n.qlet"});
  // The connection is passed along with a location that carries its identifier; the stored file
  // below has neither and must not be marked remote.
  EXPECT_TRUE(planSave({.current = remote, .connection = dav}).remote);
  EXPECT_FALSE(planSave({.current = stored("/n.qlet")}).remote);
}

}  // namespace
}  // namespace quillet
