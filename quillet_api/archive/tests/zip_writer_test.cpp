// Saves that copy kept entries as they are stored and compress only the
// changed ones, checked with real archivers and Python's zipfile.

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_directory.h>
#include <quillet_api/archive/tests/archive_tools.h>

#include <quillet_api/archive/archive_source.h>

#include <QBuffer>
#include <QDir>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

using test_support::readFile;
using test_support::runTool;
using test_support::strokeText;
using test_support::writeFile;

class ZipWriterTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }

  // Every file entry of a ZIP as Python's zipfile reads it: name, then content.
  std::map<QString, QByteArray> pythonEntries(const QString& zipPath) {
    const auto listed = runTool("python3", {"-c",
                                            "import zipfile,sys\n"
                                            "z=zipfile.ZipFile(sys.argv[1])\n"
                                            "assert z.testzip() is None\n"
                                            "for i in z.infolist():\n"
                                            "  if not i.is_dir(): print(i.filename.encode().hex(), z.read(i).hex())\n",
                                            zipPath});
    EXPECT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::map<QString, QByteArray> out;
    for (const QString& line : listed.output.split(u'\n', Qt::SkipEmptyParts)) {
      const QStringList parts = line.split(u' ');
      if (parts.size() != 2) continue;
      out[QString::fromUtf8(QByteArray::fromHex(parts[0].toLatin1()))] = QByteArray::fromHex(parts[1].toLatin1());
    }
    return out;
  }

  QTemporaryDir dir;
};

