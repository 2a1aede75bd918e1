/*
 * Checks the Xournal++ export by building small documents in memory and reading what it writes for
 * them. The helpers take coordinates and widths in points and convert them to document lengths, so
 * a number given to a test can be compared directly with the number in the file. Most tests pass
 * the note to buildXoppXml, parse the text back into a node tree and look at names, attributes and
 * text; the layout test compares the whole text instead. xoppExporter adds the gzip layer and is
 * used where the packed bytes or a damaged archive matter.
 */
#include <quillet_api/converter/tests/xopp_test_tree.h>
#include <quillet_api/converter/xopp_export.h>
#include <quillet_api/converter/xopp_units.h>
#include <quillet_api/converter/xopp_xml_writer.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/tests/damaged_entry.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/archive/tests/archive_tools.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::parseXml;
using test_support::XmlNode;

// A note is changed by taking the value each call returns, so the loop must assign it back or the
// page is lost. addPage returns the new note together with the page's name; only the note is
// needed here.
NoteData documentOf(const std::vector<DocumentPage>& pages, const QString& name = QStringLiteral("Doc")) {
  NoteData note = NoteData().setMetadata(FileMetadata({.type = NoteFileType::document, .name = name}));
  for (const auto& page : pages) note = note.addPage(page, QString()).first;
  return note;
}

// Puts all elements in one named layer. Without areas the page is exported as a single page; with
// areas each of them becomes a page of its own.
DocumentPage pageOf(List<PadElement> elements, List<Area> areas = {}) {
  return DocumentPage(
      {.layers = {DocumentLayer({.name = "Layer", .content = std::move(elements)})}, .areas = std::move(areas)});
}

// What the import keeps of a Xournal++ element.
JsonObject kept(const char* type, JsonObject attributes) {
  // The export reads both keys: the type can select the tag, so a text element kept as "link" is
  // written as a link, and the attributes are the starting set that the document's own values are
  // laid over.
  return JsonObject{{"xopp:type", JsonValue(type)}, {"xopp:attributes", JsonValue(std::move(attributes))}};
}

// The document's length of a length in points: the file is written in points.
double pt(double points) { return xopp_units::fromPoints(points); }
QPointF pt(QPointF points) { return QPointF(pt(points.x()), pt(points.y())); }

// A stroke given in points.
PadElement pen(List<PathPoint> points, double width = 2, SRGBColor color = SRGBColor(0xFF000000),
               JsonObject extra = {}) {
  // Only the coordinates are lengths. Pressure is a factor of the stroke width and is passed
  // through unconverted.
  std::vector<PathPoint> units;
  for (const PathPoint& p : points) units.emplace_back(pt(p.x()), pt(p.y()), p.pressure());
  return PenElement({.points = List<PathPoint>(std::move(units)),
                     .property = PenProperty({.strokeWidth = pt(width), .paint = SolidElementPaint({.color = color})}),
                     .extra = std::move(extra)});
}

// The foreground is a fixed colour that no style sheet here uses, so "#112233ff" in the output
// shows that the colour came from the element and not from its style.
PadElement label(const QString& text, QPointF position, JsonObject extra = {},
                 std::optional<TextStyleSheetItem> sheet = std::nullopt,
                 ParagraphProperty paragraph = UndefinedParagraphProperty()) {
  return TextElement({.position = pt(position),
                      .styleSheet = std::move(sheet),
                      .area = TextArea({.paragraph = TextParagraph({.property = std::move(paragraph),
                                                                    .textSpans = {TextSpan({.text = text})}})}),
                      .foreground = SRGBColor(0xFF112233),
                      .extra = std::move(extra)});
}

// The elements of the first layer of every page, in order; they live in root.
std::vector<const XmlNode*> elementsOf(const XmlNode& root) {
  // The result holds pointers into root, so root must be a named object that outlives them. Each
  // page must have at least one layer, because front() is taken without a check; a page exported
  // without layers cannot be read this way.
  std::vector<const XmlNode*> out;
  for (const XmlNode* page : root.all("page"))
    for (const auto& child : page->all("layer").front()->children) out.push_back(&child);
  return out;
}

