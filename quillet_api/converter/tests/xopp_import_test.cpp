// Xournal++ import: hand-written fixtures (checked against the real
// Xournal++ where it is installed), the conversions of single elements, and
// the errors of unreadable or hostile files.

#include <async_state/tests/sanitized.h>
#include <quillet_api/converter/xopp_decode.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/converter/xopp_units.h>
#include <quillet_api/converter/xopp_xml_split.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/archive/tests/archive_tools.h>
#include <quillet_api/converter/tests/fixture_documents.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/content_digest.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_directory.h>
#include <quillet_api/models/page/document_page.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>

namespace quillet {
namespace {

QByteArray readData(const QString& name) { return test_support::fixtureFile("xopp", name); }

// gzip of the parts fed one after the other, so large inputs need not exist whole.
QByteArray gzipStream(const std::function<bool(QByteArray&)>& nextPart) {
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out;
  QByteArray part;
  char buffer[1 << 16];
  bool more = true;
  while (more) {
    part.clear();
    more = nextPart(part);
    stream.next_in = reinterpret_cast<Bytef*>(part.data());
    stream.avail_in = uInt(part.size());
    int status;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, more ? Z_NO_FLUSH : Z_FINISH);
      out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || (!more && status != Z_STREAM_END));
  }
  deflateEnd(&stream);
  return out;
}

QByteArray gzip(const QByteArray& bytes) {
  return gzipStream([&](QByteArray& part) {
    part = bytes;
    return false;
  });
}

// The package fixture as a ZIP file: its folder plus the image it attaches.
QByteArray packageBytes(const QByteArray& contentXml = readData("package/content.xml")) {
  return NoteData()
      .setAsset("mimetype", readData("package/mimetype"))
      .setAsset("META-INF/version", readData("package/META-INF/version"))
      .setAsset("content.xml", contentXml)
      .setAsset("images/dot.png", readData("dot.png"))
      .exportAsBytes();
}

NoteData importXml(const QString& xml) { return xoppMigrator(gzip(xml.toUtf8())); }

// A document of one page with one layer holding the given XML.
NoteData importLayer(const QString& layerContent) {
  return importXml("<xournal><page width=\"100\" height=\"100\"><layer name=\"L\">" + layerContent +
                   "</layer></page></xournal>");
}

DocumentPage firstPage(const NoteData& note) {
  const auto page = note.getFirstPage();
  EXPECT_TRUE(page.has_value());
  return page.value_or(DocumentPage());
}

List<PadElement> layerContent(const NoteData& note) { return firstPage(note).layers().at(0).content(); }

// A length of the file, in points, as a document length.
double pt(double points) { return xopp_units::fromPoints(points); }

// The points of a stroke in the file's points.
std::vector<PathPoint> points(const PadElement& element) {
  std::vector<PathPoint> read = element.as<PenElement>()->points().toVector();
  for (PathPoint& p : read) p = PathPoint(xopp_units::toPoints(p.x()), xopp_units::toPoints(p.y()), p.pressure());
  return read;
}

const PenProperty& pen(const PadElement& element) { return element.as<PenElement>()->property(); }

SRGBColor penColor(const PadElement& element) { return pen(element).paint().as<SolidElementPaint>()->color(); }

const PatternTexture& pattern(const DocumentPage& page) {
  return page.backgrounds().at(0).as<TextureBackground>()->texture().pattern();
}

const TextSpan& onlySpan(const PadElement& element) {
  return *element.as<TextElement>()->area().paragraph().textSpans().at(0).as<TextSpan>();
}

QString xoppType(const PadElement& element) { return element.extra().find("xopp:type")->toQString(); }