TEST_F(ZipWriterTest, KeptEntriesOfAStreamedZipAndNewOnesReadBackEverywhere) {
  // Written to a pipe, zip puts sizes in descriptors after the data; a copy
  // that kept the descriptor flag with sizes in the header would be damaged.
  writeFile(path("tree/QLET/pages/0.big.json"), strokeText(20000));
  writeFile(path("tree/QLET/pages/1.small.json"), strokeText(10));
  writeFile(path("tree/QLET/empty.json"), QByteArray());
  const auto zipped = runTool("sh", {"-c", "cd tree && zip -q -r - QLET | cat > ../streamed.zip"}, dir.path());
  ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();

  const NoteData doc = NoteData::fromArchiveBytes(readFile(path("streamed.zip")));
  std::map<QString, QByteArray> expected = {{"QLET/pages/0.big.json", strokeText(20000)},
                                            {"QLET/empty.json", QByteArray()}};
  NoteData edited = doc.setAsset("QLET/pages/1.small.json", strokeText(12));
  expected["QLET/pages/1.small.json"] = strokeText(12);
  // Enough new text to be compressed on several threads, a name that needs
  // the UTF-8 flag, and content that deflate cannot shrink.
  for (int k = 0; k < 8; ++k) {
    const QString name = QStringLiteral("QLET/pages/%1.Überblick %1.json").arg(k + 2);
    edited = edited.setAsset(name, strokeText(8000, k + 2));
    expected[name] = strokeText(8000, k + 2);
  }
  // A page large enough to be compressed in pieces that join into one stream.
  edited = edited.setAsset("QLET/pages/20.large.json", strokeText(40000, 9));
  expected["QLET/pages/20.large.json"] = strokeText(40000, 9);
  edited = edited.setAsset("QLET/thumbnail.png", QByteArray(1000, 'x')).setAsset("QLET/noise.bin", "\x01\x7f");
  expected["QLET/thumbnail.png"] = QByteArray(1000, 'x');
  expected["QLET/noise.bin"] = "\x01\x7f";

  writeFile(path("saved.zip"), edited.exportAsBytes());
  const auto tested = runTool("unzip", {"-t", path("saved.zip")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  EXPECT_EQ(pythonEntries(path("saved.zip")), expected);
  const NoteData reopened = NoteData::fromArchiveBytes(readFile(path("saved.zip")));
  for (const auto& [name, bytes] : expected) EXPECT_EQ(reopened.getAsset(name), bytes) << name.toStdString();
}

TEST_F(ZipWriterTest, ASaveStreamsToAFileAndAFailingDeviceIsAnError) {
  const NoteData doc = NoteData::fromArchiveBytes(NoteData().setAsset("QLET/a.json", strokeText(500)).exportAsBytes())
                           .setAsset("QLET/b.json", strokeText(300));
  QSaveFile file(path("streamed.qlet"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  doc.archive()->write(doc.state(), file);
  ASSERT_TRUE(file.commit());
  const NoteData reopened = NoteData::fromArchiveBytes(readFile(path("streamed.qlet")));
  EXPECT_EQ(reopened.getAsset("QLET/a.json"), strokeText(500));
  EXPECT_EQ(reopened.getAsset("QLET/b.json"), strokeText(300));

  // Also on the general path, which an encrypted save takes.
  QBuffer closed;
  EXPECT_THROW(doc.archive()->write(doc.state(), closed), ArchiveError);
  const NoteData locked = doc.changePassword(QStringLiteral("pw"));
  EXPECT_THROW(locked.archive()->write(locked.state(), closed), ArchiveError);
}

TEST_F(ZipWriterTest, KeptEntriesAroundRemovedMovedAndReplacedOnesAreCopiedWhole) {
  // Kept entries that lie one after another go out in one piece; a removed,
  // a renamed and a replaced entry break the runs.
  NoteData built;
  std::map<QString, QByteArray> expected;
  for (int k = 0; k < 10; ++k) {
    const QString name = QStringLiteral("QLET/pages/%1.p.json").arg(k);
    built = built.setAsset(name, strokeText(300, k + 1));
    expected[name] = strokeText(300, k + 1);
  }
  const QByteArray original = built.exportAsBytes();
  const NoteData doc = NoteData::fromArchiveBytes(original);
  NoteData edited = doc.removeAsset("QLET/pages/3.p.json").setAsset("QLET/pages/7.p.json", strokeText(20));
  edited = edited.updateState(edited.state().withMovedAsset("QLET/pages/5.p.json", "QLET/pages/50.moved.json"));
  expected.erase("QLET/pages/3.p.json");
  expected["QLET/pages/7.p.json"] = strokeText(20);
  expected["QLET/pages/50.moved.json"] = expected["QLET/pages/5.p.json"];
  expected.erase("QLET/pages/5.p.json");

  QSaveFile file(path("runs.qlet"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  edited.archive()->write(edited.state(), file);
  ASSERT_TRUE(file.commit());
  const QByteArray saved = readFile(path("runs.qlet"));
  const auto tested = runTool("unzip", {"-t", path("runs.qlet")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  EXPECT_EQ(pythonEntries(path("runs.qlet")), expected);
  // The first three pages, headers and data, as they lay in the original.
  const auto entries = readZipDirectory(original);
  ASSERT_TRUE(entries);
  const auto start = [](const ZipDirectoryEntry& e) {
    return qsizetype(e.dataOffset) - 30 - e.name.size() - e.localExtra.size();
  };
  EXPECT_TRUE(saved.contains(original.mid(start((*entries)[0]), start((*entries)[3]) - start((*entries)[0]))));
}

TEST(ZipDirectoryTest, OnlyPlainArchivesAreVouchedFor) {
  const QByteArray good = NoteData().setAsset("QLET/a.json", "{}").setAsset("QLET/b.json", "[]").exportAsBytes();
  const auto entries = readZipDirectory(good);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].name, "QLET/b.json");
  EXPECT_EQ(good.mid(qsizetype((*entries)[1].dataOffset), qsizetype((*entries)[1].compressedSize)), "[]");

  QByteArray withZip64Locator = good;
  withZip64Locator.insert(good.size() - 22, QByteArray("PK\x06\x07", 4) + QByteArray(16, '\0'));
  QByteArray badOffset = good;
  badOffset[good.size() - 22 + 16] = char(0x7f);
  const std::vector<std::pair<const char*, QByteArray>> refused = {
      {"no end record", good.left(good.size() - 1)},
      {"ZIP64", withZip64Locator},
      {"directory outside the bytes", badOffset},
      {"too short", QByteArray("PK\x05\x06", 4)},
  };
  for (const auto& [what, bytes] : refused) EXPECT_FALSE(readZipDirectory(bytes)) << what;
}

// The directory of a file is read in few reads, the local headers of
// neighbouring entries together: it must be what the bytes in memory give,
// for many small entries and for zip's local headers, whose extra fields are
// longer than the directory's.
TEST_F(ZipWriterTest, ADirectoryReadFromAFileIsWhatItsBytesGive) {
  const QString tree = path("tree");
  QDir().mkpath(tree + "/QLET/pages");
  for (int i = 0; i < 400; ++i)
    writeFile(tree + QStringLiteral("/QLET/pages/%1.p.json").arg(i), strokeText(i % 7 == 0 ? 400 : 2));
  const auto zipped = runTool("zip", {"-q", "-r", path("zip.qlet"), "QLET"}, tree);
  ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();
  const QByteArray ours = NoteData().setAsset("QLET/a.json", strokeText(3)).setAsset("QLET/b.json", "[]").exportAsBytes();
  writeFile(path("ours.qlet"), ours);
  for (const QString name : {"zip.qlet", "ours.qlet"}) {
    const auto fromFile = readZipDirectory(*archiveSourceOfFile(path(name)));
    const auto fromBytes = readZipDirectory(readFile(path(name)));
    ASSERT_TRUE(fromFile && fromBytes) << name.toStdString();
    ASSERT_EQ(fromFile->size(), fromBytes->size());
    for (std::size_t i = 0; i < fromFile->size(); ++i) {
      const ZipDirectoryEntry &a = (*fromFile)[i], &b = (*fromBytes)[i];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.dataOffset, b.dataOffset) << a.name.toStdString();
      EXPECT_EQ(a.storedLocalHeader, b.storedLocalHeader) << a.name.toStdString();
      EXPECT_EQ(a.localExtra, b.localExtra) << a.name.toStdString();
      EXPECT_EQ(a.compressedSize, b.compressedSize) << a.name.toStdString();
    }
  }
  const auto zip = readZipDirectory(readFile(path("zip.qlet")));
  ASSERT_EQ(zip->size(), 402u);  // the two folders and the pages
  EXPECT_GT(zip->back().localExtra.size(), zip->back().centralExtra.size());
  // Each page of the zip reads back through the archive opened on the file.
  const auto archive = ZipArchive::open(archiveSourceOfFile(path("zip.qlet")));
  for (const auto& [page, text] : {std::pair{"QLET/pages/398.p.json", strokeText(2)},
                                    std::pair{"QLET/pages/7.p.json", strokeText(400)}}) {
    const auto at = archive->indexOf(QString::fromUtf8(page));
    ASSERT_TRUE(at) << page;
    EXPECT_EQ(archive->read(*at).left(text.size()), text) << page;
    EXPECT_EQ(archive->entries()[*at].size, std::uint64_t(text.size())) << page;
  }
}

}  // namespace
}  // namespace quillet
