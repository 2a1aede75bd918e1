/*
 * Checks how importing elements moves embedded data into a document's assets. The signature test
 * fixes how a format is read from leading bytes; the import tests build element lists, run
 * importAssets and compare the output elements, by position, with the sources they should carry.
 * Expected paths are recomputed from a folder and getAssetFileName over the bytes, not spelled
 * out. The last test covers the folder order of getAllAssets.
 */
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/helpers/image_type.h>
#include <quillet_api/models/element/sourced_element.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

const QByteArray png("\x89PNG\r\n\x1a\n picture", 17);
const QByteArray jpeg("\xff\xd8\xff\xe0 picture", 12);

PadElement image(const QString& source) {
  return ImageElement({.id = "img", .source = source, .width = 1, .height = 1});
}

// Nothing is checked before the dereference, so pass only elements that have a source.
const QString& sourceOf(const PadElement& element) { return *elementSource(element); }

// The explicit lengths keep the bytes after a NUL: without one, the ICO case would be an empty
// array. Bytes with no known signature, SVG text and empty input included, fall back to png.
TEST(ImageType, TellsFormatsBySignature) {
  const std::vector<std::pair<QByteArray, QString>> cases = {
      {png, "png"},
      {jpeg, "jpg"},
      {"GIF89a...", "gif"},
      {"BM....", "bmp"},
      {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {QByteArray("\0\0\1\0\1\0", 6), "ico"},
      {"<svg/>", "png"},
      {"", "png"},
  };
  for (const auto& [bytes, extension] : cases)
    EXPECT_EQ(imageExtension(bytes), extension) << bytes.toHex().toStdString();
}

TEST(ElementAssets, EmbeddedDataIsStoredOnceUnderItsRealFormat) {
  const QString pngUri = makeBase64DataUri(png, "image/png");
  const QString jpegUri = makeBase64DataUri(jpeg, "image/png");  // a wrong media type does not decide the format
  const QString svgUri = makePercentDataUri("<svg/>", "image/svg+xml;charset=utf-8");
  const QString pdfUri = makeBase64DataUri("%PDF-1.4", "application/pdf");
  // Seven elements carry four distinct payloads: the first two share one PNG, and the remote image
  // and the pen embed nothing. Hence the counts of 4 in the checks.
  const List<PadElement> elements = {
      image(pngUri),
      image(pngUri).withId(std::nullopt),
      image(jpegUri),
      SvgElement({.source = svgUri, .width = 1, .height = 1}),
      PdfElement({.source = pdfUri, .width = 1, .height = 1}),
      image("https://example.com/a.png"),
      PenElement(),
  };
  QHash<QString, QString> imported;
  const auto [doc, out] = importAssets(NoteData(), elements, {.alreadyImported = &imported});

  const QString pngPath = "QLET/images/" + getAssetFileName(png, "png");
  EXPECT_EQ(sourceOf(out[0]), pngPath);
  EXPECT_EQ(sourceOf(out[1]), pngPath);
  EXPECT_EQ(sourceOf(out[2]), "QLET/images/" + getAssetFileName(jpeg, "jpg"));
  EXPECT_EQ(sourceOf(out[3]), "QLET/images/" + getAssetFileName("<svg/>", "svg"));
  EXPECT_EQ(sourceOf(out[4]), "QLET/pdf/" + getAssetFileName("%PDF-1.4", "pdf"));
  EXPECT_EQ(sourceOf(out[5]), "https://example.com/a.png");
  // The pen came in without an id and gets one on import, so the id is dropped before comparing.
  EXPECT_EQ(out[6].withId(std::nullopt), elements[6]);
  EXPECT_EQ(doc.getAsset(pngPath), png);
  EXPECT_EQ(getValidAssets(doc).size(), 4);
  EXPECT_TRUE(out[1].id() && !out[1].id()->isEmpty());
  EXPECT_EQ(out[0].id(), elements[0].id());
  EXPECT_EQ(imported.size(), 4);
  EXPECT_EQ(imported.value(pngUri), pngPath);

  // A later call with the same map reuses what was imported.
  const auto again = importAssets(NoteData(), {image(pngUri)}, {.alreadyImported = &imported});
  EXPECT_EQ(sourceOf(again.elements[0]), pngPath);
  // A path taken from the map is not stored again, so this new document lacks the bytes: the map
  // belongs with the document it was filled for.
  EXPECT_TRUE(getValidAssets(again.document).isEmpty());

  // Only a missing id is made; an empty one stays.
  const auto ids = importAssets(NoteData(), {PenElement({.id = QString()}), PenElement({.id = std::nullopt})}).elements;
  EXPECT_EQ(ids[0].id(), QString());
  EXPECT_TRUE(ids[1].id() && !ids[1].id()->isEmpty());
}

TEST(ElementAssets, AssetSourcesComeFromTheGivenBytesAndFileSourcesStay) {
  const QHash<QString, QByteArray> assets = {{"asset://clip/1", png}};
  QHash<QString, QString> imported;
  // Only clip/1 has bytes in assets. An unknown asset key, a file URL and undecodable base64 keep
  // their source and leave no entry in imported.
  const List<PadElement> elements = {image("asset://clip/1"), image("asset://clip/2"), image("file:///etc/passwd"),
                                     image("data:image/png;base64,@@@")};
  const auto [doc, out] = importAssets(NoteData(), elements, {.alreadyImported = &imported, .assets = &assets});
  EXPECT_EQ(sourceOf(out[0]), "QLET/images/" + getAssetFileName(png, "png"));
  EXPECT_EQ(sourceOf(out[1]), "asset://clip/2");
  EXPECT_EQ(sourceOf(out[2]), "file:///etc/passwd");
  EXPECT_EQ(sourceOf(out[3]), "data:image/png;base64,@@@");
  EXPECT_EQ(imported.keys(), QStringList({"asset://clip/1"}));
  EXPECT_EQ(getValidAssets(doc).size(), 1);
}

TEST(ElementAssets, AllAssetsInFolderOrder) {
  // Set in the order pdf, fonts, images, textures, the entries come back as images, textures, pdf,
  // without the font.
  const NoteData doc = NoteData()
                           .setAsset("QLET/pdf/a.pdf", "p")
                           .setAsset("QLET/fonts/f.ttf", "f")
                           .setAsset("QLET/images/b.png", "i")
                           .setAsset("QLET/textures/t.png", "t");
  QStringList paths;
  for (const auto& [path, bytes] : getAllAssets(doc)) paths.push_back(path);
  EXPECT_EQ(paths, QStringList({"QLET/images/b.png", "QLET/textures/t.png", "QLET/pdf/a.pdf"}));
  EXPECT_EQ(*getAllAssets(doc).find("QLET/pdf/a.pdf"), "p");
}

}  // namespace
}  // namespace quillet
