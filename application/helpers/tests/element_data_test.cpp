#include <application/helpers/element_data.h>
#include <application/helpers/xml_helper.h>

#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/document/note_data.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ElementData, SourcesResolveToBytesOrNothing) {
  const NoteData document = NoteData().setAsset("images/a.png", "png bytes");
  EXPECT_EQ(getDataFromSource(document, "images/a.png"), QByteArray("png bytes"));
  EXPECT_EQ(getDataFromSource(document, makeBase64DataUri("abc", "text/plain")), QByteArray("abc"));
  for (const QString& source :
       {QString(), QString("https://example.com/a.png"), QString("C:/images/a.png"), QString("images/missing.png")})
    EXPECT_FALSE(getDataFromSource(document, source)) << source.toStdString();
  EXPECT_EQ(getUriDataFromSource(document, "images/a.png", "image/png"), "data:image/png;base64,cG5nIGJ5dGVz");
  EXPECT_FALSE(getUriDataFromSource(document, "images/missing.png", "image/png"));
}

TEST(XmlHelper, KeepsOrderAndFindsTheLastOfAName) {
  XmlDocument xml;
  XmlElement* svg = XmlHelper::createElement(xml, "svg");
  XmlHelper::createElement(*svg, "defs");
  XmlElement* second = XmlHelper::createElement(*svg, "defs", {{"b", "1"}, {"a", "x\"<&"}}, QString("d2"));
  EXPECT_EQ(XmlHelper::getOrCreateElement(*svg, "defs"), second);
  EXPECT_EQ(
      xml.toByteArray(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg><defs/><defs id=\"d2\" b=\"1\" a=\"x&quot;&lt;&amp;\"/></svg>");
}

}  // namespace
}  // namespace quillet
