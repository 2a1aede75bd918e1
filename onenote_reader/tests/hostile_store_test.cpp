/*
 * These tests build stores that are damaged, loop, or name the same content many times, and check
 * how reading ends. Local trouble, such as a loop among elements or a missing object, costs only
 * the content concerned and leaves a warning, with the rest of the page still read. Trouble with
 * the store as a whole ends in a ParseError or a TooComplexError. Most tests list objects, let a
 * StoreBuilder lay them out as a file with the page node as root, and pass the bytes through
 * parser and converter.
 */
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/ink_path.h>
#include <onenote_reader/one/page_walker.h>
#include <onenote_reader/one/section_reader.h>
#include <onenote_reader/tests/hostile_files.h>

#include <gtest/gtest.h>

#include <functional>

namespace quillet::onenote_reader {
namespace {

using namespace onenote;
using test_support::StoreBuilder;
using test_support::TestObject;
using test_support::TestProperty;
using test_support::testGuid;

// All ids share one GUID and differ by number, so objects refer to each other simply by n.
ExGuid pageObject(std::uint32_t n) { return {testGuid(5), n}; }

// An empty list leaves its property out altogether instead of storing an empty one. Children are
// elements nested below this one, while contents are what it shows itself, such as a text, a table
// or an ink container.
TestObject element(std::uint32_t n, std::vector<ExGuid> children, std::vector<ExGuid> contents = {}) {
  TestObject object{pageObject(n), jcid::outlineElementNode, {}, {}};
  if (!children.empty()) object.properties.push_back(TestProperty::ids(prop::elementChildNodes, std::move(children)));
  if (!contents.empty()) object.properties.push_back(TestProperty::ids(prop::contentChildNodes, std::move(contents)));
  return object;
}

// A page node holding one outline whose items are the given elements.
std::vector<TestObject> pageWithOutline(std::vector<TestObject> objects, std::vector<ExGuid> outlineItems) {
  // The page node takes number 1000 and the outline 1001. Callers pass pageObject(1000) to the
  // builder as the root, so the two places have to agree.
  objects.push_back({pageObject(1000), jcid::pageNode, {TestProperty::ids(prop::elementChildNodes, {pageObject(1001)})}, {}});
  objects.push_back({pageObject(1001), jcid::outlineNode, {TestProperty::ids(prop::elementChildNodes, std::move(outlineItems))}, {}});
  return objects;
}

// Exceptions pass through. Tests that expect a refusal by the parser call readSectionBytes
// directly, which shows that the error comes before conversion.
OneNoteSection readBuilt(const std::vector<std::uint8_t>& file) { return convertSection(readSectionBytes(file, "Built")); }

// An empty list has depth 0 and an element without children depth 1, so an element with one child
// gives 2. Items other than elements add nothing.
std::size_t elementDepth(const std::vector<OneNoteOutlineItem>& items) {
  std::size_t deepest = 0;
  for (const auto& item : items) {
    if (item.isElement()) deepest = std::max(deepest, 1 + elementDepth(item.asElement().children));
  }
  return deepest;
}

// Finds part of a message in any warning, so it says nothing about how many there are. Tests that
// care about the number check the size of the list themselves.
bool hasWarning(const OneNoteSection& section, const std::string& part) {
  return std::any_of(section.warnings.begin(), section.warnings.end(),
                     [&](const OneNoteWarning& w) { return w.message.find(part) != std::string::npos; });
}

TEST(HostileStore, AReferenceLoopIsCutWithAWarningOfItsPage) {
  // The element lists itself among its children.
  StoreBuilder builder;
  // Object 1 is both the outline's item and its own child, the shortest loop there can be.
  const auto file = builder.section(pageWithOutline({element(1, {pageObject(1)})}, {pageObject(1)}), pageObject(1000));
  const OneNoteSection section = readBuilt(file);
  const OneNotePage& page = section.pageSeries.at(0).pages.at(0);
  EXPECT_EQ(page.title, "Test page");
  const auto& items = page.contents.at(0).asOutline().items;
  ASSERT_EQ(items.size(), 1u);
  // The element itself stays. Only the reference that leads back to it is dropped.
  EXPECT_TRUE(items[0].asElement().children.empty());
  // Has to stop the test on failure, because front() below needs a warning to be there.
  ASSERT_TRUE(hasWarning(section, "refers back to itself"));
  const auto& warning = section.warnings.front();
  EXPECT_EQ(warning.pageId, page.id);
  EXPECT_EQ(warning.pageTitle, "Test page");
}

TEST(HostileStore, RevisionsThatBuildOnThemselvesAreReadOnceWithAWarning) {
  StoreBuilder builder;
  // Set before section() is called, since that call lays out the revisions.
  builder.revisionsBuildOnThemselves = true;
  const OneNoteSection section = readBuilt(builder.section(pageWithOutline({element(1, {})}, {pageObject(1)}), pageObject(1000)));
  // One item, not two: going round the loop must not add the page's content again.
  EXPECT_EQ(section.pageSeries.at(0).pages.at(0).contents.at(0).asOutline().items.size(), 1u);
  EXPECT_TRUE(hasWarning(section, "depend on each other in a loop"));
}

TEST(HostileStore, NestingBeyondTheCapStopsThereWithAWarning) {
  // A chain of 3000 elements, each the only child of the one before.
  std::vector<TestObject> chain;
  for (std::uint32_t n = 1; n <= 3000; ++n) chain.push_back(element(n, n < 3000 ? std::vector<ExGuid>{pageObject(n + 1)} : std::vector<ExGuid>{}));
  StoreBuilder builder;
  const OneNoteSection section = readBuilt(builder.section(pageWithOutline(chain, {pageObject(1)}), pageObject(1000)));
  const auto& items = section.pageSeries.at(0).pages.at(0).contents.at(0).asOutline().items;
  // Measured against the reader's own constant, so the test follows when the cap changes. The cast
  // avoids comparing signed with unsigned.
  EXPECT_LT(elementDepth(items), static_cast<std::size_t>(kMaxContentDepth));
  // Guards against a reader that passes the check above by dropping the whole chain.
  EXPECT_GT(elementDepth(items), 10u);
  EXPECT_TRUE(hasWarning(section, "levels deep"));
}

TEST(HostileStore, MissingDamagedAndUnknownContentIsLeftOutInItsPlace) {
  // A type the reader does not know. It is well formed, unlike the next object, so it has to come
  // out as unknown content rather than as damage.
  TestObject unknown{pageObject(2), 0x00060058, {}, {}};
  // An outline element whose id stream claims sixteen million ids.
  TestObject damaged{pageObject(3), jcid::outlineElementNode, {}, {0xFF, 0xFF, 0xFF, 0x00, 0, 0}};
  TestObject text{pageObject(4), jcid::richTextNode, {TestProperty::text(prop::richEditTextUnicode, u"Über\uFDDFall")}, {}};
  StoreBuilder builder;
  // The element names a text, the unknown object and object 77, which is never declared. The
  // outline names that element and the damaged one.
  const auto file = builder.section(
      pageWithOutline({unknown, damaged, text, element(1, {}, {pageObject(4), pageObject(2), pageObject(77)})},
                      {pageObject(1), pageObject(3)}),
      pageObject(1000));
  const OneNoteSection section = readBuilt(file);
  const auto& items = section.pageSeries.at(0).pages.at(0).contents.at(0).asOutline().items;
  // The outline named two elements, and the damaged one leaves no empty item behind.
  ASSERT_EQ(items.size(), 1u);
  const auto& contents = items[0].asElement().contents;
  // Three references give two contents: the undeclared object is left out and counted in a
  // warning, while the unknown one keeps its place.
  ASSERT_EQ(contents.size(), 2u);
  // The field mark inside the text is taken out.
  EXPECT_EQ(contents[0].asRichText().text, "Überall");
  EXPECT_TRUE(contents[1].isUnknown());
  EXPECT_TRUE(hasWarning(section, "Damaged content was left out"));
  EXPECT_TRUE(hasWarning(section, "1 object that the page refers to is missing"));
}

TEST(HostileStore, ATableInsideATableCellComesOutInsideTheCell) {
  // Each of these three helpers takes its own number and the number of the single object it holds,
  // so a nesting can be written as a chain of pairs.
  auto table = [](std::uint32_t n, std::uint32_t row) {
    return TestObject{pageObject(n), jcid::tableNode,
                      {TestProperty::u32(prop::rowCount, 1), TestProperty::u32(prop::columnCount, 1),
                       TestProperty::ids(prop::elementChildNodes, {pageObject(row)})},
                      {}};
  };
  auto row = [](std::uint32_t n, std::uint32_t cell) {
    return TestObject{pageObject(n), jcid::tableRowNode, {TestProperty::ids(prop::elementChildNodes, {pageObject(cell)})}, {}};
  };
  auto cell = [](std::uint32_t n, std::uint32_t inner) {
    return TestObject{pageObject(n), jcid::tableCellNode,
                      {TestProperty::ids(prop::elementChildNodes, {pageObject(inner)}),
                       TestProperty::u32(prop::cellBackgroundColor, 0x00332211)},
                      {}};
  };
  // From the outside in: table 10, row 11, cell 12, element 13, then table 20, row 21, cell 22 and
  // the empty element 23. The inner table hangs on element 13 as content, not as a child.
  std::vector<TestObject> objects{table(10, 11), row(11, 12), cell(12, 13), element(13, {}, {pageObject(20)}),
                                  table(20, 21), row(21, 22), cell(22, 23), element(23, {}, {})};
  objects.push_back(element(1, {}, {pageObject(10)}));
  StoreBuilder builder;
  const OneNoteSection section = readBuilt(builder.section(pageWithOutline(objects, {pageObject(1)}), pageObject(1000)));
  const auto& outer = section.pageSeries.at(0).pages.at(0).contents.at(0).asOutline().items.at(0).asElement().contents.at(0).asTable();
  EXPECT_EQ(outer.rowCount, 1u);
  const OneNoteTableCell& outerCell = outer.rows.at(0).cells.at(0);
  // The lowest byte of the stored number is red: 0x00332211 gives red 0x11, green 0x22 and blue
  // 0x33. The top byte is 0, yet the colour comes out opaque, with alpha 255.
  EXPECT_EQ(outerCell.backgroundColor, (OneNoteColor{255, 0x11, 0x22, 0x33}));
  EXPECT_TRUE(outerCell.contents.at(0).contents.at(0).isTable());
  EXPECT_TRUE(section.warnings.empty());
}

TEST(HostileStore, ALoopingFileNodeListIsDamageNotAnEndlessRead) {
  StoreBuilder builder;
  StoreBuilder::Ref root = builder.list({StoreBuilder::node(0x004, StoreBuilder::exGuidBytes({testGuid(1), 1}))});
  builder.commitLastList(1000);
  auto file = builder.finish(root);
  // Point the fragment's next reference at itself.
  std::memcpy(file.data() + root.offset + root.size - 20, &root.offset, 8);
  // The reference is an 8-byte offset followed by a 4-byte size. It starts 20 bytes before the
  // fragment's end, so the size sits at 12 bytes before it, and the last 8 bytes stay as they are.
  std::memcpy(file.data() + root.offset + root.size - 12, &root.size, 4);
  try {
    readSectionBytes(file, "Built");
    // Reached only if the read returns, so a reader that quietly stops at the loop fails the test
    // too.
    FAIL() << "read";
  } catch (const ParseError& error) {
    // The message is checked as well, because a ParseError for some other reason would not show
    // that the loop was noticed.
    EXPECT_NE(std::string(error.what()).find("loops"), std::string::npos) << error.what();
  }
}

TEST(HostileStore, AStrokeNamedAThousandTimesIsReadOnce) {
  // Path: two values, x 5 and y 4.
  TestObject stroke{pageObject(3), jcid::inkStrokeNode, {TestProperty{prop::inkPath, {4, 10, 8}}}, {}};
  // One id repeated a thousand times costs a few bytes each, while reading the stroke anew for
  // each would multiply the work and the result.
  TestObject data{pageObject(2), jcid::inkDataNode, {TestProperty::ids(prop::inkStrokes, std::vector<ExGuid>(1000, pageObject(3)))}, {}};
  TestObject container{pageObject(1), jcid::inkContainer, {TestProperty::ids(prop::inkData, {pageObject(2)})}, {}};
  std::vector<TestObject> objects{stroke, data, container};
  objects.push_back({pageObject(1000), jcid::pageNode, {TestProperty::ids(prop::elementChildNodes, {pageObject(1)})}, {}});
  StoreBuilder builder;
  const OneNoteSection section = readBuilt(builder.section(objects, pageObject(1000)));
  const OneNoteInk& ink = section.pageSeries.at(0).pages.at(0).contents.at(0).asInk();
  ASSERT_EQ(ink.strokes.size(), 1u);
  // The path's bytes 4, 10, 8 are halved when read, their lowest bit being the sign: a count of 2,
  // then 5 for x and 4 for y.
  EXPECT_EQ(ink.strokes[0].path, (std::vector<OneNoteInkPoint>{{5, 4}}));
  EXPECT_TRUE(hasWarning(section, "named more than once"));
}

TEST(HostileStore, StoredDataNamedOverAndOverIsCopiedOnlyUpToTheSectionsWorth) {
  // Forty pictures on the page, all naming the same 300 kB of stored data.
  StoreBuilder builder;
  const Guid stored = testGuid(40);
  builder.fileData.push_back({stored, std::vector<std::uint8_t>(300000, 0x89)});
  // The object between the pictures and the data. It names the stored bytes by GUID in its
  // reference text, and its extension is where the pictures get theirs from.
  std::vector<TestObject> objects{{pageObject(2), 0x00080039, {}, {}, "<ifndf>{" + stored.toString() + "}", ".png"}};
  std::vector<ExGuid> pictures;
  // Numbers 10 to 49. A copy for each would make 40 times 300,000 bytes, 12 MB, out of data stored
  // once.
  for (std::uint32_t n = 10; n < 50; ++n) {
    objects.push_back({pageObject(n), jcid::imageNode, {TestProperty::ids(prop::pictureContainer, {pageObject(2)})}, {}});
    pictures.push_back(pageObject(n));
  }
  objects.push_back({pageObject(1000), jcid::pageNode, {TestProperty::ids(prop::elementChildNodes, pictures)}, {}});
  const OneNoteSection section = readBuilt(builder.section(objects, pageObject(1000)));
  const auto& contents = section.pageSeries.at(0).pages.at(0).contents;
  // No picture is dropped when the copying stops. Only the first and the last are looked at below,
  // so the test does not fix where in between the limit falls.
  ASSERT_EQ(contents.size(), 40u);
  EXPECT_EQ(contents[0].asImage().extension, "png");
  ASSERT_TRUE(contents[0].asImage().data);
  EXPECT_EQ(contents[0].asImage().data->size(), 300000u);
  // Later ones keep their size and lose their copy.
  EXPECT_FALSE(contents[39].asImage().data);
  // The size is kept apart from the data, so a picture without its copy can still tell how large
  // it was.
  EXPECT_EQ(contents[39].asImage().size, 300000u);
  EXPECT_TRUE(hasWarning(section, "named more often"));
}

TEST(HostileStore, APasswordProtectedSectionIsRefusedWithAClearError) {
  StoreBuilder builder;
  // The data encryption key of a protected section.
  builder.extraRevisionNodes.push_back(StoreBuilder::node(0x07C, {}, builder.append(std::vector<std::uint8_t>(16, 0)), 1));
  // The page itself is empty, and the key's node was added before this call so that it becomes
  // part of the revision.
  const auto file = builder.section(pageWithOutline({}, {}), pageObject(1000));
  try {
    readSectionBytes(file, "Built");
    FAIL() << "read";
  } catch (const ParseError& error) {
    EXPECT_NE(std::string(error.what()).find("protected by a password"), std::string::npos) << error.what();
  }
}

TEST(HostileStore, ContentNamedOverAndOverIsRefusedAsTooComplexWhileModestSharingReads) {
  // Constructing the store is the whole read here, so these cases have to be refused before any
  // page is looked at.
  const auto readStore = [](const std::vector<std::uint8_t>& file) { RevisionStore store(file); };
  const auto readPage = [](const std::vector<std::uint8_t>& file) { (void)readBuilt(file); };
  // Each case has two files of the same shape. The modest one must read, which keeps a reader from
  // passing by refusing all sharing.
  struct Case {
    const char* name;
    std::function<void(const std::vector<std::uint8_t>&)> read;
    std::vector<std::uint8_t> modest;
    std::vector<std::uint8_t> hostile;
  };
  // The modest id table has 50 entries copied 4 times, 200 in all, against 1000 times 3000. The
  // manifest list stands for 3 times 200 declarations, against 1500 times 200, or 300,000.
  const std::vector<Case> cases{
      // 73 kB that would build a table of three million entries.
      {"id table copies", readStore, test_support::idTableCopiedOverAndOver(50, 4),
       test_support::idTableCopiedOverAndOver(1000, 3000)},
      // 50 kB that would give 1200 alternative texts of 8000 characters.
      {"shared property set", readPage, test_support::picturesSharingOneAltText(3, 100),
       test_support::picturesSharingOneAltText(1200, 8000)},
      {"shared manifest list", readStore, test_support::spacesSharingOneManifest(3, 200),
       test_support::spacesSharingOneManifest(1500, 200)},
  };
  for (const Case& c : cases) {
    EXPECT_NO_THROW(c.read(c.modest)) << c.name;
    try {
      c.read(c.hostile);
      // Does not return, so the cases after this one still run.
      ADD_FAILURE() << c.name << " read";
    } catch (const TooComplexError& error) {
      EXPECT_NE(std::string(error.what()).find("too complex"), std::string::npos) << error.what();
    }
  }
  // Shared, the set reads the same for every picture.
  const OneNoteSection section = readBuilt(test_support::picturesSharingOneAltText(3, 100));
  const auto& contents = section.pageSeries.at(0).pages.at(0).contents;
  ASSERT_EQ(contents.size(), 3u);
  // The last picture is checked, since a set that is used up or moved away by its first reader
  // would leave the later ones empty.
  EXPECT_EQ(contents[2].asImage().altText, std::string(100, 'a'));
}

TEST(HostileStore, ObjectsInsideParagraphsAndPrintoutsThatCannotBeReadAreNamedInAPageWarning) {
  constexpr std::uint32_t paragraphStyleObject = 0x0012004D;
  // As part of a run's style, this flag says that the run stands for an object and not for typed
  // text.
  TestProperty embedded{prop::textRunIsEmbeddedObject};
  embedded.boolValue = true;
  const TestObject embeddingStyle{pageObject(6), paragraphStyleObject, {embedded}, {}};
  const TestObject plainStyle{pageObject(7), paragraphStyleObject, {TestProperty::u32(prop::languageId, 1033)}, {}};
  // Two runs: the first an embedded object, the second "b".
  auto paragraph = [](std::vector<TestProperty> extra) {
    // The boundary at 1 splits "ab": "a" gets style 6, the embedding one, and "b" gets style 7.
    // Cases add the embedded object itself through extra.
    std::vector<TestProperty> properties{TestProperty::text(prop::richEditTextUnicode, u"ab"),
                                         TestProperty{prop::textRunIndex, {1, 0, 0, 0}, {}, {}, false},
                                         TestProperty::ids(prop::textRunFormatting, {pageObject(6), pageObject(7)})};
    properties.insert(properties.end(), extra.begin(), extra.end());
    return TestObject{pageObject(4), jcid::richTextNode, properties, {}};
  };
  // Has the same number as the paragraph, so either can be the single content of element 1.
  auto picture = [](std::vector<TestProperty> properties) { return TestObject{pageObject(4), jcid::imageNode, properties, {}}; };
  // Names stored data that no case adds to the builder, so the object is there but its bytes are
  // not.
  auto storedObject = [](std::uint32_t type, const char* extension) {
    return TestObject{pageObject(8), type, {}, {}, "<ifndf>{00000000-0000-0000-0000-000000000001}", extension};
  };
  const TestObject ink{pageObject(8), jcid::inkContainer, {}, {}};
  constexpr std::uint32_t pictureFile = 0x00080039;
  // An object-id property that the reader does not know.
  constexpr std::uint32_t unknownReference = 0x20003FF0;
  struct Case {
    const char* name;
    std::vector<TestObject> objects;
    const char* warning;  // null: none
    bool inkRead;
  };
  // The plain paragraph redefines object 6 as a style without the flag, so the same two runs are
  // ordinary text and no warning is due. The two picture cases differ in how object 8 is reached:
  // through a property the reader does not know, or through the picture's own container.
  const std::vector<Case> cases{
      {"an embedded object's run without its object", {paragraph({}), embeddingStyle, plainStyle}, "other than ink", false},
      {"an embedded picture", {paragraph({TestProperty::ids(prop::textRunDataObject, {pageObject(8)})}), embeddingStyle,
                               plainStyle, storedObject(pictureFile, ".png")}, "other than ink", false},
      {"typed text beside ink", {paragraph({TestProperty::ids(prop::textRunDataObject, {pageObject(8)})}), embeddingStyle,
                                 plainStyle, ink}, "shows its ink only", true},
      {"plain paragraph", {paragraph({}), plainStyle, TestObject{pageObject(6), paragraphStyleObject, {}, {}}}, nullptr, false},
      {"printed document beside the picture, not stored",
       {picture({TestProperty::ids(unknownReference, {pageObject(8)})}), storedObject(jcid::xpsContainer, ".xps")},
       "printout is not in the file", false},
      {"plain picture", {picture({TestProperty::ids(prop::pictureContainer, {pageObject(8)})}), storedObject(pictureFile, ".png")},
       nullptr, false},
  };
  for (const Case& c : cases) {
    // A copy, as the cases are const and the element that holds object 4 is added here.
    std::vector<TestObject> objects = c.objects;
    objects.push_back(element(1, {}, {pageObject(4)}));
    StoreBuilder builder;
    const OneNoteSection section = readBuilt(builder.section(pageWithOutline(objects, {pageObject(1)}), pageObject(1000)));
    const OneNotePage& page = section.pageSeries.at(0).pages.at(0);
    // What can be read still is.
    const auto& contents = page.contents.at(0).asOutline().items.at(0).asElement().contents;
    ASSERT_EQ(contents.size(), 1u) << c.name;
    if (contents[0].isRichText()) {
      // The text stays whole, including the "a" that stands at the embedded object's place.
      EXPECT_EQ(contents[0].asRichText().text, "ab") << c.name;
      EXPECT_EQ(contents[0].asRichText().embeddedObjects.size(), c.inkRead ? 1u : 0u) << c.name;
    }
    if (c.warning == nullptr) {
      EXPECT_TRUE(section.warnings.empty()) << c.name << ": " << section.warnings.at(0).message;
      continue;
    }
    // Exactly one, so the same trouble must not be reported twice.
    ASSERT_EQ(section.warnings.size(), 1u) << c.name;
    EXPECT_NE(section.warnings[0].message.find(c.warning), std::string::npos) << c.name << ": " << section.warnings[0].message;
    EXPECT_EQ(section.warnings[0].pageId, page.id) << c.name;
  }
}

TEST(HostileStore, InkPathCountsBeyondTheirBytesAreDamage) {
  // Twice 2^40 values announced in a few bytes.
  const std::vector<std::uint8_t> path{0x80, 0x80, 0x80, 0x80, 0x80, 0x40, 0x02, 0x04};
  // Seven bits a byte, lowest first: five bytes of 0x80 add nothing, and 0x40 in the sixth is 64
  // times 2^35, or 2^41. Halved for the sign bit, that is 2^40 values with two bytes left. It has
  // to be a ParseError, so setting memory aside for the count before checking it, and failing
  // there, would not pass.
  EXPECT_THROW(decodeInkPath(path, 2, 0, 1), ParseError);
  // Two points: x 5 and 3, y 4 and -2 (sign in the lowest bit).
  const std::vector<std::uint8_t> small{8, 10, 6, 8, 5};
  const auto points = decodeInkPath(small, 2, 0, 1);
  // The first byte, 8, is a count of 4, and two values to a point give two points. All x come
  // first, 10 and 6, then all y, 8 and 5. The values are taken as they are and not summed, so the
  // second x is 3 and not 8.
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].x, 5.0f);
  EXPECT_EQ(points[1].x, 3.0f);
  EXPECT_EQ(points[0].y, 4.0f);
  EXPECT_EQ(points[1].y, -2.0f);
  // No bytes at all is a path without points, not damage, although even the count is missing.
  EXPECT_TRUE(decodeInkPath({}, 2, 0, 1).empty());
}

}  // namespace
}  // namespace quillet::onenote_reader
