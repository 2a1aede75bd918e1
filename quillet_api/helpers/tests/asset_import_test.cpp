/*
 * Checks importing assets under names derived from their content, the refusal of bad folders and
 * extensions, the asset listing and free-name helpers, and the lookup of file types by extension
 * and MIME type. The expected digests come from the openssl command line, so the import code is
 * compared with a separate implementation, and the test that uses them needs openssl to be
 * installed.
 */
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/helpers/asset_import.h>

#include <tov_file_system_api/archive/entry_name.h>
#include <tov_file_system_api/location/asset_location.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryFile>

namespace quillet {
namespace {

// The digest as the openssl command line computes it.
QString opensslDigest(const QByteArray& bytes) {
  QProcess process;
  process.start(QStringLiteral("openssl"),
                {QStringLiteral("dgst"), QStringLiteral("-sha512-256"), QStringLiteral("-r")});
  process.write(bytes);
  // openssl hashes until its input ends, so with the channel left open it would wait for more and
  // print no digest.
  process.closeWriteChannel();
  process.waitForFinished();
  // With -r the output starts with the hex digest, followed by a space and the input's name, so
  // the first section is the digest alone.
  return QString::fromLatin1(process.readAllStandardOutput()).section(u' ', 0, 0);
}

TEST(AssetImport, SameBytesAreStoredOnceUnderTheirDigest) {
  const QByteArray png("\x89PNG\r\n\x1a\n fake picture", 21);
  auto [once, path] = importImage(NoteData(), png, QStringLiteral("png"));
  EXPECT_EQ(path, "QLET/images/" + opensslDigest(png) + ".png");
  auto [twice, again] = importImage(once, png, QStringLiteral("png"));
  EXPECT_EQ(again, path);
  EXPECT_EQ(twice.getAssets(QStringLiteral("QLET/images")).size(), 1);
  EXPECT_EQ(twice.getAsset(path), png);

  // The digest depends on the bytes alone, so the same picture imported as a texture differs only
  // in its folder.
  auto [both, texture] = importTexture(twice, png, QStringLiteral("png"));
  EXPECT_EQ(texture, "QLET/textures/" + opensslDigest(png) + ".png");
  EXPECT_EQ(importPdf(both, "%PDF").second, "QLET/pdf/" + opensslDigest("%PDF") + ".pdf");
}

TEST(AssetImport, RefusesLocationsOutsideTheAssetFolders) {
  EXPECT_THROW(importAsset(NoteData(), QStringLiteral("QLET/pages"), "x", QStringLiteral("json")),
               InvalidEntryNameError);
  // The extension becomes part of the entry path, so a separator in it has to be refused just like
  // a wrong folder.
  EXPECT_THROW(importImage(NoteData(), "x", QStringLiteral("png/../../x")), InvalidEntryNameError);
}

TEST(AssetImport, ListsAssetsAndFindsFreeNames) {
  const NoteData note = NoteData()
                            .setAsset(QStringLiteral("QLET/textures/texture.png"), "t")
                            .setAsset(QStringLiteral("QLET/pdf/a.pdf"), "p")
                            .setAsset(QStringLiteral("QLET/images/b.png"), "i")
                            .setAsset(QStringLiteral("QLET/images2/c.png"), "sibling")
                            .setAsset(QStringLiteral("QLET/pdfs.json"), "{}");
  // The result goes by folder, images before textures before pdf, and not by the order of
  // insertion. "images2" and "pdfs.json" only share the beginning of a folder's name and must stay
  // out.
  EXPECT_EQ(getValidAssets(note), QStringList({"QLET/images/b.png", "QLET/textures/texture.png", "QLET/pdf/a.pdf"}));
  // "texture.png" is taken, so the counter is added before the extension.
  EXPECT_EQ(findUniqueName(note, QStringLiteral("QLET/textures"), QStringLiteral("png"), QStringLiteral("texture")),
            "texture (1).png");
  // Without an extension the candidate is plain "texture", which is still free.
  EXPECT_EQ(findUniqueName(note, QStringLiteral("QLET/textures"), QString(), QStringLiteral("texture")), "texture");
  // A blank name leaves just the counter, with no space in front of it.
  EXPECT_EQ(findUniqueName(note, QStringLiteral("QLET/textures"), QStringLiteral("png"), QStringLiteral(" ")),
            "(1).png");
}

TEST(AssetFileType, LooksUpExtensionsAndMimeTypesInDeclarationOrder) {
  using namespace AssetFileTypeHelper;
  // Neither a leading dot nor the letter case matters.
  EXPECT_EQ(fromFileExtension(QStringLiteral(".PNG")), AssetFileType::image);
  EXPECT_EQ(fromFileExtension(QStringLiteral("tqlet")), AssetFileType::textNote);
  EXPECT_EQ(fromFileExtension(std::nullopt), std::nullopt);
  EXPECT_EQ(fromFileExtension(QStringLiteral("exe")), std::nullopt);
  EXPECT_EQ(fileType(AssetLocation::local("/Notes/Plan.XOPP")), AssetFileType::xopp);
  EXPECT_EQ(fileType(AssetLocation({.remote = "Work", .path = "/a.b/notes.qlet"})), AssetFileType::note);
  // The dot belongs to the folder "a.b"; the file itself has no extension and so no type.
  EXPECT_EQ(fileType(AssetLocation::local("/a.b/README")), std::nullopt);
  EXPECT_EQ(fromMime(QStringLiteral("application/zip")), AssetFileType::note);
  EXPECT_EQ(fromMime(QStringLiteral("application/json")), AssetFileType::textNote);
  EXPECT_TRUE(getFileExtensions(AssetFileType::page).isEmpty());
  EXPECT_TRUE(isMimeType(AssetFileType::oneNotePackage, QStringLiteral("application/msonenote")));
  EXPECT_FALSE(isMimeType(AssetFileType::image, QStringLiteral("image/")));
  EXPECT_EQ(toString(AssetFileType::oneNotePackage), "AssetFileType.oneNotePackage");
}

}  // namespace
}  // namespace quillet
