/*
 * Runs small in-memory pictures, SVGs, texts, pages and archives through the import service and
 * checks what comes back. Each test takes a service from the fixture, drives its coroutine to the
 * end with run and looks into the optional ImportResult. Input that cannot be read shows up as an
 * empty optional together with a message in the scripted dialogs, while a cancelled chooser gives
 * an empty optional and no message. A given position places the elements directly; without one the
 * result asks for a position through choosePosition. No result is submitted here, so the checks
 * concern the result itself and not an open document.
 */
#include <application/services/import/tests/import_test_support.h>

#include <application/helpers/svg_bytes.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/helpers/data_uri.h>

#include <QSvgRenderer>
#include <quillet_api/models/page/document_page.h>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

class ElementImportTest : public ImportServiceTest {};

// Checks that the import gave exactly one element of type T and returns it. The reference points
// into the result's own element list, so the caller has to keep the optional in a named variable
// for as long as it uses the element.
template <class T>
const T& only(const std::optional<ImportResult>& result) {
  EXPECT_TRUE(result);
  EXPECT_EQ(result->elements.size(), 1u);
  const T* element = result->elements.front().as<T>();
  EXPECT_TRUE(element);
  return *element;
}

TEST_F(ElementImportTest, AnImageAtAPointIsStoredAsPngOfItsPixelSize) {
  // The input is a JPEG on purpose: the media type checked below is image/png, which shows that
  // the picture is encoded anew and not stored as it came.
  const auto result = run(service()->import(AssetFileType::image, imageBytes(QSize(40, 30), "JPEG"),
                                            {.position = QPointF(7, 9)}));
  const ImageElement& image = only<ImageElement>(result);
  EXPECT_EQ(image.position(), QPointF(7, 9));
  EXPECT_EQ(image.width(), 40);
  EXPECT_EQ(image.height(), 30);
  const auto uri = parseDataUri(image.source());
  ASSERT_TRUE(uri);
  EXPECT_EQ(uri->mediaType, "image/png");
  EXPECT_FALSE(result->choosePosition);
}

TEST_F(ElementImportTest, WhatCannotBeReadIsReportedAndGivesNothing) {
  // Each row fails for its own reason. The byte 0xFF never occurs in UTF-8, 0xC3 opens a two-byte
  // sequence that 0x28 cannot continue, and the page row is valid JSON whose layers are a number
  // where a list belongs.
  const std::vector<std::pair<AssetFileType, QByteArray>> cases = {
      {AssetFileType::image, "not a picture"},
      {AssetFileType::svg, "<html/>"},
      {AssetFileType::svg, QByteArray("<svg>\xff</svg>")},
      {AssetFileType::page, "{\"layers\": 3}"},
      {AssetFileType::rawText, QByteArray("\xc3\x28")},
      {AssetFileType::xopp, "not gzip"},
  };
  for (const auto& [type, bytes] : cases) {
    SCOPED_TRACE(AssetFileTypeHelper::toString(type).toStdString());
    // The dialogs object is shared by all rows, so its list is emptied first; otherwise the count
    // of one below would grow with every row.
    dialogs->errors.clear();
    EXPECT_FALSE(run(service()->import(type, bytes, {.position = QPointF()})));
    EXPECT_EQ(dialogs->errors.size(), 1);
  }
}

