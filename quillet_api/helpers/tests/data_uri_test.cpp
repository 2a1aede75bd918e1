/*
 * Checks that data URIs are read in base64 and percent form, that malformed ones are refused, and
 * that written ones read back to the same bytes.
 */
#include <quillet_api/helpers/data_uri.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(DataUriTest, ReadsBase64AndPercentContent) {
  const auto png = parseDataUri(u"data:image/PNG;base64,iVBORw0KGgo=");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->mediaType, "image/png");
  EXPECT_TRUE(png->base64);
  // Twelve base64 characters with one pad decode to these 8 bytes.
  EXPECT_EQ(png->data, QByteArray("\x89PNG\r\n\x1a\n", 8));

  const auto svg = parseDataUri(u"data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D%22%C3%A4%22%2F%3E");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->parameters, QStringList{"charset=utf-8"});
  EXPECT_EQ(QString::fromUtf8(svg->data), QString::fromUtf8("<svg a=\"ä\"/>"));

  // With nothing before the comma, the media type falls back to text/plain.
  const auto plain = parseDataUri(u"data:,A%20b");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->mediaType, "text/plain");
  EXPECT_EQ(plain->data, "A b");
}

TEST(DataUriTest, RefusesWhatIsNotADataUri) {
  // In turn: another scheme, no comma, characters outside the base64 alphabet, a parameter without
  // "=", and a raw non-ASCII character.
  for (const char16_t* text : {u"https://example.com/a.png", u"data:image/png;base64", u"data:image/png;base64,@@@",
                               u"data:text/plain;bad,x", u"data:,caf\u00e9"}) {
    EXPECT_FALSE(parseDataUri(text)) << QString::fromUtf16(text).toStdString();
  }
}

TEST(DataUriTest, WrittenUrisReadBack) {
  // The length is given because the content starts with a NUL, where a plain C string would end.
  const QByteArray bytes("\x00\xff<a b>%,", 9);
  for (const QString& uri :
       {makeBase64DataUri(bytes, "image/png"), makePercentDataUri(bytes, "image/svg+xml;charset=utf-8")}) {
    const auto read = parseDataUri(uri);
    ASSERT_TRUE(read) << uri.toStdString();
    EXPECT_EQ(read->data, bytes);
  }
  EXPECT_EQ(makeBase64DataUri("ab", "image/png"), "data:image/png;base64,YWI=");
}

}  // namespace
}  // namespace quillet
