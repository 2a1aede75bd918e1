// Page entries of the archive: naming, order, insertion, renaming, moving
// and removal, as the entry names show them.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Renames = std::vector<std::pair<QString, QString>>;

// A page whose extra data names it, to tell pages apart after moves.
DocumentPage taggedPage(const QString& tag) { return DocumentPage({.extra = {{"tag", JsonValue(tag)}}}); }

QString tagOf(const NoteData& doc, const QString& stemOrName) {
  const auto p = doc.getPage(stemOrName);
  return p ? p->extra().find("tag")->toQString() : QStringLiteral("<none>");
}

// The tag is the name decoded from the stem, so "1.b" holds the tag "b". It is part of the stored
// text and stays the same when the entry is renamed, which shows where a moved page came from.
QByteArray entryText(const QString& stem) {
  return QByteArray::fromStdString(taggedPage(NoteData::getPageNameFromRealName(stem)).toJsonText());
}

// Writes the entries directly through setAsset, past the naming and numbering of addPage and
// setPage, so that stems with gaps or without an index can be set up. Changes return a new
// document, hence the reassignment.
NoteData withPages(const QStringList& stems) {
  NoteData doc;
  for (const auto& stem : stems) doc = doc.setAsset("QLET/pages/" + stem + ".json", entryText(stem));
  return doc;
}

// The callback holds a reference: the vector must outlive it. Pairs are kept in the order they are
// reported, which the tests compare too.
NoteData::RenameCallback recordInto(Renames& renames) {
  return [&renames](const QString& from, const QString& to) { renames.emplace_back(from, to); };
}

TEST(PageEntriesTest, StemsCarryIndexAndName) {
  struct Case {
    const char* stem;
    std::int64_t index;
    const char* name;
  };
  const NoteData doc = withPages({"2.Chapter 1.2", "default", "x.y", "-1.z", "0."});
  // The stem splits at its first dot, so "2.Chapter 1.2" is index 2 with the name "Chapter 1.2".
  // In "x.y" the part before the dot is no number: the index is -1, yet that part is still left
  // out of the name.
  for (const Case& c : {Case{"2.Chapter 1.2", 2, "Chapter 1.2"}, Case{"default", -1, "default"}, Case{"x.y", -1, "y"},
                        Case{"-1.z", -1, "z"}, Case{"0.", 0, ""}}) {
    EXPECT_EQ(NoteData::getPageNameFromRealName(c.stem), c.name);
    EXPECT_EQ(doc.getPageIndex(c.stem), c.index) << c.stem;
  }
  // Unnumbered pages sort first; equal indices keep the listing order.
  EXPECT_EQ(doc.getPages(true), (QStringList{"default", "x.y", "-1.z", "0.", "2.Chapter 1.2"}));
  EXPECT_EQ(doc.getPages(), (QStringList{"default", "y", "z", "", "Chapter 1.2"}));
  EXPECT_EQ(doc.getPageIndex("Chapter 1.2"), std::nullopt);  // only stems
}

TEST(PageEntriesTest, PagesAreFoundByStemOrName) {
  const NoteData doc = withPages({"0.a", "1.b"});
  EXPECT_EQ(tagOf(doc, "b"), "b");
  EXPECT_EQ(tagOf(doc, "1.b"), "b");
  EXPECT_EQ(doc.getRawPage("b"), doc.getRawPage("1.b"));
  EXPECT_EQ(doc.getFirstPage(), doc.getPage("a"));
  EXPECT_EQ(doc.getPage("c"), std::nullopt);
  // An entry that does not parse reads as no page; getPage does not throw for it.
  EXPECT_EQ(doc.setAsset("QLET/pages/1.b.json", "not json").getPage("b"), std::nullopt);
  EXPECT_EQ(doc.getPagesWithNames(), (std::vector<PageName>{{"a", "0.a"}, {"b", "1.b"}}));
  // Pages in a folder below the pages are no pages.
  EXPECT_EQ(doc.setAsset("QLET/pages/sub/2.c.json", "{}").getPages(), (QStringList{"a", "b"}));
}