TEST_F(ElementImportTest, AnSvgKeepsNoReferenceOutsideTheDocument) {
  // Two kinds of outside reference are mixed with harmless content: a web address in the older
  // xlink:href form and a local file in plain href. The style rule has to survive, so dropping
  // everything unusual would not pass.
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='120' height='80'>"
      "<style>rect { fill: red; }</style><rect width='10' height='10'/>"
      "<image xlink:href='http://example.com/track.png' width='5' height='5'/>"
      "<image href='file:///etc/passwd' width='5' height='5'/></svg>";
  const auto result = run(service()->import(AssetFileType::svg, svg, {.position = QPointF(1, 2)}));
  const SvgElement& element = only<SvgElement>(result);
  EXPECT_EQ(element.width(), 120);
  EXPECT_EQ(element.height(), 80);
  const auto uri = parseDataUri(element.source());
  ASSERT_TRUE(uri);
  EXPECT_EQ(uri->mediaType, "image/svg+xml");
  EXPECT_FALSE(uri->data.contains("example.com"));
  EXPECT_FALSE(uri->data.contains("/etc/passwd"));
  EXPECT_TRUE(uri->data.contains("rect { fill: red; }")) << uri->data.toStdString();
  // What the document keeps draws as the editor draws it.
  const QByteArray prepared = prepareSvgForRendering(uri->data, NoteData());
  EXPECT_TRUE(QSvgRenderer(prepared).isValid()) << prepared.toStdString();
  // The input quotes its attributes with single quotes and the expected text has double ones, so
  // the stored bytes are a newly written document. The root must still carry the SVG namespace as
  // its default, without a prefix.
  EXPECT_TRUE(uri->data.contains("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << uri->data.toStdString();
}

TEST_F(ElementImportTest, TextIsPlacedAtTheGivenPoint) {
  // The two bytes C3 A4 are one character in UTF-8. Reading them as Latin-1 would give two
  // characters and fail the text comparison below.
  const auto plain = run(service()->import(AssetFileType::rawText, QByteArray("\xc3\xa4"), {.position = QPointF(30, 40)}));
  const TextElement& text = only<TextElement>(plain);
  EXPECT_EQ(text.position(), QPointF(30, 40)) << "not at the origin";
  EXPECT_EQ(text.area().paragraph().text(), QString::fromUtf8("\xc3\xa4"));
  EXPECT_EQ(text.foreground(), SRGBColor(0xFF000000));

  // load takes a QString here where other tests hand it bytes, and it is given no position, hence
  // the choosePosition check further down.
  const auto markdown = run(service()->load(QString("abc"), std::nullopt, "md"));
  const MarkdownElement& md = only<MarkdownElement>(markdown);
  EXPECT_EQ(md.text(), "abc");
  EXPECT_TRUE(markdown->choosePosition);
  // Styled as a new Markdown label is: headings and emphasis from the
  // built-in sheet.
  ASSERT_TRUE(md.styleSheet());
  EXPECT_TRUE(md.styleSheet()->item().getParagraphProperty("h1")) << md.styleSheet()->name().toStdString();
  EXPECT_TRUE(md.styleSheet()->item().getSpanProperty("strong"));
}

TEST_F(ElementImportTest, APageBringsEveryLayersElementsWithNewIdsAndItsAreasMoved) {
  // Builds a pen stroke from (x, 0) to (x + 5, 5), so a shift of the whole page can be read off
  // its first point.
  const auto stroke = [](QString id, double x) {
    return PadElement(PenElement({.id = std::move(id), .points = {PathPoint(x, 0, 1), PathPoint(x + 5, 5, 1)}}));
  };
  const DocumentPage page({.layers = {DocumentLayer({.id = "a", .content = {stroke("1", 0), stroke("2", 10), stroke("3", 20)}}),
                                      DocumentLayer({.id = "b", .content = {stroke("4", 0), stroke("5", 10), stroke("6", 20)}})},
                           .areas = {Area({.name = "Box", .width = 10, .height = 10, .position = QPointF(1, 1)})}});
  // The page goes through its JSON text, so the test covers reading the page as well as moving it.
  const auto result = run(service()->import(AssetFileType::page, QByteArray::fromStdString(page.toJsonText()),
                                            {.position = QPointF(100, 50)}));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->elements.size(), 6u);
  QSet<QString> ids;
  // An element without an id counts as the empty string. Six distinct entries therefore need six
  // different ids, with at most one of them missing.
  for (const PadElement& element : result->elements) ids.insert(element.id().value_or(QString()));
  EXPECT_EQ(ids.size(), 6);
  EXPECT_FALSE(ids.contains("1"));
  ASSERT_EQ(result->areas.size(), 1u);
  // The area is moved by the same offset as the elements: (1, 1) plus (100, 50) gives (101, 51).
  EXPECT_EQ(result->areas.front().position(), QPointF(101, 51));
  const auto* first = result->elements.front().as<PenElement>();
  ASSERT_TRUE(first);
  // The first stroke began at x = 0, so after the shift it begins at 100. The tolerance allows for
  // rounding in the stored coordinates.
  EXPECT_NEAR(first->points().front().x(), 100, 1e-9);
}

TEST_F(ElementImportTest, ABatchStacksEachResultBelowThePrevious) {
  // Each picture starts where the one before it ends: the first at y = 5, the next at 5 + 100 =
  // 105, the last at 105 + 50 = 155. The broken item lies between the first two and takes up no
  // height.
  const auto batch = run(service()->importBatch({{AssetFileType::image, imageBytes(QSize(20, 100)), "tall"},
                                                 {AssetFileType::image, "broken", "broken"},
                                                 {AssetFileType::image, imageBytes(QSize(20, 50)), "short"},
                                                 {AssetFileType::image, imageBytes(QSize(20, 10)), "last"}},
                                                false, std::nullopt, QPointF(5, 5)));
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->elements.size(), 3u) << "the broken one gives nothing";
  const auto y = [&](std::size_t i) { return batch->elements[i].as<ImageElement>()->position().y(); };
  EXPECT_EQ(y(0), 5);
  EXPECT_EQ(y(1), 105);
  EXPECT_EQ(y(2), 155);
  EXPECT_EQ(batch->elements[2].as<ImageElement>()->position().x(), 5);

  // One result comes unchanged.
  const auto single = run(service()->importBatch({{AssetFileType::image, "broken", std::nullopt},
                                                  {AssetFileType::image, imageBytes(QSize(3, 3)), std::nullopt}},
                                                 false, std::nullopt, QPointF(5, 5)));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->elements.front().as<ImageElement>()->position(), QPointF(5, 5));
}