template <class Fn>
std::string errorOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(XoppImportFixtures, StrokesLayersAndBackgrounds) {
  const NoteData note = xoppMigrator(gzip(readData("strokes.xml")));
  const auto metadata = note.getMetadata();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->type(), NoteFileType::document);
  EXPECT_EQ(metadata->name(), "Strokes and backgrounds");
  EXPECT_FALSE(metadata->fileVersion() || metadata->createdAt() || metadata->updatedAt());
  EXPECT_FALSE(note.getInfo());
  EXPECT_EQ(note.getPages(), QStringList({"1", "2", "3"}));
  EXPECT_EQ(note.getPages(true), QStringList({"0.1", "1.2", "2.3"}));

  const DocumentPage first = *note.getPage("1");
  ASSERT_EQ(first.layers().size(), 2u);
  EXPECT_EQ(first.layers()[0].name(), "Ink");
  EXPECT_EQ(first.layers()[1].name(), "Marker");
  const auto& ink = first.layers()[0].content();
  ASSERT_EQ(ink.size(), 2u);
  // Per-point widths become pressures relative to the first width.
  EXPECT_EQ(points(ink[0]), (std::vector<PathPoint>{{10, 10, 0.5}, {20, 20, 1.5}, {30, 30, 1}}));
  EXPECT_EQ(pen(ink[0]), PenProperty({.strokeWidth = pt(2),
                                      .thinning = 1,
                                      .paint = SolidElementPaint({.color = SRGBColor(0xFF3333CC)}),
                                      .fillPaint = SolidElementPaint({.color = SRGBColor(0)}),
                                      .smoothing = 0,
                                      .streamline = 0}));
  EXPECT_EQ(pen(ink[1]).strokeWidth(), pt(1.41));
  EXPECT_EQ(pen(ink[1]).thinning(), 0);
  EXPECT_EQ(points(ink[1]), (std::vector<PathPoint>{{100, 100}, {150, 120}, {200, 100}, {250, 140}}));
  EXPECT_EQ(penColor(ink[1]), SRGBColor(0xFFFF0000));
  for (const auto& stroke : ink) EXPECT_EQ(stroke.collection(), "Ink");

  const PadElement& marker = first.layers()[1].content().at(0);
  EXPECT_EQ(marker.collection(), "Marker");
  EXPECT_EQ(penColor(marker), SRGBColor(0x80FFFF00));
  EXPECT_EQ(points(marker)[1], PathPoint(175.25, 310.5));
  EXPECT_EQ(JsonValue(marker.extra()).toJsonText(),
            R"({"xopp:type":"stroke","xopp:attributes":{"tool":"highlighter","color":"#ffff0080","width":"8.5"}})");
  EXPECT_TRUE(marker.id() && ink[0].id() && *marker.id() != *ink[0].id());
  EXPECT_NE(first.layers()[0].id(), first.layers()[1].id());

  EXPECT_EQ(first.areas(), List<Area>({Area({.name = "Page",
                                             .width = pt(595.27559),
                                             .height = pt(841.88976),
                                             .position = QPointF(0, 0),
                                             .isInitial = true})}));
  EXPECT_EQ(
      JsonValue(first.extra()).toJsonText(),
      R"({"xopp:width":595.27559,"xopp:height":841.88976,"xopp:layerAttributes":[{"name":"Ink"},{"name":"Marker"}]})");
  // Lined: blue lines 24 pt apart on the paper's colour.
  EXPECT_EQ(pattern(first), PatternTexture({.boxWidth = 0,
                                            .boxHeight = pt(24),
                                            .boxXCount = 1,
                                            .boxYCount = 1,
                                            .boxXSpace = 0,
                                            .boxYSpace = 0,
                                            .boxXColor = PatternTexture().boxXColor(),
                                            .boxYColor = SRGBColor(0xFF40A0FF),
                                            .boxColor = SRGBColor(0xFFFFFFFF),
                                            .boxXStroke = 0.5,
                                            .boxYStroke = pt(0.5)}));
  EXPECT_EQ(JsonValue(first.backgrounds()[0].extra()).toJsonText(),
            R"({"xopp:attributes":{"type":"solid","color":"#ffffffff","style":"lined"}})");

  const DocumentPage second = *note.getPage("2");
  ASSERT_EQ(second.layers().size(), 2u);
  EXPECT_EQ(second.layers()[0].name(), "Layer 1");
  EXPECT_EQ(second.layers()[1].name(), "Layer 2");
  EXPECT_EQ(second.layers()[0].content().at(0).collection(), "Layer 1");
  EXPECT_EQ(points(second.layers()[0].content().at(0)),
            (std::vector<PathPoint>{{40, 40, 0.5}, {60, 45, 1}, {80, 50, 2}, {100, 55, 1}}));
  // Ruled: the same lines; graph: a grey 5 mm grid.
  EXPECT_EQ(pattern(second).boxHeight(), pt(24));
  EXPECT_EQ(pattern(second).boxWidth(), 0);
  EXPECT_EQ(pattern(second).boxColor(), SRGBColor(0xFFFFF8E7));
  EXPECT_EQ(second.areas()[0].width(), pt(612));

  const DocumentPage third = *note.getPage("3");
  EXPECT_EQ(pattern(third).boxWidth(), pt(72 / 25.4 * 5));
  EXPECT_EQ(pattern(third).boxHeight(), pt(72 / 25.4 * 5));
  EXPECT_EQ(pattern(third).boxXColor(), SRGBColor(0xFFBDBDBD));
  ASSERT_EQ(third.layers().size(), 1u);
  EXPECT_EQ(third.layers()[0].name(), "Sketch");
  EXPECT_TRUE(third.layers()[0].content().empty());
}

TEST(XoppImportFixtures, TextImagesAndTexImages) {
  const NoteData note = xoppMigrator(gzip(readData("text_images.xml")));
  EXPECT_EQ(note.getMetadata()->name(), "Text & pictures");
  const auto content = layerContent(note);
  ASSERT_EQ(content.size(), 4u);

  const TextElement& text = *content[0].as<TextElement>();
  EXPECT_EQ(text.position(), QPointF(pt(50), pt(60)));
  EXPECT_EQ(text.foreground(), SRGBColor(0xFF000000));
  EXPECT_EQ(text.area().areaProperty().alignment(), VerticalAlignment::top);
  EXPECT_TRUE(text.area().paragraph().property().is<UndefinedParagraphProperty>());
  EXPECT_EQ(onlySpan(content[0]).text(), "First line\nsecond <line>\n  third, indented");
  EXPECT_EQ(onlySpan(content[0]).property(),
            SpanProperty(DefinedSpanProperty({.size = pt(14), .color = SRGBColor(0xFF000000)})));
  EXPECT_EQ(content[0].collection(), "Notes");

  const QByteArray png = readData("dot.png");
  const QByteArray pdf = readData("formula.pdf");
  const QString pngPath = "QLET/images/" + contentDigest(png) + ".png";
  EXPECT_EQ(content[1], PadElement(ImageElement({.collection = "Notes",
                                                 .id = content[1].id(),
                                                 .position = QPointF(pt(100), pt(120)),
                                                 .source = pngPath,
                                                 .width = pt(32),
                                                 .height = pt(32),
                                                 .extra = content[1].extra()})));
  EXPECT_EQ(note.getAsset(pngPath), png);

  const PdfElement* formula = content[2].as<PdfElement>();
  ASSERT_TRUE(formula);
  EXPECT_EQ(formula->source(), "QLET/pdf/" + contentDigest(pdf) + ".pdf");
  EXPECT_EQ(note.getAsset(formula->source()), pdf);
  EXPECT_EQ(formula->position(), QPointF(pt(200), pt(120)));
  EXPECT_EQ(formula->width(), pt(40));
  EXPECT_EQ(formula->height(), pt(20));
  EXPECT_EQ(formula->page(), 0);
  EXPECT_EQ(xoppType(content[2]), "teximage");

  // A TeX image rendered as PNG stays an image, marked as TeX for the export.
  const ImageElement* rendered = content[3].as<ImageElement>();
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->source(), pngPath);
  EXPECT_EQ(rendered->width(), pt(16));
  EXPECT_EQ(xoppType(content[3]), "teximage");
  EXPECT_EQ(content[3].extra().find("xopp:attributes")->toObject().find("text")->toQString(), "y");
  // The same bytes are stored once.
  EXPECT_EQ(note.getAssets("QLET/images/").size(), 1u);
}

TEST(XoppImportFixtures, PackageWithAttachment) {
  const NoteData note = xoppMigrator(packageBytes());
  EXPECT_EQ(note.getMetadata()->name(), "Package");
  const auto content = layerContent(note);
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(points(content[0]).size(), 2u);
  const ImageElement* image = content[1].as<ImageElement>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->position(), QPointF(pt(20), pt(30)));
  EXPECT_EQ(image->width(), pt(40));
  EXPECT_EQ(note.getAsset(image->source()), readData("dot.png"));

  // An attachment that the package lacks drops that image only.
  QByteArray missing = readData("package/content.xml");
  missing.replace("images/dot.png", "images/gone.png");
  EXPECT_EQ(layerContent(xoppMigrator(packageBytes(missing))).size(), 1u);
  // Outside a package an attachment refers to nothing.
  EXPECT_EQ(layerContent(xoppMigrator(gzip(readData("package/content.xml")))).size(), 1u);
}

// The pages share one copy of an attachment however many images show it,
// so a budget that holds it once is enough; one that cannot hold it stops
// the import with the budget's error.
TEST(XoppImportFixtures, AnAttachmentShownManyTimesIsReadOnce) {
  QByteArray attachment(1 << 20, '\0');
  for (qsizetype i = 0; i < attachment.size(); ++i) attachment[i] = char((i * 7919) >> 3);
  QByteArray page = "<page><layer>";
  for (int i = 0; i < 4; ++i)
    page += "<image left=\"0\" top=\"0\" right=\"1\" bottom=\"1\"><attachment path=\"big.png\"/></image>";
  page += "</layer></page>";
  const QByteArray package = NoteData()
                                 .setAsset("content.xml", "<xournal>" + page + page + page + "</xournal>")
                                 .setAsset("big.png", attachment)
                                 .exportAsBytes();
  {
    const LoadBudget::Scope budget(3 << 20);
    const NoteData note = xoppMigrator(package);
    EXPECT_EQ(note.getPages().size(), 3);
    EXPECT_EQ(layerContent(note).size(), 4u);
    const QStringList assets = getValidAssets(note);
    ASSERT_EQ(assets.size(), 1);
    EXPECT_EQ(note.getAsset(assets[0]), attachment);
  }
  const LoadBudget::Scope budget(512 << 10);
  EXPECT_THROW(xoppMigrator(package), LoadBudgetError);
}