TEST(PageEntriesTest, AddingFindsAFreeName) {
  // A taken name gets a number after a space, and the index is the page count: with "Page" and
  // "Page 1" present, the third page becomes "2.Page 2".
  auto [one, s1] = NoteData().addPage(taggedPage("p"), "Page");
  auto [two, s2] = one.addPage(taggedPage("p"), "Page");
  auto [three, s3] = two.addPage(taggedPage("p"), "Page", false);
  EXPECT_EQ(three.getPages(true), (QStringList{"0.Page", "1.Page 1", "2.Page 2"}));
  EXPECT_EQ(s2, "1.Page 1");

  auto [e1, t1] = NoteData().addPage(taggedPage(""), "");
  auto [e2, t2] = e1.addPage(taggedPage(""), "");
  EXPECT_EQ(e2.getPages(), (QStringList{"1", "2"}));
  // The first number no page is named: the gap, then after the last.
  auto [f1, u1] = withPages({"0.1", "1.2", "2.4", "3.x"}).addPage(taggedPage(""), "");
  auto [f2, u2] = f1.addPage(taggedPage(""), "");
  EXPECT_EQ(f2.getPages(), (QStringList{"1", "2", "4", "x", "3", "5"}));

  // After a removal the new page takes the count as its index.
  auto [gap, g] = withPages({"0.a", "2.b"}).addPage(taggedPage("c"), "c");
  // Two pages are left, so the index is 2 although "2.b" has it already. The stems still differ by
  // name, so neither entry overwrites the other.
  EXPECT_EQ(g, "2.c");
  EXPECT_EQ(gap.getPageIndex("2.c"), 2);

  // A name that is another page's stem would write over that page.
  auto [safe, s] = withPages({"0.a"}).addPage(taggedPage("new"), "0.a");
  EXPECT_EQ(s, "1.0.a 1");
  EXPECT_EQ(tagOf(safe, "0.a"), "a");

  // The NUL is appended as a QChar because a C string literal would end at it.
  EXPECT_THROW(NoteData().addPage(taggedPage(""), QString("a") + QChar(0)), InvalidEntryNameError);
}

TEST(PageEntriesTest, ANameKeepsItsFolderPathAndTheEntryStaysInThePagesFolder) {
  struct Case {
    const char* name;
    const char* stem;
  };
  // "/", "\" and "%" are stored as %2F, %5C and %25, so a name can't open a folder or climb out of
  // one. Escaping "%" as well keeps the way back exact: "100%/2F" becomes "100%25%2F2F" and
  // decodes to the same name.
  for (const Case& c : {Case{"Chapter 1/Intro", "0.Chapter 1%2FIntro"}, Case{"../..\\x", "0...%2F..%5Cx"},
                        Case{"100%/2F", "0.100%25%2F2F"}, Case{"/", "0.%2F"}}) {
    auto [doc, stem] = NoteData().addPage(taggedPage(c.name), c.name);
    EXPECT_EQ(stem, c.stem);
    EXPECT_TRUE(doc.getAsset("QLET/pages/" + stem + ".json")) << c.name;
    EXPECT_EQ(doc.getPages(), QStringList{c.name});
    EXPECT_EQ(tagOf(doc, c.name), c.name);  // found by the name shown
  }
  // "%of" is no hex escape, so it is left as it stands when decoded.
  const NoteData doc = withPages({"0.a", "1.50%off"});  // a "%" of its own, from before
  EXPECT_EQ(doc.getPages(), (QStringList{"a", "50%off"}));
  auto [moved, stem] = doc.renamePage("a", "Part/a");
  EXPECT_EQ(stem, "0.Part%2Fa");
  EXPECT_EQ(moved.getPagesWithNames(), (std::vector<PageName>{{"Part/a", "0.Part%2Fa"}, {"50%off", "1.50%off"}}));
  EXPECT_EQ(moved.renamePage("1.50%off", "Part/a").second, "1.Part%2Fa 2");
}

TEST(PageEntriesTest, AnEmptyNameGivesTheStemWithADot) {
  // Unlike addPage, setPage keeps an empty name instead of choosing a number.
  auto [doc, stem] = NoteData().setPage(taggedPage("e"), "");
  EXPECT_EQ(stem, "0.");
  EXPECT_TRUE(doc.getAsset("QLET/pages/0..json"));
  EXPECT_EQ(doc.getPages(), QStringList{""});
}

TEST(PageEntriesTest, InsertingShiftsThePagesAbove) {
  Renames renames;
  // No page is named "n", so it is inserted at index 1, and the pages from index 1 up move by one.
  auto [doc, stem] = withPages({"0.a", "1.b", "2.c"}).setPage(taggedPage("n"), "n", 1, recordInto(renames));
  EXPECT_EQ(stem, "1.n");
  EXPECT_EQ(doc.getPages(true), (QStringList{"0.a", "1.n", "2.b", "3.c"}));
  EXPECT_EQ(renames, (Renames{{"1.b", "2.b"}, {"2.c", "3.c"}}));
  EXPECT_EQ(tagOf(doc, "3.c"), "c");
}

TEST(PageEntriesTest, WritingAnExistingPageStaysInPlace) {
  Renames renames;
  // The name exists, so the page is overwritten where it is: the index 0 is not used and no rename
  // is reported.
  auto [doc, stem] = withPages({"0.a", "1.b", "2.c"}).setPage(taggedPage("B"), "b", 0, recordInto(renames));
  EXPECT_EQ(stem, "1.b");
  EXPECT_EQ(doc.getPages(true), (QStringList{"0.a", "1.b", "2.c"}));
  EXPECT_EQ(tagOf(doc, "b"), "B");
  EXPECT_TRUE(renames.empty());
}