TEST(XoppExportTest, WritesTheFileLayoutWithPreservedLayerAttributesAndDefaultPageSize) {
  // With width 2 and pressures 0.5, 1.5 and 1, the width attribute is "2.0 1.0 3.0": the base
  // width, then 2 × 0.5 and 2 × 1.5 for the two segments. The last point starts no segment, so its
  // pressure is not written. Kept layer attributes are matched by position, and the second layer's
  // empty name removes the kept "old" while "extra" stays.
  DocumentPage sized(
      {.layers = {DocumentLayer({.name = "Ink",
                                 .content = {pen({PathPoint(10, 20, 0.5), PathPoint(30, 40, 1.5), PathPoint(50, 60, 1)},
                                                 2, SRGBColor(0xFFFF0000))}}),
                  DocumentLayer({.name = ""})},
       .extra = {{"xopp:width", 400},
                 {"xopp:height", 300.5},
                 {"xopp:layerAttributes", JsonArray{JsonObject{}, JsonObject{{"name", "old"}, {"extra", "x"}}}}}});
  // Spacing in y alone makes the style "lined". Colours are ARGB in the document and RGBA in the
  // file, so 0xFFFFFFCC becomes "#ffffccff". This page has no kept size and no layers, so it gets
  // the default size and no layer tag.
  const PatternTexture lined({.boxYSpace = 20, .boxColor = SRGBColor(0xFFFFFFCC)});
  DocumentPage plain({.backgrounds = {TextureBackground({.texture = lined})}});
  EXPECT_EQ(buildXoppXml(documentOf({sized, plain}, "Notes & <more>")).toStdString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xournal creator=\"Quillet\" fileversion=\"5\">\n"
            "  <title>Notes &amp; &lt;more&gt;</title>\n"
            "  <page width=\"400.0\" height=\"300.5\">\n"
            "    <background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>\n"
            "    <layer name=\"Ink\">\n"
            "      <stroke color=\"#ff0000ff\" width=\"2.0 1.0 3.0\" tool=\"pen\" capStyle=\"round\">"
            "10.0 20.0 30.0 40.0 50.0 60.0</stroke>\n"
            "    </layer>\n"
            "    <layer extra=\"x\"/>\n"
            "  </page>\n"
            "  <page width=\"595.27559\" height=\"841.88976\">\n"
            "    <background type=\"solid\" color=\"#ffffccff\" style=\"lined\"/>\n"
            "  </page>\n"
            "</xournal>\n");
}