// Each fixture as Xournal++ itself reads it; the PDF it writes proves it
// parsed the whole file.
TEST(XoppImportFixtures, XournalppAcceptsThem) {
  const QString xournalpp = QStandardPaths::findExecutable("xournalpp");
  const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
  if (xournalpp.isEmpty() || xvfb.isEmpty()) GTEST_SKIP() << "xournalpp or xvfb-run is not installed";
  QTemporaryDir dir;
  const std::vector<std::pair<QString, QByteArray>> files = {
      {"strokes.xopp", gzip(readData("strokes.xml"))},
      {"text_images.xopp", gzip(readData("text_images.xml"))},
      {"package.xopp", packageBytes()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name.toStdString());
    const QString path = dir.filePath(name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QDir().mkpath(dir.filePath("home"));
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.filePath("home"));
    process.setProcessEnvironment(environment);
    process.start(xvfb, {"-a", xournalpp, "--create-pdf=" + dir.filePath(name + ".pdf"), path});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (name == "package.xopp" && errors.contains("Found attachment tag as child of a tag")) {
      // Xournal++ 1.1 knows attachments only for backgrounds, not for images.
      std::printf("[ SKIPPED  ] %s: this Xournal++ does not read image attachments\n", qPrintable(name));
      continue;
    }
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("WARNING") || errors.contains("ERROR") || errors.contains("rror"))
        << errors.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(name + ".pdf")));
  }
}

TEST(XoppImportElements, StrokeWidthsAndPressures) {
  const auto content =
      layerContent(importLayer("<stroke width=\"2 1 3\">0 0 1 1 2 2</stroke>"
                               "<stroke width=\"3\">0 0 1 1</stroke>"
                               "<stroke>5 5 6 6 7</stroke>"
                               "<stroke width=\"0 4\">1 1 2 2</stroke>"
                               // Bad and non-finite tokens are dropped, shifting what follows.
                               "<stroke width=\"2\">1 x 2 1e999 3 nan 4 +5 -.5</stroke>"));
  ASSERT_EQ(content.size(), 5u);
  EXPECT_EQ(pen(content[0]).strokeWidth(), pt(2));
  EXPECT_EQ(pen(content[0]).thinning(), 1);
  EXPECT_EQ(points(content[0]), (std::vector<PathPoint>{{0, 0, 0.5}, {1, 1, 1.5}, {2, 2, 1}}));
  EXPECT_EQ(pen(content[1]).thinning(), 0);
  EXPECT_EQ(points(content[1]), (std::vector<PathPoint>{{0, 0, 1}, {1, 1, 1}}));
  // No width: 1; a final odd number is no point.
  EXPECT_EQ(pen(content[2]).strokeWidth(), pt(1));
  EXPECT_EQ(points(content[2]), (std::vector<PathPoint>{{5, 5}, {6, 6}}));
  // A first width of 0 gives no pressures.
  EXPECT_EQ(points(content[3]), (std::vector<PathPoint>{{1, 1, 1}, {2, 2, 1}}));
  EXPECT_EQ(points(content[4]), (std::vector<PathPoint>{{1, 2}, {3, 4}, {5, -0.5}}));
  EXPECT_EQ(penColor(content[0]), SRGBColor(0xFF000000));
}

TEST(XoppImportElements, Colors) {
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {"#ff000080", 0x80FF0000}, {"RED", 0xFFFF0000},   {"yellow", 0xFFFFFF00},   {"#abc", 0xFFAABBCC},
      {"00ff00", 0xFF00FF00},    {"#1234", 0x44112233}, {"nonsense", 0xFF000000}, {"#ff00zz00", 0xFF000000},
  };
  for (const auto& [text, argb] : cases) {
    SCOPED_TRACE(text);
    const auto content = layerContent(importLayer(QStringLiteral("<stroke color=\"%1\" width=\"1\">0 0 1 1</stroke>"
                                                                 "<text color=\"%1\">t</text>")
                                                      .arg(text)));
    EXPECT_EQ(penColor(content[0]), SRGBColor(argb));
    EXPECT_EQ(content[1].as<TextElement>()->foreground(), SRGBColor(argb));
    EXPECT_EQ(onlySpan(content[1]).property().as<DefinedSpanProperty>()->color(), SRGBColor(argb));
  }
}

TEST(XoppImportElements, TextDefaultsLinksAndSkippedChildren) {
  const auto content = layerContent(importLayer(
      "<foo x=\"1\">ignored</foo><text>plain</text><link x=\"3\" y=\"4\" url=\"https://a.example\">go</link>"));
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0].as<TextElement>()->position(), QPointF(0, 0));
  EXPECT_EQ(onlySpan(content[0]).property(),
            SpanProperty(DefinedSpanProperty({.size = pt(12), .color = SRGBColor(0xFF000000)})));
  EXPECT_EQ(content[1].as<TextElement>()->position(), QPointF(pt(3), pt(4)));
  EXPECT_EQ(onlySpan(content[1]).text(), "go");
  EXPECT_EQ(xoppType(content[1]), "link");
  EXPECT_EQ(content[1].extra().find("xopp:attributes")->toObject().find("url")->toQString(), "https://a.example");
}

TEST(XoppImportElements, ImageData) {
  const QByteArray png = readData("dot.png");
  const QByteArray pdf = readData("formula.pdf");
  const QByteArray gif = QByteArray("GIF89a") + QByteArray(10, '\0');
  const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(10, '\1');
  const QString b64 = QString::fromLatin1(png.toBase64());
  const auto content =
      layerContent(importLayer("<image left=\"1\" top=\"2\" right=\"11\" bottom=\"22\">not base64!</image>"
                               "<stroke width=\"1\">0 0 1 1</stroke>"
                               "<image x=\"5\" y=\"6\">\n " +
                               b64.left(20) + "\n " + b64.mid(20) +
                               "\n</image>"
                               "<image left=\"0\" top=\"0\" right=\"1\" bottom=\"1\">data:image/gif;base64," +
                               gif.toBase64() +
                               "</image>"
                               "<image left=\"0\" top=\"0\" right=\"1\" bottom=\"1\">" +
                               jpeg.toBase64() +
                               "</image>"
                               "<image left=\"0\" top=\"0\">   </image>"
                               // TeX images take no x and y; bytes that are no known image stay PDF.
                               "<teximage x=\"9\" y=\"9\" right=\"4\" bottom=\"4\">" +
                               QByteArray("%!PS").toBase64() +
                               "</teximage>"
                               "<teximage left=\"1\" top=\"1\">" +
                               pdf.toBase64() + "</teximage>"));
  ASSERT_EQ(content.size(), 6u);
  EXPECT_TRUE(content[0].is<PenElement>());
  const ImageElement& spaced = *content[1].as<ImageElement>();
  EXPECT_EQ(spaced.position(), QPointF(pt(5), pt(6)));
  EXPECT_EQ(spaced.width(), 0);
  EXPECT_EQ(spaced.height(), 0);
  EXPECT_TRUE(spaced.source().endsWith(".png"));
  EXPECT_TRUE(content[2].as<ImageElement>()->source().endsWith(".gif"));
  EXPECT_TRUE(content[3].as<ImageElement>()->source().endsWith(".jpg"));
  const PdfElement& unknown = *content[4].as<PdfElement>();
  EXPECT_EQ(unknown.position(), QPointF(0, 0));
  EXPECT_EQ(unknown.width(), pt(4));
  EXPECT_TRUE(unknown.source().endsWith(".pdf"));
  EXPECT_EQ(content[5].as<PdfElement>()->position(), QPointF(pt(1), pt(1)));
}