TEST(PageEntriesTest, RenamingKeepsTheIndex) {
  const NoteData doc = withPages({"0.a", "1.b", "2.c"});
  auto [renamed, stem] = doc.renamePage("b", "x");
  EXPECT_EQ(stem, "1.x");
  EXPECT_EQ(renamed.getPages(true), (QStringList{"0.a", "1.x", "2.c"}));
  EXPECT_EQ(tagOf(renamed, "x"), "b");

  // A clash on renaming is numbered from 2 here, where addPage starts at 1. The page's own name is
  // no clash, as the next case shows.
  EXPECT_EQ(doc.renamePage("1.b", "c").second, "1.c 2");
  EXPECT_EQ(doc.renamePage("b", "b").second, "1.b");
  EXPECT_EQ(doc.renamePage("b", "2.c").second, "1.2.c 2");  // another page's stem is taken too
  auto [same, unknown] = doc.renamePage("zzz", "q");
  EXPECT_EQ(unknown, "zzz");
  EXPECT_EQ(same.getPages(true), doc.getPages(true));
  // "[]" is valid JSON but no page record, so the rename leaves the listing as it was.
  const NoteData broken = doc.setAsset("QLET/pages/1.b.json", "[]");
  EXPECT_EQ(broken.renamePage("b", "q").first.getPages(true), doc.getPages(true));
}

TEST(PageEntriesTest, RenamingAnUnnumberedPageRenumbersTheOthers) {
  // The renamed page keeps its index -1, now written out in the stem, while the others are
  // numbered from 0: 3 becomes 0 and 5 becomes 1.
  auto [doc, stem] = withPages({"default", "3.a", "5.b"}).renamePage("default", "Start");
  EXPECT_EQ(stem, "-1.Start");
  EXPECT_EQ(doc.getPages(true), (QStringList{"-1.Start", "0.a", "1.b"}));
  EXPECT_EQ(tagOf(doc, "Start"), "default");
}

TEST(PageEntriesTest, MovingRenumbersAndReports) {
  const NoteData doc = withPages({"0.a", "1.b", "2.c"});
  Renames renames;
  const NoteData front = doc.reorderPage("2.c", 0, recordInto(renames));
  EXPECT_EQ(front.getPages(true), (QStringList{"0.c", "1.a", "2.b"}));
  // Renames are reported in the order before the move, so the moved page comes last here.
  EXPECT_EQ(renames, (Renames{{"0.a", "1.a"}, {"1.b", "2.b"}, {"2.c", "0.c"}}));
  EXPECT_EQ(tagOf(front, "0.c"), "c");

  // The page takes index 2 and "2.c" moves up to 3, while "1.b" stays, leaving index 0 empty.
  // Without an index the page goes after the last one, at 3.
  EXPECT_EQ(doc.reorderPage("0.a", 2).getPages(true), (QStringList{"1.b", "2.a", "3.c"}));
  EXPECT_EQ(doc.reorderPage("0.a", std::nullopt).getPages(true), (QStringList{"1.b", "2.c", "3.a"}));
  EXPECT_EQ(doc.reorderPage("1.b", 1).state(), doc.state());
  EXPECT_EQ(doc.reorderPage("nope", 0).state(), doc.state());
}

TEST(PageEntriesTest, ShiftedPagesKeepWhatTheirRecordCannotRead) {
  // A page that does not read as a record still moves with its bytes intact.
  const NoteData doc = withPages({"0.a"}).setAsset("QLET/pages/1.odd.json", R"({"layers":"not a list"})");
  // Inserting at 0 moves both pages, the unreadable one included.
  auto [shifted, stem] = doc.setPage(taggedPage("n"), "n", 0);
  EXPECT_EQ(shifted.getPages(true), (QStringList{"0.n", "1.a", "2.odd"}));
  EXPECT_EQ(shifted.getAsset("QLET/pages/2.odd.json"), R"({"layers":"not a list"})");
}

TEST(PageEntriesTest, RemovingTakesOnlyTheStem) {
  const NoteData doc = withPages({"0.a", "1.b"});
  // The remaining page keeps index 1; removal does not close the gap. The name "a", which getPage
  // would accept, matches no stem and removes nothing.
  EXPECT_EQ(doc.removePage("0.a").getPages(true), QStringList{"1.b"});
  EXPECT_EQ(doc.removePage("a").getPages(true), (QStringList{"0.a", "1.b"}));
}

}  // namespace
}  // namespace quillet
