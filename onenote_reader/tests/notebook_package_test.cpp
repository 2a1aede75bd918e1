/*
 * Notebook packages, mostly cabinets made on the spot by gcab, are read and converted, and the
 * tests check which sections and groups come out, in what order and with which warnings. Test
 * files are given new names inside the package, so the section names expected here come from those
 * names and not from the files' content. A section that cannot be read costs only itself and a
 * warning, while a package that is unusable as a whole throws. Tests that need gcab skip
 * themselves without it; the folder test and the first checks of the last test run everywhere.
 */
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/package/notebook_reader.h>
#include <onenote_reader/tests/notebook_packages.h>
#include <onenote_reader/tests/test_files.h>

#include <gtest/gtest.h>

#include <cstring>

namespace quillet::onenote_reader {
namespace {

using namespace onenote;
using test_support::buildPackage;
using test_support::testData;

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper function it
// would leave only the helper, and the test would go on without gcab.
#define REQUIRE_GCAB()                                              \
  if (!test_support::gcabInstalled()) GTEST_SKIP() << "gcab is not installed"

// Reads without converting, so it sees only errors of the package as a whole. The text for "no
// error" matches none of the expected messages, so a package that reads when it should not fails
// the comparison.
std::string packageErrorOf(const std::vector<std::uint8_t>& bytes) {
  try {
    readNotebookPackage(bytes);
  } catch (const ParseError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(NotebookPackage, APackageMadeByGcabReadsAsItsNotebookWithoutTheRecycleBin) {
  REQUIRE_GCAB();
  const auto package = buildPackage({{"Notizbuch öffnen.onetoc2", testData("ink_notebook.onetoc2")},
                                     {"Neuer Abschnitt 1.one", testData("ink_drawing.one")},
                                     {"OneNote_RecycleBin/Gelöscht.one", testData("picture.one")}});
  const OneNoteNotebook notebook = convertNotebook(readNotebookPackage(package));
  // The recycle bin's section is left out, and the folder does not appear as an empty group
  // either.
  ASSERT_EQ(notebook.entries.size(), 1u);
  const OneNoteSection& section = notebook.entries[0].asSection();
  EXPECT_EQ(section.name, "Neuer Abschnitt 1");
  EXPECT_EQ(section.pageSeries.at(0).pages.at(0).title, "Drawing");
  EXPECT_TRUE(section.pageSeries[0].pages[0].contents.at(0).isInk());
  // Leaving out the recycle bin is normal and gives no warning, unlike a section that cannot be
  // read.
  EXPECT_TRUE(notebook.warnings.empty());
}

TEST(NotebookPackage, SectionsAndGroupsItsTableOfContentsDoesNotNameFollowTheOnesItNames) {
  REQUIRE_GCAB();
  // The table of contents names "Neuer Abschnitt 1.one" only (here in
  // other letters' case); a folder of other files is no group.
  const auto package = buildPackage({{"Notizbuch öffnen.onetoc2", testData("ink_notebook.onetoc2")},
                                     {"Anhang.one", testData("one_paragraph.one")},
                                     {"neuer abschnitt 1.one", testData("ink_drawing.one")},
                                     {"Gruppe/Innen.one", testData("four_paragraphs.one")},
                                     {"Bilder/Skizze.png", {0x89, 'P', 'N', 'G'}}});
  const OneNoteNotebook notebook = convertNotebook(readNotebookPackage(package));
  // The named section comes first although it was packed after "Anhang.one". Then follow the
  // section and the group that the table of contents does not name. "Bilder" holds no section and
  // gives no entry.
  ASSERT_EQ(notebook.entries.size(), 3u);
  // Upper and lower case do not matter for the match, but the name shown is spelt as in the
  // package, not as in the table of contents.
  EXPECT_EQ(notebook.entries[0].asSection().name, "neuer abschnitt 1");
  EXPECT_EQ(notebook.entries[1].asSection().name, "Anhang");
  const OneNoteSectionGroup& group = notebook.entries[2].asSectionGroup();
  EXPECT_EQ(group.name, "Gruppe");
  ASSERT_EQ(group.entries.size(), 1u);
  EXPECT_EQ(group.entries[0].asSection().pageSeries.at(0).pages.at(0).title, "Section2HeaderTitle ");
  EXPECT_TRUE(notebook.warnings.empty()) << notebook.warnings.at(0).message;
}

TEST(NotebookPackage, TheFilesOfANotebooksFolderReadAsItsPackageWithoutPathsThatLeaveIt) {
  // Not const, since the files are moved into the reader below. The inner section's path uses a
  // backslash and the outside one a slash, and both have to count as separators.
  std::vector<PackageFile> files{{"Open Notebook.onetoc2", testData("ink_notebook.onetoc2")},
                                 {"Neuer Abschnitt 1.one", testData("ink_drawing.one")},
                                 {"Group\\Inner.one", testData("one_paragraph.one")},
                                 {"../Outside.one", testData("picture.one")}};
  const OneNoteNotebook notebook = convertNotebook(readNotebookFiles(std::move(files)));
  // The path that leaves the folder costs only that file. The section and the group still read.
  ASSERT_EQ(notebook.entries.size(), 2u);
  EXPECT_EQ(notebook.entries[0].asSection().name, "Neuer Abschnitt 1");
  EXPECT_EQ(notebook.entries[1].asSectionGroup().entries.at(0).asSection().name, "Inner");
  ASSERT_EQ(notebook.warnings.size(), 1u);
  EXPECT_NE(notebook.warnings[0].message.find("\"../Outside.one\" has an unsafe name"), std::string::npos);
}

TEST(NotebookPackage, WithoutEntriesInItsTableOfContentsFoldersBecomeSectionGroupsByName) {
  REQUIRE_GCAB();
  const auto package = buildPackage({{"Open Notebook.onetoc2", testData("empty_contents.onetoc2")},
                                     {"B.one", testData("web_packaged.one")},
                                     {"A.one", testData("one_paragraph.one")},
                                     {"Group/Inner.one", testData("chinese_notes.one")},
                                     {"Group/Deeper/Deepest.one", testData("four_paragraphs.one")},
                                     {"OneNote_RecycleBin/Deleted.one", testData("picture.one")}});
  const OneNoteNotebook notebook = convertNotebook(readNotebookPackage(package));
  ASSERT_EQ(notebook.entries.size(), 2u);
  // A was packed after B, so the order is by name and not by position in the package.
  EXPECT_EQ(notebook.entries[0].asSection().name, "A");
  const OneNoteSectionGroup& group = notebook.entries[1].asSectionGroup();
  EXPECT_EQ(group.name, "Group");
  // Sections come before groups: by name alone, "Deeper" would stand ahead of "Inner".
  ASSERT_EQ(group.entries.size(), 2u);
  EXPECT_EQ(group.entries[0].asSection().pageSeries.at(0).pages.at(0).title, "中文标题");
  EXPECT_EQ(group.entries[1].asSectionGroup().name, "Deeper");
  EXPECT_EQ(group.entries[1].asSectionGroup().entries.at(0).asSection().name, "Deepest");
  // The section that cannot be read is left out and said so.
  ASSERT_EQ(notebook.warnings.size(), 1u);
  EXPECT_NE(notebook.warnings[0].message.find("\"B\" could not be read"), std::string::npos);
  // The section failed before it had any page, so the warning names none.
  EXPECT_FALSE(notebook.warnings[0].pageId);
}

TEST(NotebookPackage, UnsafeMemberNamesAreLeftOut) {
  REQUIRE_GCAB();
  auto package = buildPackage({{"Open Notebook.onetoc2", testData("empty_contents.onetoc2")},
                               {"A.one", testData("one_paragraph.one")},
                               {"Z/Climb.one", testData("picture.one")}});
  // Rename the member "Z\Climb.one" to "..\Climb.o" in place: cabinet names
  // carry no checksum.
  const std::string from = "Z\\Climb.one";
  // Has to be as long as the name it replaces, 11 characters each, because it is copied over it
  // and a longer one would overwrite what follows. The last letter of the extension is given up
  // for the second dot.
  const std::string to = "..\\Climb.on";
  auto at = std::search(package.begin(), package.end(), from.begin(), from.end());
  // Without the name in the bytes, the copy below would write past the package's end.
  ASSERT_NE(at, package.end());
  std::copy(to.begin(), to.end(), at);
  const OneNoteNotebook notebook = convertNotebook(readNotebookPackage(package));
  ASSERT_EQ(notebook.entries.size(), 1u);
  EXPECT_EQ(notebook.entries[0].asSection().name, "A");
  ASSERT_EQ(notebook.warnings.size(), 1u);
  EXPECT_NE(notebook.warnings[0].message.find("unsafe name"), std::string::npos);
}

TEST(NotebookPackage, MembersUnpackOnlyToTheLengthsTheyStateUpToACap) {
  REQUIRE_GCAB();
  const auto whole = buildPackage({{"Open Notebook.onetoc2", testData("empty_contents.onetoc2")},
                                   {"A.one", testData("one_paragraph.one")}});
  // A member's stated length sits 16 bytes before its name.
  auto statedLength = [](std::vector<std::uint8_t> package, std::uint32_t length) {
    const std::string name = "A.one";
    auto at = std::search(package.begin(), package.end(), name.begin(), name.end());
    // In a cabinet's file entry the length comes first, then 12 more bytes of offset, folder,
    // date, time and attributes, then the name. The package was taken by value, so the original
    // stays whole for the next call.
    std::memcpy(&*(at - 16), &length, 4);
    return package;
  };
  // The stated length, just under 4 GiB, is enough for the refusal, although the member really
  // holds only a small section.
  EXPECT_EQ(packageErrorOf(statedLength(whole, 0xFFFFFFF0u)), "The notebook package unpacks to more than 1 GiB, which is refused");
  // Stated shorter than its data: cut at the stated length, which is then
  // no section.
  const OneNoteNotebook cut = convertNotebook(readNotebookPackage(statedLength(whole, 100)));
  // The shortened member is a damaged section and not a damaged package, so the notebook still
  // reads, with a warning in place of the entry.
  EXPECT_TRUE(cut.entries.empty());
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_NE(cut.warnings[0].message.find("shorter than its header"), std::string::npos) << cut.warnings[0].message;
}

TEST(NotebookPackage, WhatIsNotAReadablePackageIsRefusedWithAClearError) {
  // These two checks need no cabinet and stand before the gcab check, so they run on every
  // machine.
  EXPECT_EQ(packageErrorOf(testData("one_paragraph.one")), "This is not a OneNote notebook package (.onepkg)");
  EXPECT_EQ(packageErrorOf({}), "This is not a OneNote notebook package (.onepkg)");
  REQUIRE_GCAB();
  const auto noToc = buildPackage({{"A.one", testData("one_paragraph.one")}});
  EXPECT_EQ(packageErrorOf(noToc), "The package holds no notebook table of contents (.onetoc2)");
  const auto whole = buildPackage({{"Open Notebook.onetoc2", testData("empty_contents.onetoc2")},
                                   {"A.one", testData("one_paragraph.one")}});
  // Cuts inside the cabinet's header, which is at least 36 bytes long, shortly after it, in the
  // middle, and one byte before the end.
  for (std::size_t length : {std::size_t{10}, std::size_t{60}, whole.size() / 2, whole.size() - 1}) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    // Each cut may fail at a different step, so only a word common to the messages is asked for.
    // "(no error)" does not contain it, so a cut package that reads fails here.
    EXPECT_NE(packageErrorOf(cut).find("package"), std::string::npos) << length;
  }
}

}  // namespace
}  // namespace quillet::onenote_reader