TEST(XoppImportPages, DefaultsAndBackgrounds) {
  const NoteData note = importXml(
      "<xournal><page><background type=\"pdf\" domain=\"absolute\" filename=\"a.pdf\" pageno=\"1\"/></page>"
      "<page width=\"oops\"><background type=\"solid\" style=\"ruled\"/><background type=\"solid\" color=\"red\"/>"
      "<layer name=\"\"/></page></xournal>");
  EXPECT_EQ(note.getMetadata()->name(), "");
  const DocumentPage first = *note.getPage("1");
  EXPECT_EQ(first.areas().at(0), Area({.name = "Page",
                                       .width = pt(595.27559),
                                       .height = pt(841.88976),
                                       .position = QPointF(0, 0),
                                       .isInitial = true}));
  EXPECT_TRUE(first.backgrounds().empty());
  // No layers: one empty layer without name.
  ASSERT_EQ(first.layers().size(), 1u);
  EXPECT_EQ(first.layers()[0].name(), "");
  EXPECT_TRUE(first.layers()[0].id().has_value());
  EXPECT_TRUE(first.extra().find("xopp:layerAttributes")->toArray().empty());

  const DocumentPage second = *note.getPage("2");
  EXPECT_EQ(second.areas().at(0).width(), pt(595.27559));
  // Only the first background counts; its colour defaults to white.
  ASSERT_EQ(second.backgrounds().size(), 1u);
  EXPECT_EQ(pattern(second).boxColor(), SRGBColor(0xFFFFFFFF));
  EXPECT_EQ(pattern(second).boxHeight(), pt(24));
  // A name given as empty stays empty.
  EXPECT_EQ(second.layers().at(0).name(), "");
}

TEST(XoppImportErrors, UnreadableFiles) {
  const auto import = [](const QByteArray& bytes) { return errorOf([&] { xoppMigrator(bytes); }); };
  EXPECT_EQ(import(gzip("<notes/>")), "Xournal++ document has no xournal root");
  EXPECT_EQ(import(gzip("")), "Xournal++ document has no xournal root");
  EXPECT_EQ(import(gzip("<?xml version=\"1.0\"?>\n")), "Xournal++ document has no xournal root");
  EXPECT_EQ(import(NoteData().setAsset("other.xml", "<xournal/>").exportAsBytes()),
            "Xournal++ package has no content.xml");
  EXPECT_EQ(import(""), "Xournal++ file is empty");
  EXPECT_EQ(import("<xournal/>"), "Xournal++ file is neither a ZIP package nor gzip data: incorrect header check");
  EXPECT_EQ(import(gzip("<xournal><page/></xournal>").left(12)), "Xournal++ file ends inside its gzip data");
  EXPECT_EQ(import(gzip("<xournal><title>\xC3(</title></xournal>")), "Xournal++ document is not valid UTF-8");
  EXPECT_NE(import(gzip("<xournal><page></xournal>")).find("Xournal++ document is not well-formed XML"),
            std::string::npos);
  EXPECT_EQ(import(gzip("<xournal><page>")), "Xournal++ document ends before its root element is closed");
  // The archive's own error, not a crash, for a damaged package.
  EXPECT_THROW(xoppMigrator("PK\x03\x04 damaged"), ArchiveError);
  EXPECT_THROW(xoppMigrator(gzip("<notes/>")), XoppFormatError);
}