TEST(XoppExportTest, NumbersTakeTheShortestFormThatReadsBack) {
  // Whole numbers get ".0" unless they are written with an exponent. The pairs 1e-6 and 1e-7, and
  // 1e20 and 1e21, sit on either side of the change to exponent form, and 0.1 + 0.2 needs all its
  // 17 digits to read back as the same double.
  const std::vector<std::pair<double, const char*>> cases = {{12, "12.0"},
                                                             {595.27559, "595.27559"},
                                                             {1e-7, "1e-7"},
                                                             {1.5e-7, "1.5e-7"},
                                                             {1e-6, "0.000001"},
                                                             {1e21, "1e+21"},
                                                             {1e20, "100000000000000000000.0"},
                                                             {-0.25, "-0.25"},
                                                             {0.1 + 0.2, "0.30000000000000004"},
                                                             {0, "0.0"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(xopp_export::formatNumber(value).toStdString(), text) << value;
}

TEST(XoppExportTest, EveryAreaBecomesAPageWithItsElementsRelativeToItsCorner) {
  // A spans x from 0 to 100 and B from 100 to 200. C has a negative height, so it covers y from
  // 450 to 500 and its corner is (500, 450), not its position.
  const List<Area> areas = {Area({.name = "A", .width = pt(100), .height = pt(100), .position = QPointF(0, 0)}),
                            Area({.name = "B", .width = pt(100), .height = pt(100), .position = pt(QPointF(100, 0))}),
                            // Extends up from its position.
                            Area({.name = "C", .width = pt(50), .height = pt(-50), .position = pt(QPointF(500, 500))})};
  // Crosses the border at x = 100 and is therefore written on both pages, whole and not clipped:
  // 90 to 110 on A, and -10 to 10 on B after 100 is subtracted.
  const auto across = pen({PathPoint(90, 50), PathPoint(110, 50)});
  // Its box, grown by half the stroke width, just touches area B.
  const auto grazing = pen({PathPoint(210, 50), PathPoint(220, 50)}, 20);
  // Lies in no area, so it must appear on no page.
  const auto far = pen({PathPoint(1000, 1000), PathPoint(1010, 1000)});
  const auto root = parseXml(buildXoppXml(documentOf(
      {pageOf({across, grazing, far, label("in B", QPointF(150, 20)), label("in C", QPointF(510, 460))}, areas)})));

  const auto pages = root.all("page");
  ASSERT_EQ(pages.size(), 3u);
  for (const XmlNode* page : pages) {
    // The source page has no background of its own, yet each exported page carries one.
    EXPECT_EQ(page->all("background").size(), 1u);
    EXPECT_EQ(page->all("layer").size(), 1u);
  }
  EXPECT_EQ(pages[0]->attr("width"), "100.0");
  EXPECT_EQ(pages[2]->attr("width"), "50.0");
  EXPECT_EQ(pages[2]->attr("height"), "50.0");
  auto layer = [&](int i) { return pages[i]->all("layer").front(); };
  ASSERT_EQ(layer(0)->children.size(), 1u);
  EXPECT_EQ(layer(0)->children[0].text, "90.0 50.0 110.0 50.0");
  // Elements that share an area keep their document order: the crossing stroke, the grazing one,
  // then the label.
  ASSERT_EQ(layer(1)->children.size(), 3u);
  EXPECT_EQ(layer(1)->children[0].text, "-10.0 50.0 10.0 50.0");
  EXPECT_EQ(layer(1)->children[1].text, "110.0 50.0 120.0 50.0");
  EXPECT_EQ(layer(1)->children[2].attr("x"), "50.0");
  ASSERT_EQ(layer(2)->children.size(), 1u);
  EXPECT_EQ(layer(2)->children[0].text, "in C");
  // Measured from C's corner: 510 - 500 = 10 across and 460 - 450 = 10 down. The height itself is
  // written as a positive 50.
  EXPECT_EQ(layer(2)->children[0].attr("x"), "10.0");
  EXPECT_EQ(layer(2)->children[0].attr("y"), "10.0");
}

TEST(XoppExportTest, PreservedAttributesComeFirstAndTheDocumentOverwritesThem) {
  // "bad name" and "1st" are not valid XML names and must be left out, or the file would not
  // parse. The note's string is split after \x01 because a hex escape takes in every hex digit
  // that follows, so "\x01b" would be one other character.
  const auto stroke = pen({PathPoint(0, 0), PathPoint(5, 5)}, 3, SRGBColor(0xFF0000FF),
                          kept("stroke", {{"tool", "highlighter"},
                                          {"color", "#000000ff"},
                                          {"width", "9"},
                                          {"fill", 128},
                                          {"bad name", "x"},
                                          {"1st", "y"},
                                          {"note",
                                           "a\"<&\x01"
                                           "b\nc"}}));
  // The kept type "pdf" gives way to "solid" because the document's background is a texture, while
  // the kept style "graph" stays although this texture draws no grid. Color was not among the kept
  // attributes, so it comes last.
  const PatternTexture texture({.boxColor = SRGBColor(0xFF336699)});
  DocumentPage page = pageOf({stroke});
  page = page.withBackgrounds({Background(TextureBackground(
      {.texture = texture,
       .extra = {{"xopp:attributes", JsonObject{{"type", "pdf"}, {"style", "graph"}, {"foo", "bar"}}}}}))});
  const QString xml = buildXoppXml(documentOf({page}));
  const auto root = parseXml(xml);
  // Stops here, with the XML in the message, before the front() calls below, which need a page and
  // an element to exist.
  ASSERT_EQ(root.name, "xournal") << xml.toStdString();

  const XmlNode& written = *elementsOf(root).front();
  // An overwritten attribute keeps its kept position, so color and width stay second and third;
  // capStyle is new and goes to the end.
  EXPECT_EQ(written.attributeNames(), QStringList({"tool", "color", "width", "fill", "note", "capStyle"}));
  EXPECT_EQ(written.attr("tool"), "highlighter");
  EXPECT_EQ(written.attr("color"), "#0000ffff");
  EXPECT_EQ(written.attr("width"), "3.0");
  EXPECT_EQ(written.attr("fill"), "128");
  // Escaped, with the line break kept and the control character dropped.
  EXPECT_EQ(written.attr("note"), "a\"<&b\nc");

  const XmlNode& background = *root.all("page").front()->all("background").front();
  EXPECT_EQ(background.attributeNames(), QStringList({"type", "style", "foo", "color"}));
  EXPECT_EQ(background.attr("type"), "solid");
  EXPECT_EQ(background.attr("style"), "graph");
  EXPECT_EQ(background.attr("color"), "#336699ff");
}

TEST(XoppExportTest, ASinglePointGetsASecondPointAHairToTheRight) {
  struct Case {
    double width;
    double pressure;
    const char* widths;
    const char* points;
  };
  // The offset follows the size of the width, not its sign: 4 and -4 both give 0.004. It does not
  // shrink in proportion below 1, where 0.5 gives 0.00075. Pressure 1 needs the base width alone;
  // pressure 0.5 adds the width of the one segment, 4 × 0.5 = 2.
  for (const Case& c : {Case{0.5, 1, "0.5", "0.0 7.0 0.00075 7.0"}, Case{1, 1, "1.0", "0.0 7.0 0.001 7.0"},
                        Case{4, 1, "4.0", "0.0 7.0 0.004 7.0"}, Case{-4, 1, "-4.0", "0.0 7.0 0.004 7.0"},
                        Case{4, 0.5, "4.0 2.0", "0.0 7.0 0.004 7.0"}}) {
    const auto root = parseXml(buildXoppXml(documentOf({pageOf({pen({PathPoint(0, 7, c.pressure)}, c.width)})})));
    // The vector is a temporary, but the node it points to belongs to root, so the reference stays
    // valid.
    const XmlNode& stroke = *elementsOf(root).front();
    EXPECT_EQ(stroke.attr("width"), c.widths) << c.width;
    EXPECT_EQ(stroke.text, c.points) << c.width;
  }
}

TEST(XoppExportTest, LabelsKeepTheirLinesAndTakeSizeAndColourFromTheirStyle) {
  // "body" sets size and colour and is chosen by name below. "p" sets only a size, so text styled
  // by it takes its colour from the element's foreground.
  const TextStyleSheet sheet(
      {.paragraphProperties = {
           {"body",
            DefinedParagraphProperty({.span = DefinedSpanProperty({.size = pt(20), .color = SRGBColor(0xFF00FF00)})})},
           {"p", DefinedParagraphProperty({.span = DefinedSpanProperty({.size = pt(9)})})}}});
  const TextStyleSheetItem item("Sheet", sheet);
  const auto styled =
      label("first line\n  second\tline ", QPointF(1, 2), {}, item, NamedParagraphProperty({.name = "body"}));
  // Without a style sheet the kept size is used, rewritten in the export's number form as "17.0".
  // The link below has neither a style nor a kept size and falls back to 12.
  const auto keptSize = label("kept", QPointF(0, 0), kept("text", {{"size", "17"}, {"font", "Serif"}}));
  const auto link = label("site", QPointF(0, 0), kept("link", {{"url", "https://example.org"}}));
  const PadElement markdown =
      MarkdownElement({.styleSheet = item, .text = "**bold** & more", .foreground = SRGBColor(0xFF445566)});
  const auto root = parseXml(buildXoppXml(documentOf({pageOf({styled, keptSize, link, markdown})})));
  const auto elements = elementsOf(root);
  ASSERT_EQ(elements.size(), 4u);

  EXPECT_EQ(elements[0]->name, "text");
  EXPECT_EQ(elements[0]->text, "first line\n  second\tline ");
  EXPECT_EQ(elements[0]->attr("size"), "20.0");
  EXPECT_EQ(elements[0]->attr("color"), "#00ff00ff");
  EXPECT_EQ(elements[0]->attr("font"), "Sans");
  EXPECT_EQ(elements[1]->attr("size"), "17.0");
  EXPECT_EQ(elements[1]->attr("color"), "#112233ff");
  EXPECT_EQ(elements[1]->attr("font"), "Serif");
  EXPECT_EQ(elements[2]->name, "link");
  // The kept url leads, and the attributes the export adds follow in its own order.
  EXPECT_EQ(elements[2]->attributeNames(), QStringList({"url", "color", "size", "x", "y", "font", "align"}));
  EXPECT_EQ(elements[2]->attr("size"), "12.0");
  EXPECT_EQ(elements[3]->text, "**bold** & more");
  EXPECT_EQ(elements[3]->attr("size"), "9.0");
  EXPECT_EQ(elements[3]->attr("color"), "#445566ff");
}

// The sides differ so that a conversion which swapped or changed them would show in the size
// check.
QByteArray jpegBytes() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

TEST(XoppExportTest, ImagesBecomePngAndOnlyPdfDataBecomesATexImage) {
  NoteData note;
  QString jpeg, broken, pdf;
  // Each import returns a new note holding the added asset, plus the asset's path. The note is
  // passed on from call to call so that the final one holds all three.
  std::tie(note, jpeg) = importImage(note, jpegBytes(), "jpg");
  std::tie(note, broken) = importImage(note, "not an image", "png");
  std::tie(note, pdf) = importPdf(note, "%PDF-1.4\n% not drawn here\n");
  const auto image = [](const QString& source, JsonObject extra = {}) -> PadElement {
    return ImageElement({.position = pt(QPointF(10, 20)),
                         .source = source,
                         .width = pt(30),
                         .height = pt(40),
                         .extra = std::move(extra)});
  };
  const auto pdfElement = [](const QString& source, JsonObject extra = {}) -> PadElement {
    return PdfElement(
        {.position = QPointF(1, 2), .source = source, .width = 3, .height = 4, .extra = std::move(extra)});
  };
  const List<PadElement> elements = {
      image(jpeg),
      image(broken),
      image("data:image/png;base64,iVBORw0KGgo="),
      image("QLET/images/missing.png"),
      // A TeX image the import kept as a picture goes back as an image.
      image(jpeg, kept("teximage", {{"text", "x^2"}})),
      image(pdf, kept("teximage", {})),
      pdfElement(pdf, kept("teximage", {{"text", "\\alpha"}})),
      pdfElement(pdf, kept("teximage", {})),
      pdfElement(jpeg, kept("teximage", {})),
      pdfElement(pdf),
      ShapeElement({.property = ShapeProperty({.shape = RectangleShape()})}),
  };
  note = note.addPage(pageOf(elements), QString()).first;
  const auto root = parseXml(buildXoppXml(note));
  const auto written = elementsOf(root);
  QStringList names;
  for (const XmlNode* e : written) names.push_back(e->name);
  // The two leading images are the plain JPEG and the JPEG kept as a TeX image. The three TeX
  // images are the ones with PDF data, whether held by an image or a PDF element. The last image
  // is the PDF element whose source is really a JPEG. Unreadable data, the missing asset, the PDF
  // element without a kept type and the shape leave nothing behind.
  EXPECT_EQ(names, QStringList({"image", "image", "teximage", "teximage", "teximage", "image"}));
  // The name check above does not stop the test when it fails, so this one must, before the fixed
  // indexes below.
  ASSERT_EQ(written.size(), 6u);

  const QByteArray png = QByteArray::fromBase64(written[0]->text.toLatin1());
  EXPECT_TRUE(png.startsWith("\x89PNG")) << "JPEG data is converted";
  EXPECT_EQ(QImage::fromData(png).size(), QSize(8, 6));
  EXPECT_EQ(written[0]->attributeNames(), QStringList({"left", "top", "right", "bottom"}));
  // The file stores edges, not sizes: 10 + 30 = 40 on the right and 20 + 40 = 60 at the bottom.
  EXPECT_EQ(written[0]->attr("right"), "40.0");
  EXPECT_EQ(written[0]->attr("bottom"), "60.0");
  EXPECT_TRUE(QByteArray::fromBase64(written[1]->text.toLatin1()).startsWith("\x89PNG"));
  EXPECT_EQ(written[2]->attr("text"), "");
  EXPECT_EQ(written[3]->attr("text"), "\\alpha");
  // PDF data goes out byte for byte, unlike pictures, which are converted to PNG.
  EXPECT_EQ(QByteArray::fromBase64(written[3]->text.toLatin1()), "%PDF-1.4\n% not drawn here\n");
  EXPECT_TRUE(QByteArray::fromBase64(written[5]->text.toLatin1()).startsWith("\x89PNG"));
}

TEST(XoppExportTest, TheFileIsTheXmlInGzip) {
  const NoteData note = documentOf({pageOf({label("Grüße", QPointF(0, 0))})});
  QTemporaryDir dir;
  // The .gz ending is needed because gzip -d removes it to name its output, which gives the
  // out.xopp read below. The umlaut and sharp s in the label make the comparison cover UTF-8 as
  // well.
  test_support::writeFile(dir.filePath("out.xopp.gz"), xoppExporter(note));
  const auto result = test_support::runTool("gzip", {"-d", dir.filePath("out.xopp.gz")});
  ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
  EXPECT_EQ(test_support::readFile(dir.filePath("out.xopp")), buildXoppXml(note).toUtf8());
}

TEST(XoppExportTest, SkipsUnreadablePagesButFailsOnADamagedArchive) {
  NoteData note = documentOf({pageOf({label("first", QPointF(0, 0))})});
  // Valid JSON in which layers is a number, so the entry can be read but does not make a page. Two
  // of the three pages are therefore left.
  note = note.setAsset("QLET/pages/1.Broken.json", "{\"layers\": 3}");
  note = note.addPage(pageOf({label(QString("padding ").repeated(40), QPointF(0, 0))}), "Last").first;
  EXPECT_EQ(parseXml(buildXoppXml(note)).all("page").size(), 2u);
  // A file with a page silently missing would pass for a good export.
  const NoteData damaged =
      NoteData::fromArchiveBytes(test_support::damageEntry(note.exportAsBytes(), "QLET/pages/2.Last.json"));
  // Opening the damaged bytes is outside this check, so it has to succeed; the error must come
  // from the export when it reads the entry.
  EXPECT_THROW(xoppExporter(damaged), ArchiveError);
}

}  // namespace
}  // namespace quillet
