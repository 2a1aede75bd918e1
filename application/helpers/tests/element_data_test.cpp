/*
 * Checks how an element's source becomes bytes, how an element written to JSON carries those bytes
 * as data URIs, how a media type is found from bytes alone and how the XML helper orders its
 * output. The cases store assets in a NoteData, hand it to the helpers with a source or an
 * element, and compare exact bytes or text. The copy test goes full circle: write to JSON, read
 * back, import into an empty document and look the bytes up again.
 */
#include <application/helpers/element_data.h>
#include <application/helpers/xml_helper.h>

#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <record_kit/json/json_value.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ElementData, SourcesResolveToBytesOrNothing) {
  const NoteData document = NoteData().setAsset("images/a.png", "png bytes");
  EXPECT_EQ(getDataFromSource(document, "images/a.png"), QByteArray("png bytes"));
  EXPECT_EQ(getDataFromSource(document, makeBase64DataUri("abc", "text/plain")), QByteArray("abc"));
  // An empty source, a web address, a drive path and an archive path without an asset all give no
  // value, which a caller can tell apart from an asset of zero bytes.
  for (const QString& source :
       {QString(), QString("https://example.com/a.png"), QString("C:/images/a.png"), QString("images/missing.png")})
    EXPECT_FALSE(getDataFromSource(document, source)) << source.toStdString();
  EXPECT_EQ(getUriDataFromSource(document, "images/a.png", "image/png"), "data:image/png;base64,cG5nIGJ5dGVz");
  EXPECT_FALSE(getUriDataFromSource(document, "images/missing.png", "image/png"));
}

// A copy carries the bytes of everything it shows, PDF pages and image
// paints included, so pasting it into another document loses nothing.
TEST(ElementData, CopiesCarryTheirAssetsIntoAnotherDocument) {
  const QByteArray pdf = "%PDF-1.4 pages";
  // Starts with the JPEG signature, so the bytes agree with the image/jpeg type expected below.
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + "rest";
  const NoteData source = NoteData().setAsset("QLET/pdf/a.pdf", pdf).setAsset("QLET/images/p.jpg", jpeg);
  const PadElement page = PdfElement({.id = QString("p"), .source = "QLET/pdf/a.pdf", .width = 10, .height = 10});
  // This source sits inside the pen's paint, not on the element itself, so the copy has to reach
  // nested sources too.
  const PadElement stroke = PenElement(
      {.id = QString("s"),
       .property = PenProperty({.paint = ImageElementPaint({.source = "QLET/images/p.jpg"})})});
  const PadElement missing = ImageElement({.id = QString("m"), .source = "QLET/images/none.png", .width = 1, .height = 1});

  EXPECT_EQ(elementDataJson(page, source).toObject().find("source")->toQString(),
            makeBase64DataUri(pdf, "application/pdf"));
  // A missing asset does not make the copy fail: the source becomes a data URI with no payload,
  // typed image/png.
  EXPECT_EQ(elementDataJson(missing, source).toObject().find("source")->toQString(), "data:image/png;base64,");
  const PadElement copiedStroke = PadElement::fromJsonText(elementDataJson(stroke, source).toJsonText());
  ASSERT_EQ(copiedStroke.sources().size(), 1u);
  EXPECT_EQ(copiedStroke.sources()[0], makeBase64DataUri(jpeg, "image/jpeg"));
  EXPECT_EQ(getDataFromSource(NoteData(), copiedStroke.sources()[0]), jpeg);

  // Pasted into an empty document, the page finds its PDF there.
  const auto pasted = importAssets(
      NoteData(), List<PadElement>({PadElement::fromJsonText(elementDataJson(page, source).toJsonText())}));
  // The imported element points into the returned document, so the lookup uses pasted.document and
  // not the empty one passed in.
  const QString stored = pasted.elements[0].as<PdfElement>()->source();
  EXPECT_EQ(getDataFromSource(pasted.document, stored), pdf);
}

TEST(ElementData, MediaTypesComeFromTheBytes) {
  struct Case {
    QByteArray bytes;
    const char* type;
  };
  // Text counts as SVG by its root element: a byte order mark, declaration, document type and
  // comment before it are passed over, and a prefix as in svg:svg is accepted. The whole name must
  // match, so svgx, or an svg inside html, gets the fallback image/png.
  for (const Case& c : {Case{"\x89PNG\r\n\x1a\n", "image/png"}, Case{QByteArray::fromHex("ffd8ffe0"), "image/jpeg"},
                        Case{"GIF89a", "image/gif"}, Case{"%PDF-1.7", "application/pdf"},
                        Case{"<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
                        Case{"\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE svg>\n<!-- c -->\n<svg:svg/>", "image/svg+xml"},
                        Case{"<!DOCTYPE svg [<!ENTITY e \"x\">]><svg/>", "image/svg+xml"}, Case{"<svgx/>", "image/png"}, Case{"<html><svg/></html>", "image/png"}})
    EXPECT_EQ(mediaTypeOfBytes(c.bytes), c.type) << c.bytes.toStdString();
}

TEST(XmlHelper, KeepsOrderAndFindsTheLastOfAName) {
  XmlDocument xml;
  XmlElement* svg = XmlHelper::createElement(xml, "svg");
  XmlHelper::createElement(*svg, "defs");
  // The attributes are given as b then a to show that they are not sorted, and the id, passed
  // last, is still written first.
  XmlElement* second = XmlHelper::createElement(*svg, "defs", {{"b", "1"}, {"a", "x\"<&"}}, QString("d2"));
  EXPECT_EQ(XmlHelper::getOrCreateElement(*svg, "defs"), second);
  EXPECT_EQ(
      xml.toByteArray(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg><defs/><defs id=\"d2\" b=\"1\" a=\"x&quot;&lt;&amp;\"/></svg>");
}

}  // namespace
}  // namespace quillet