// Every number is finite, but a width relative to the stroke's, or a size
// from two far-apart edges, can overflow to infinity.
TEST(XoppImportErrors, NumbersThatOverflowAreFormatErrors) {
  const QByteArray png = readData("dot.png").toBase64();
  const std::pair<QString, std::string> cases[] = {
      {"<stroke width=\"1e-300 1e300\">0 0 1 1</stroke>", "Xournal++ stroke width is out of range"},
      {"<image left=\"-1e308\" top=\"0\" right=\"1e308\" bottom=\"1\">" + png + "</image>",
       "Xournal++ element width is out of range"},
      {"<image left=\"0\" top=\"1e308\" right=\"1\" bottom=\"-1e308\">" + png + "</image>",
       "Xournal++ element height is out of range"},
  };
  for (const auto& [layer, message] : cases) {
    try {
      importLayer(layer);
      ADD_FAILURE() << message << ": imported";
    } catch (const XoppFormatError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  // Large but finite results still import.
  EXPECT_EQ(layerContent(importLayer("<stroke width=\"1e-3 1e300\">0 0 1 1</stroke>")).size(), 1u);
}

// A stroke may hold a million points, counted by its coordinates and by its
// per-point widths; past that the import stops before reading the rest.
// The limits are the import's parameters: small ones are reached by small
// files. The defaults are those real files are read with.
TEST(XoppImportErrors, PointsPerStrokeAreCapped) {
  const auto stroke = [](int points, int widths) {
    QByteArray xml = "<xournal><page><layer><stroke width=\"1";
    xml.reserve(4 * (points + widths) + 100);
    for (int i = 0; i < widths; ++i) xml += " 1";
    xml += "\">";
    for (int i = 0; i < points; ++i) xml += "1 2 ";
    return gzip(xml + "</stroke></layer></page></xournal>");
  };
  const XoppLimits limits{.maxStrokePoints = 1000};
  const std::string refused = "Xournal++ document has more than 1000 points in a stroke";
  EXPECT_EQ(errorOf([&] { xoppMigrator(stroke(1001, 0), limits); }), refused);
  EXPECT_EQ(errorOf([&] { xoppMigrator(stroke(2, 1001), limits); }), refused);
  const NoteData note = xoppMigrator(stroke(1000, 1000), limits);
  EXPECT_EQ(points(layerContent(note)[0]).size(), 1000u);
  EXPECT_EQ(points(layerContent(xoppMigrator(stroke(1001, 0)))[0]).size(), 1001u);
  EXPECT_EQ(XoppLimits().maxStrokePoints, 1000000u);
}

TEST(XoppImportErrors, HostileXml) {
  const auto import = [](const QByteArray& xml) { return errorOf([&] { xoppMigrator(gzip(xml)); }); };
  const std::string refused = "Xournal++ document must not declare a document type";
  EXPECT_EQ(import("<!DOCTYPE xournal [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                   "<xournal><title>&b;&b;&b;&b;</title></xournal>"),
            refused);
  EXPECT_EQ(import("<!DOCTYPE xournal [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><xournal><title>&e;</title>"
                   "</xournal>"),
            refused);
  EXPECT_EQ(import("<!DOCTYPE xournal SYSTEM \"http://127.0.0.1:9/x.dtd\"><xournal/>"), refused);
  // An undeclared entity is an XML error, never a lookup.
  EXPECT_NE(import("<xournal><title>&e;</title></xournal>").find("not well-formed"), std::string::npos);

  // Every node counts against the limit, kept or not.
  QByteArray nodes = "<xournal><page><layer>";
  for (int i = 0; i < 97; ++i) nodes += "<a/>";
  nodes += "</layer></page></xournal>";
  EXPECT_EQ(layerContent(xoppMigrator(gzip(nodes), {.maxNodes = 100})).size(), 0u);
  EXPECT_EQ(errorOf([&] { xoppMigrator(gzip(nodes.replace("<layer>", "<layer><a/>")), {.maxNodes = 100}); }),
            "Xournal++ document has too many XML nodes");

  // Deep nesting is walked without recursion; the unknown element is skipped.
  const int depth = 200000;
  QByteArray deep = "<xournal><page><layer><stroke width=\"1\">0 0 1 1</stroke>";
  for (int i = 0; i < depth; ++i) deep += "<a>";
  for (int i = 0; i < depth; ++i) deep += "</a>";
  deep += "</layer></page></xournal>";
  const NoteData note = xoppMigrator(gzip(deep));
  EXPECT_EQ(layerContent(note).size(), 1u);
}

// Pages join the document in one step: many pages keep their order and
// names, and a crafted file of empty pages stops at the limit.
TEST(XoppImportPages, ManyPagesAndThePageLimit) {
  const auto emptyPages = [](int count) {
    QByteArray xml = "<xournal>";
    for (int i = 0; i < count; ++i) xml += "<page/>";
    return gzip(xml + "</xournal>");
  };
  const NoteData note = xoppMigrator(emptyPages(5000));
  const QStringList stems = note.getPages(true);
  ASSERT_EQ(stems.size(), 5000);
  EXPECT_EQ(stems[4999], "4999.5000");
  EXPECT_EQ(note.addPage(DocumentPage(), QString()).second, "5000.5001");
  // Compressed once on import: a save copies the entries as they are.
  EXPECT_TRUE(note.state().isEmpty());
  EXPECT_EQ(note.exportAsBytes(), note.archive()->bytes());
  EXPECT_EQ(errorOf([&] { xoppMigrator(emptyPages(51), {.maxPages = 50}); }),
            "Xournal++ document has more than 50 pages");
  EXPECT_EQ(xoppMigrator(emptyPages(50), {.maxPages = 50}).getPages().size(), 50);
  EXPECT_EQ(XoppLimits().maxPages, 100000u);
}

// Pages are built at the same time, yet the limits hold over the whole
// document and the error is the one the first page to pass a limit gives.
TEST(XoppImportPages, ElementAndImageLimitsSpanPages) {
  const XoppLimits limits{.maxElements = 500, .maxAssets = 100};
  const auto pages = [](int images, int textPages) {
    QByteArray xml = "<xournal><page><layer>";
    for (int i = 0; i < images; ++i) xml += "<image left=\"0\" top=\"0\" right=\"1\" bottom=\"1\">iVBORw0KGgo=</image>";
    xml += "</layer></page>";
    // Each page stays under the element limit; together they pass it.
    for (int p = 0; p < textPages; ++p) {
      xml += "<page><layer>";
      for (int i = 0; i < 101; ++i) xml += "<text/>";
      xml += "</layer></page>";
    }
    return gzip(xml + "</xournal>");
  };
  EXPECT_EQ(errorOf([&] { xoppMigrator(pages(0, 5), limits); }), "Xournal++ document has more than 500 elements");
  EXPECT_EQ(errorOf([&] { xoppMigrator(pages(101, 5), limits); }), "Xournal++ document has more than 100 images");
  // Just under the image limit: everything is imported, the image stored once.
  const NoteData note = xoppMigrator(pages(100, 1), limits);
  EXPECT_EQ(note.getPages().size(), 2);
  EXPECT_EQ(getValidAssets(note).size(), 1);
  EXPECT_EQ(xoppMigrator(pages(0, 5)).getPages().size(), 6);
  EXPECT_EQ(XoppLimits().maxElements, 500000u);
  EXPECT_EQ(XoppLimits().maxAssets, 10000u);
}

TEST(XoppImportErrors, UnpackedSizeIsCapped) {
  // gzip data that inflates past the cap, built and read in parts.
  const XoppLimits limits{.maxXmlSize = qsizetype(2) << 20};
  const QByteArray zeros(1 << 20, ' ');
  int parts = 0;
  const QByteArray bomb = gzipStream([&](QByteArray& part) {
    part = parts == 0 ? QByteArray("<xournal><title>") + zeros : zeros;
    return ++parts <= (limits.maxXmlSize >> 20);
  });
  EXPECT_EQ(errorOf([&] { xoppMigrator(bomb, limits); }), "Xournal++ document is larger than 2 MiB when unpacked");
  EXPECT_EQ(errorOf([&] { xoppMigrator(bomb); }), "Xournal++ document ends before its root element is closed");
  EXPECT_EQ(errorOf([&] { xopp_import::gunzip(gzip(QByteArray(2000, 'x')), 1000); }),
            "Xournal++ document is larger than 1000 bytes when unpacked");
  EXPECT_EQ(xopp_import::gunzip(gzip(QByteArray(1000, 'x')), 1000), QByteArray(1000, 'x'));
  // Several gzip members read as one text.
  EXPECT_EQ(xopp_import::gunzip(gzip("<xour") + gzip("nal/>")), "<xournal/>");

  // The package's content.xml is refused by its declared size before it is
  // read: below the cap it would read, and fail as the XML it is not.
  const QByteArray large = NoteData().setAsset("content.xml", QByteArray(limits.maxXmlSize + 1, ' ')).exportAsBytes();
  EXPECT_EQ(errorOf([&] { xoppMigrator(large, limits); }), "Xournal++ document is larger than 2 MiB when unpacked");
  // At the real cap, by a package of a megabyte and a half that declares more.
  const QByteArray declared = test_support::withDeclaredSize(
      NoteData().setAsset("content.xml", test_support::noise(qsizetype(3) << 19)).exportAsBytes(),
      std::uint32_t(xopp_import::kMaxXmlSize + 1));
  EXPECT_EQ(errorOf([&] { xoppMigrator(declared); }), "Xournal++ document is larger than 256 MiB when unpacked");
}

// The text is read as it unpacks, yet an import fails as if the whole file
// had been unpacked, decoded and parsed before any page was built: an
// unpacking error wins over a UTF-8 error, which wins over an XML error,
// which wins over a page's error, wherever each lies in the file. The
// padding puts the later fault in a later piece of the text.
// A layer large enough to be made on several cores keeps its elements in
// order, pictures among the strokes, and throws the error one after the other
// would meet first.
TEST(XoppImportPages, ALargeLayerKeepsItsOrderAndItsFirstError) {
  constexpr int kElements = 3000;
  const QByteArray png = readData("dot.png").toBase64();
  const auto layer = [&](const std::map<int, QByteArray>& replaced) {
    QByteArray xml = "<xournal><page><layer>";
    for (int i = 0; i < kElements; ++i) {
      if (const auto it = replaced.find(i); it != replaced.end())
        xml += it->second;
      else if (i % 500 == 7)
        xml += "<image left=\"" + QByteArray::number(i) + "\" top=\"0\" right=\"1\" bottom=\"1\">" + png + "</image>";
      else if (i % 100 == 3)
        xml += "<text x=\"" + QByteArray::number(i) + "\" y=\"0\">t" + QByteArray::number(i) + "</text><unknown/>";
      else
        xml += "<stroke width=\"1 0.5 2\">" + QByteArray::number(i) + " 0 1 1 2 2</stroke>";
    }
    return gzip(xml + "</layer></page></xournal>");
  };
  const List<PadElement> content = layerContent(xoppMigrator(layer({})));
  ASSERT_EQ(content.size(), std::size_t(kElements));
  for (int i = 0; i < kElements; ++i) {
    SCOPED_TRACE(i);
    const PadElement& element = content[std::size_t(i)];
    if (i % 500 == 7) {
      EXPECT_EQ(element.as<ImageElement>()->position(), QPointF(pt(i), 0));
    } else if (i % 100 == 3) {
      EXPECT_EQ(onlySpan(element).text(), "t" + QString::number(i));
    } else {
      const std::vector<PathPoint> read = points(element);
      ASSERT_EQ(read.size(), 3u);
      EXPECT_EQ(read[0], PathPoint(i, 0, 0.5));
    }
  }

  const QByteArray badStroke = "<stroke width=\"1e-300 1e300\">0 0 1 1</stroke>";
  const QByteArray badImage = "<image left=\"-1e308\" top=\"0\" right=\"1e308\" bottom=\"1\">" + png + "</image>";
  const XoppLimits fewElements{.maxElements = 2500};
  const XoppLimits fewImages{.maxAssets = 3};
  const struct {
    std::map<int, QByteArray> replaced;
    XoppLimits limits;
    std::string error;
  } cases[] = {
      {{{2900, badStroke}}, {}, "Xournal++ stroke width is out of range"},
      {{{2100, badStroke}, {2600, badImage}}, {}, "Xournal++ stroke width is out of range"},
      {{{1200, badImage}, {2600, badStroke}}, {}, "Xournal++ element width is out of range"},
      // The fourth image comes before the stroke's error, the element past the limit after it.
      {{{2600, badStroke}}, fewImages, "Xournal++ document has more than 3 images"},
      {{{2600, badStroke}}, fewElements, "Xournal++ document has more than 2500 elements"},
      {{{2400, badStroke}}, fewElements, "Xournal++ stroke width is out of range"},
  };
  for (const auto& c : cases) {
    const XoppLimits& limits = c.limits;
    const QByteArray bytes = layer(c.replaced);
    EXPECT_EQ(errorOf([&] { xoppMigrator(bytes, limits); }), c.error);
  }
}

TEST(XoppImportStreaming, ErrorsKeepTheirPrecedenceAcrossTheText) {
  const QByteArray padding(200000, ' ');
  const QByteArray badPage = "<page><layer><stroke width=\"1e-300 1e300\">0 0 1 1</stroke></layer></page>";
  const QByteArray truncatedGzip = [&] {
    const QByteArray whole = gzip("<xournal><a></b>" + padding + "</xournal>");
    return whole.left(whole.size() - 6);
  }();
  const std::pair<QByteArray, std::string> cases[] = {
      {truncatedGzip, "Xournal++ file ends inside its gzip data"},
      {gzip("<xournal><a></b>" + padding + "\xC3(</xournal>"), "Xournal++ document is not valid UTF-8"},
      {gzip("<xournal>" + badPage + padding + "\xC3("), "Xournal++ document is not valid UTF-8"},
      {gzip("<xournal>" + badPage + padding + "<page></xournal>"),
       "Xournal++ document is not well-formed XML: Opening and ending tag mismatch. (line 1, column 200098)"},
      {gzip("<notes>" + padding + "<a></b></notes>"),
       "Xournal++ document is not well-formed XML: Opening and ending tag mismatch. (line 1, column 200014)"},
      {gzip("<xournal>" + badPage + padding + "<page>"), "Xournal++ document ends before its root element is closed"},
      {gzip("<notes>" + badPage + padding + "</notes>"), "Xournal++ document has no xournal root"},
      {gzip("<xournal>" + badPage + padding + "</xournal>"), "Xournal++ stroke width is out of range"},
  };
  for (const auto& [bytes, message] : cases) {
    const QByteArray& input = bytes;  // clang before 16 refuses to capture a structured binding
    EXPECT_EQ(errorOf([&] { xoppMigrator(input); }), message);
  }
}

// Whatever falls after the root is read as from the whole text, wherever
// the pieces of the text end; and the text is UTF-8 whatever the document
// declares.
TEST(XoppImportStreaming, TheTextAfterTheRootAndTheDeclaredEncoding) {
  const QByteArray root = "<xournal><title>T</title></xournal>";
  for (const qsizetype length : {qsizetype(4096), qsizetype(65535), qsizetype(65536), qsizetype(65537)}) {
    SCOPED_TRACE(length);
    // The root's end tag ends at length.
    const QByteArray xml = root.left(25) + QByteArray(length - root.size(), ' ') + root.mid(25);
    EXPECT_EQ(xoppMigrator(gzip(xml + "\n<!-- c -->\n<?pi?>\n")).getMetadata()->name(), "T");
    EXPECT_NE(errorOf([&] { xoppMigrator(gzip(xml + "<extra/>")); }).find("Extra content at end of document"),
              std::string::npos);
  }
  for (const char* encoding : {"ISO-8859-1", "bogus"}) {
    const QByteArray xml =
        QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><xournal><title>\xC3\xA9</title></xournal>";
    EXPECT_EQ(xoppMigrator(gzip(xml)).getMetadata()->name(), QString::fromUtf8("\xC3\xA9"));
  }
}

// More pages than are built at once and more text than is read at once:
// every page lands at its place with its own content, and a title after
// the pages still names the document.
TEST(XoppImportStreaming, PagesKeepTheirOrderAndContent) {
  constexpr int kPages = 400;
  QByteArray xml = "<xournal>";
  for (int p = 0; p < kPages; ++p) {
    xml += "<page><layer name=\"L" + QByteArray::number(p) + "\"><stroke width=\"1\">" + QByteArray::number(p) + " 0";
    for (int k = 0; k < 100; ++k) xml += " 1.5 2.5";
    xml += "</stroke></layer></page>\n";
  }
  ASSERT_GT(xml.size(), 4 * 65536);
  const NoteData note = xoppMigrator(gzip(xml + "<title>At the end</title></xournal>"));
  EXPECT_EQ(note.getMetadata()->name(), "At the end");
  const QStringList stems = note.getPages(true);
  ASSERT_EQ(stems.size(), kPages);
  for (int p = 0; p < kPages; ++p) {
    EXPECT_EQ(stems[p], QStringLiteral("%1.%2").arg(p).arg(p + 1));
    const DocumentPage page = *note.getPage(stems[p]);
    EXPECT_EQ(page.layers().at(0).name(), "L" + QString::number(p));
    const std::vector<PathPoint> read = points(page.layers().at(0).content().at(0));
    ASSERT_EQ(read.size(), 101u);
    EXPECT_EQ(read[0], PathPoint(p, 0));
  }
}

// What a caller that shows the import as it goes is told: the share read,
// growing to the whole; the first page, with its image and under the title
// read before it, as the finished document holds them; and a stop asked
// for ends the reading with a cancel, not a format error.
TEST(XoppImportStreaming, TheCallerSeesTheShareReadAndTheFirstPageAndCanStopIt) {
  QByteArray xml = "<xournal><title>Watched</title>";
  for (int p = 0; p < 300; ++p) {
    xml += "<page><layer><stroke width=\"1\">" + QByteArray::number(p) + " 0";
    for (int k = 0; k < 200; ++k) xml += " 1.5 2.5";
    xml += "</stroke>";
    if (p == 0)
      xml += "<image left=\"1\" top=\"2\" right=\"3\" bottom=\"4\">" + readData("dot.png").toBase64() + "</image>";
    xml += "</layer></page>\n";
  }
  const QByteArray file = gzip(xml + "</xournal>");
  std::vector<double> shares;
  std::vector<NoteData> firsts;
  const XoppImportWatch watch{.progress = [&](double share) { shares.push_back(share); },
                              .firstPage = [&](NoteData first) { firsts.push_back(std::move(first)); }};
  const NoteData note = xoppMigrator(file, {}, watch);
  ASSERT_GT(shares.size(), 2u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_EQ(shares.back(), 1.0);
  ASSERT_EQ(firsts.size(), 1u);
  const NoteData& first = firsts.front();
  EXPECT_EQ(first.getMetadata()->name(), "Watched");
  const QString stem = note.getPages(true).front();
  EXPECT_EQ(first.getPages(true), QStringList{stem});
  EXPECT_EQ(first.getRawPage(stem), note.getRawPage(stem)) << "the entry the document begins with";
  const QString image = layerContent(first).at(1).as<ImageElement>()->source();
  EXPECT_EQ(first.getAsset(image), note.getAsset(image));

  int asked = 0;
  const XoppImportWatch stopping{.cancelled = [&] { return ++asked > 3; }};
  EXPECT_THROW(xoppMigrator(file, {}, stopping), XoppImportCancelled);
}

// The import writes its archive itself as the pages come (pages go
// straight in while the title is known and no asset has shown up, else
// they wait for the assets); either way it is the archive a save of the
// same entries writes, entry for entry and byte for byte (the time of
// writing aside), so documents imported before and after read and save alike.
TEST(XoppImportStreaming, TheArchiveIsWhatASaveOfItsEntriesWrites) {
  const QByteArray stroke = "<page><layer><stroke width=\"1\">1 2 3 4</stroke></layer></page>";
  const QByteArray image = "<page><layer><image left=\"0\" top=\"0\" right=\"4\" bottom=\"4\">" +
                           readData("dot.png").toBase64() + "</image></layer></page>";
  const std::pair<const char*, QByteArray> documents[] = {
      {"strokes", readData("strokes.xml")},
      {"assets on the first page", readData("text_images.xml")},
      {"an asset after pages", "<xournal><title>M</title>" + stroke + stroke + image + stroke + "</xournal>"},
      {"the title after the pages", "<xournal>" + stroke + stroke + "<title>Z</title></xournal>"},
  };
  for (const auto& [name, xml] : documents) {
    SCOPED_TRACE(name);
    const NoteData imported = xoppMigrator(gzip(xml));
    const ZipArchive& archive = *imported.archive();
    NoteData overlay;
    for (std::size_t i = 0; i < archive.entries().size(); ++i)
      overlay = overlay.updateState(overlay.state().withAsset(archive.entries()[i].name, archive.read(i)));
    // The order of a whole-file import: the metadata, the assets, then the pages in page order.
    QStringList names;
    for (const auto& entry : archive.entries()) names << entry.name;
    QStringList expected;
    // Named: a range over a member of a temporary would outlive the temporary.
    const NoteData metadataOnly = NoteData().setMetadata(FileMetadata({.type = NoteFileType::document}));
    for (const auto& [path, bytes] : metadataOnly.state().added()) expected << path;
    expected << names.filter(QRegularExpression("^QLET/(images|pdf)/"));
    for (int k = 0; k < imported.getPages().size(); ++k)
      expected << QStringLiteral("QLET/pages/%1.%2.json").arg(k).arg(k + 1);
    EXPECT_EQ(names, expected);
    const QByteArray saved = overlay.exportAsBytes();
    const auto ours = readZipDirectory(archive.bytes());
    const auto theirs = readZipDirectory(saved);
    ASSERT_TRUE(ours && theirs);
    ASSERT_EQ(ours->size(), theirs->size());
    for (std::size_t i = 0; i < ours->size(); ++i) {
      const ZipDirectoryEntry& a = (*ours)[i];
      const ZipDirectoryEntry& b = (*theirs)[i];
      EXPECT_EQ(std::tie(a.name, a.versionMadeBy, a.versionNeeded, a.flags, a.method, a.crc, a.size, a.compressedSize,
                         a.externalAttributes),
                std::tie(b.name, b.versionMadeBy, b.versionNeeded, b.flags, b.method, b.crc, b.size, b.compressedSize,
                         b.externalAttributes));
      EXPECT_EQ(archive.bytes().mid(qsizetype(a.dataOffset), a.compressedSize),
                saved.mid(qsizetype(b.dataOffset), b.compressedSize));
    }
  }
}

// Past the entries the import writes its archive of itself, the document is
// written the general way and still opens with every page. A small cap
// reaches that way with a small file; pages on either side of it.
TEST(XoppImportStreaming, DocumentsOfMoreEntriesThanItsOwnArchiveHoldsOpenWithEveryPage) {
  EXPECT_EQ(XoppLimits().plainArchiveEntries, 0xfffeu);
  const XoppLimits limits{.plainArchiveEntries = 8};
  for (const int pages : {5, 6, 7, 8, 9, 40}) {
    SCOPED_TRACE(pages);
    QByteArray xml = "<xournal>";
    for (int i = 0; i < pages; ++i) xml += "<page/>";
    const NoteData note = xoppMigrator(gzip(xml + "</xournal>"), limits);
    const QStringList stems = note.getPages(true);
    ASSERT_EQ(stems.size(), pages);
    EXPECT_EQ(stems.back(), QStringLiteral("%1.%2").arg(pages - 1).arg(pages));
    EXPECT_TRUE(note.state().isEmpty());
    for (const QString& stem : stems) EXPECT_EQ(note.getPage(stem)->layers().size(), 1u) << stem.toStdString();
  }
}

// At the real cap, past what a plain ZIP holds: the archive the general way
// writes (ZIP64) opens again with every page.
TEST(XoppImportStreaming, DocumentsOfMoreEntriesThanAPlainZipHolds) {
  // Minutes under the sanitizers for the size alone: the code on this way is
  // the small cap's above, and the ZIP64 form is the archive library's.
  if (test_support::kSanitized) GTEST_SKIP() << "the size alone, and checked without the sanitizers";
  QByteArray xml = "<xournal>";
  for (int i = 0; i < 0xffff; ++i) xml += "<page/>";
  const NoteData note = xoppMigrator(gzip(xml + "</xournal>"));
  const QStringList stems = note.getPages(true);
  ASSERT_EQ(stems.size(), 0xffff);
  EXPECT_EQ(stems.back(), "65534.65535");
  EXPECT_TRUE(note.state().isEmpty());
  EXPECT_EQ(note.getPage(stems.back())->layers().size(), 1u);
}

// Runs of a large layer are parsed on the spare cores; tiny runs here so that
// a page of a few hundred strokes is cut into many.
class TinyRuns {
 public:
  explicit TinyRuns(bool cut) : before_(xopp_import::xmlRunLimits()) {
    xopp_import::setXmlRunLimits(
        cut ? xopp_import::XmlRunLimits{.runBytes = 300, .runElements = 3, .minRunBytes = 1, .maxRunBytes = 2000}
            : xopp_import::XmlRunLimits{.runBytes = 0});
  }
  ~TinyRuns() { xopp_import::setXmlRunLimits(before_); }

 private:
  xopp_import::XmlRunLimits before_;
};

// Two pages of layers of a few hundred elements with what XML allows there:
// entities, quoted '>' and '/', both quotes, UTF-8, empty and unknown
// elements, blanks and line breaks between them, a stroke longer than a run
// may be, and a layer too small to cut.
QByteArray largeLayersXml(const QByteArray& inFirstLayer = {}) {
  QByteArray xml = "<?xml version=\"1.0\"?>\n<!-- made by a test -->\n<xournal fileversion=\"4\">\n";
  for (int p = 0; p < 2; ++p) {
    xml += "<page width=\"600\" height=\"800\">\n<background type=\"solid\" color=\"#ffffffff\" style=\"ruled\"/>\n";
    xml += "<layer name=\"Tiny\"><stroke width=\"1\">1 2 3 4</stroke></layer>\n<layer name=\"Ink &amp; more\">\n";
    for (int i = 0; i < 300; ++i) {
      if (i == 150 && p == 0) xml += inFirstLayer;
      const QByteArray n = QByteArray::number(i);
      if (i % 50 == 7)
        xml += "<text x=\"" + n +
               "\" y='1' font=\"Sans > &quot;Serif&quot; /\">A&amp;B &#x41;&#66; \xC3\xA9\xE2\x82\xAC " + n +
               "</text>\t";
      else if (i % 40 == 3)
        xml += "<unknown a=\"1\" />\r\n";
      else if (i == 200)
        xml += "<stroke width=\"2\">" + QByteArray("1.5 2.5 ").repeated(400) + "9 9</stroke>\n";
      else
        xml += "<stroke tool=\"pen\" color=\"#3333ccff\" width=\"1.41 0.5 0.7 0.9\">" + n +
               " 2.25 3.5 4 5 6.75</stroke>\n";
    }
    xml += "</layer>\n</page>\n";
  }
  return xml + "<title>Large layers</title>\n</xournal>\n";
}

// Every page's text with its ids left out, which are new each import.
std::vector<QString> pageTexts(const NoteData& note) {
  static const QRegularExpression ids(QStringLiteral("\"id\":\"[^\"]*\""));
  std::vector<QString> texts;
  for (const QString& stem : note.getPages(true))
    texts.push_back(QString::fromUtf8(entryBytes(*note.getPage(stem))).replace(ids, QStringLiteral("\"id\":\"\"")));
  return texts;
}

// Cutting and joining loses nothing: the runs put back where their
// placeholders stand give the text, however it comes in pieces; nothing is
// cut after a comment inside the root, nor outside a layer.
TEST(XoppImportRuns, TheSplitterCutsLayersIntoRunsThatJoinToTheText) {
  const TinyRuns tiny(true);
  const QByteArray comment = "<!-- <stroke> in a comment -->";
  const struct {
    QByteArray xml;
    std::size_t minRuns, maxRuns;
  } cases[] = {{largeLayersXml(), 100, 1000}, {largeLayersXml(comment), 20, 60}};
  for (const auto& c : cases) {
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
      SCOPED_TRACE(piece);
      xopp_import::XmlRunSplitter splitter(true);
      QByteArray out;
      std::vector<xopp_import::XmlRun> runs;
      for (qsizetype at = 0; at < c.xml.size(); at += piece)
        splitter.feed(c.xml.constData() + at, std::min(piece, c.xml.size() - at), out, runs);
      splitter.finish(out);
      EXPECT_GE(runs.size(), c.minRuns);
      EXPECT_LE(runs.size(), c.maxRuns);
      const QByteArray placeholder = "<?quillet-run?>";
      QByteArray joined;
      qsizetype from = 0;
      std::size_t used = 0;
      for (qsizetype at; (at = out.indexOf(placeholder, from)) >= 0; from = at + placeholder.size())
        joined += out.mid(from, at - from) + (used < runs.size() ? runs[used++].text : QByteArray("?"));
      joined += out.mid(from);
      EXPECT_EQ(used, runs.size());
      EXPECT_EQ(joined, c.xml);
      for (const auto& [run, elements, attributes] : runs) {
        EXPECT_TRUE(run.startsWith('<') && run.endsWith('>')) << run.toStdString();
        EXPECT_FALSE(run.contains("Tiny") || run.contains("<page") || run.contains("<!--"));
        EXPECT_GE(elements, std::size_t(run.count("</") + run.count("/>")));
        EXPECT_GE(attributes, std::size_t(run.count('"') / 2 + run.count('\'') / 2));
      }
    }
  }
}

// The import that cuts runs writes, page for page and byte for byte, what
// the import reading the text in one piece writes; a damaged or crafted
// text fails with the same error either way.
TEST(XoppImportRuns, RunsParsedOnEveryCoreGiveWhatOneReadingGives) {
  const auto both = [](const QByteArray& xml, const XoppLimits& limits = {}) {
    const QByteArray file = gzip(xml);
    std::pair<std::vector<QString>, std::string> serial, cut;
    {
      const TinyRuns none(false);
      serial.second = errorOf([&] { serial.first = pageTexts(xoppMigrator(file, limits)); });
    }
    {
      const TinyRuns tiny(true);
      cut.second = errorOf([&] { cut.first = pageTexts(xoppMigrator(file, limits)); });
    }
    return std::pair(serial, cut);
  };
  const auto [serial, cut] = both(largeLayersXml());
  EXPECT_EQ(serial.second, "no error");
  ASSERT_EQ(serial.first.size(), 2u);
  EXPECT_GT(serial.first[0].size(), 30000);
  EXPECT_EQ(cut.first, serial.first);
  // A comment, or the document's own instruction of the placeholders' name, ends the cutting.
  for (const QByteArray& inLayer : {QByteArray("<!-- a comment -->"), QByteArray("<?quillet-run?>")})
    EXPECT_EQ(both(largeLayersXml(inLayer)).second.first, serial.first) << inLayer.toStdString();

  const struct {
    QByteArray inLayer;
    XoppLimits limits;
    std::string error;
  } damaged[] = {
      {"<stroke width=\"1\">1 2</text>", {}, "Opening and ending tag mismatch."},
      {"<stroke width=\"1>1 2</stroke>", {}, "not well-formed"},
      {"<text x=\"0\">&undeclared;</text>", {}, ""},
      {"<stroke width=\"1\" width=\"2\">1 2</stroke>", {}, "Attribute"},
      {"<stroke width=\"1\"><a><b></a></b></stroke>", {}, "mismatch"},
      {"<stroke width=\"1\">1 2 <?target data?></stroke>", {}, ""},
      {"<stroke width=\"1e-300 1e300\">0 0 1 1</stroke>", {}, "Xournal++ stroke width is out of range"},
      {"", {.maxNodes = 900}, "Xournal++ document has too many XML nodes"},
      {"", {.maxElements = 500}, "Xournal++ document has more than 500 elements"},
      {"</layer></page></xournal>", {}, "Extra content at end of document."},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.inLayer.toStdString());
    const auto [one, runs] = both(largeLayersXml(d.inLayer), d.limits);
    EXPECT_EQ(runs, one);
    EXPECT_NE(one.second.find(d.error), std::string::npos) << one.second;
  }
}

}  // namespace
}  // namespace quillet
