// Import then export: a Xournal++ file keeps its attributes through us, and a
// second round gives the same XML as the first.

#include <quillet_api/converter/xopp_export.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/converter/tests/fixture_documents.h>
#include <quillet_api/models/document/note_data.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

QByteArray xoppFixture(const char* name) { return test_support::fixtureFile("xopp", name); }

TEST(XoppRoundTripTest, ASecondRoundWritesTheSameXml) {
  for (const char* name : {"strokes.xml", "text_images.xml"}) {
    const NoteData first = xoppMigrator(xopp_export::gzipCompress(xoppFixture(name)));
    const QString written = buildXoppXml(first);
    const NoteData second = xoppMigrator(xoppExporter(first));
    EXPECT_EQ(buildXoppXml(second), written) << name;
    EXPECT_EQ(second.getPages().size(), first.getPages().size()) << name;
  }
}

TEST(XoppRoundTripTest, AttributesWeDoNotModelSurvive) {
  const QString written = buildXoppXml(xoppMigrator(xopp_export::gzipCompress(xoppFixture("strokes.xml"))));
  // The highlighter tool and the layer names are Xournal++'s own attributes.
  // Pages, strokes and their widths come back in the file's own points.
  for (const char16_t* kept :
       {u"tool=\"highlighter\"", u"name=\"Marker\"", u"name=\"Sketch\"",
        u"<page width=\"595.27559\" height=\"841.88976\">", u"<page width=\"612.0\" height=\"792.0\">",
        u"width=\"1.41\" capStyle=\"round\">100.0 100.0 150.0 120.0", u"50.0 300.0 175.25 310.5"})
    EXPECT_TRUE(written.contains(QStringView(kept))) << QString::fromUtf16(kept).toStdString();
}

}  // namespace
}  // namespace quillet