TEST_F(ElementImportTest, DroppedItemsReportWhatIsUnsupportedAndImportTheRest) {
  QStringList reported;
  // The first item holds real PNG bytes and a .png name but is declared as text/html. It is still
  // refused, so the declared type decides and neither name nor content overrules it.
  const auto result = run(service()->importContents(
      {{{imageBytes(QSize(4, 4)), "text/html"}, QString("a.png")},
       {{"x", "application/octet-stream"}, QString("b.bin")},
       {{"hello", "text/plain"}, std::nullopt}},
      std::nullopt, QPointF(1, 1), [&reported](const QString& error) { reported << error; }));
  // The list is compared as a whole, so the messages must arrive in the order of the items.
  EXPECT_EQ(reported, (QStringList{"Unsupported import type: text/html",
                                   "Unsupported import type: application/octet-stream"}));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->elements.size(), 1u);
  EXPECT_TRUE(result->elements.front().as<TextElement>());
}

TEST_F(ElementImportTest, LoadTellsUnknownAndUnsupportedTypes) {
  EXPECT_FALSE(run(service()->load(QByteArray("{}"), std::nullopt, "json")));
  EXPECT_FALSE(run(service()->load(QByteArray("x"), std::nullopt, "application/x-7z-compressed")));
  // ASSERT stops the test here when the count differs, since the next lines index both entries.
  ASSERT_EQ(dialogs->errors.size(), 2);
  EXPECT_EQ(dialogs->errors[0], "Unknown import type");
  // A 7z archive is read, as any archive the picker offers; these bytes are none.
  EXPECT_TRUE(dialogs->errors[1].startsWith("Not a readable")) << dialogs->errors[1].toStdString();
}

TEST_F(ElementImportTest, AXournalFileLoadsThroughTheChooserOrNotAtAll) {
  // The second page has an empty layer and must still be counted, which is why two pages are
  // expected below.
  const QByteArray xopp = xopp_export::gzipCompress(
      "<?xml version=\"1.0\" standalone=\"no\"?><xournal><page width=\"100\" height=\"100\"><layer>"
      "<stroke tool=\"pen\" color=\"#000000ff\" width=\"1\">0 0 10 10</stroke></layer></page>"
      "<page width=\"100\" height=\"100\"><layer/></page></xournal>");
  const auto loaded = run(service()->load(xopp, std::nullopt, "xopp"));
  ASSERT_TRUE(loaded && loaded->document) << dialogs->errors.join("\n").toStdString();
  EXPECT_EQ(dialogs->documentChoosers, 1) << "its pages are offered first";
  EXPECT_EQ(loaded->document->getPages().size(), 2);

  // With this flag the scripted chooser returns nothing. The error list was not cleared after the
  // first load, so the final check covers both loads.
  dialogs->dismissDocumentChooser = true;
  EXPECT_FALSE(run(service()->load(xopp, std::nullopt, "xopp")));
  EXPECT_TRUE(dialogs->errors.isEmpty()) << "a cancel is no error";
}

}  // namespace
}  // namespace quillet::test_support
