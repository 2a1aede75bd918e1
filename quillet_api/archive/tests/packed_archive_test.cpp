// Tar, compressed tar, 7z and compressed single files as the real archivers
// make them, read entry by entry under a ZIP's caps.

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/packed_archive.h>
#include <quillet_api/archive/tests/archive_tools.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// Each test packs its input with an external archiver in its own temporary folder, which goes away
// with the fixture, and opens the result from bytes in memory. Outputs named with "../" land
// beside that folder, so the test that makes one removes it itself.
class PackedArchiveTest : public ::testing::Test {
 protected:
  // The archive a command made in the folder, as bytes.
  QByteArray made(const QString& program, const QStringList& arguments, const QString& output) {
    const ToolResult result = runTool(program, arguments, dir.path());
    // ASSERT needs a void function, so a failed command is only recorded here and the read goes on
    // with whatever the tool left.
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    return readFile(dir.filePath(output));
  }
  // Gives the message of the error that opening raises, without reading an entry: a cap reported
  // here was enforced by open alone. An exception that is not an ArchiveError escapes and fails
  // the test.
  std::string errorOf(const QByteArray& bytes, const ZipLimits& limits = {}) {
    try {
      PackedArchive::open(bytes, limits);
    } catch (const ArchiveError& error) {
      return error.what();
    }
    return "(no error)";
  }
  QTemporaryDir dir;
};

TEST_F(PackedArchiveTest, EveryKindListsItsEntriesAndReadsThemInOrder) {
  writeFile(dir.filePath("notes/Plan.qlet"), "plan");
  writeFile(dir.filePath("notes/deep/Ideas.qlet"), QByteArray(100000, 'i'));
  struct Kind {
    QString program;
    QStringList arguments;
    QString output;
  };
  const std::vector<Kind> kinds{
      {"tar", {"-cf", "a.tar", "notes"}, "a.tar"},
      {"tar", {"-czf", "a.tar.gz", "notes"}, "a.tar.gz"},
      {"tar", {"-cjf", "a.tar.bz2", "notes"}, "a.tar.bz2"},
      {"7z", {"a", "-bd", "a.7z", "notes"}, "a.7z"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.output.toStdString());
    const QByteArray bytes = made(kind.program, kind.arguments, kind.output);
    ASSERT_TRUE(PackedArchive::recognizes(bytes));
    const auto archive = PackedArchive::open(bytes);
    EXPECT_FALSE(archive->isSingleFile());
    // Places are looked up by name because the order in which an archiver stores the two files is
    // not relied on. Folders are left out, as tar lists "notes/" and "notes/deep/" as entries of
    // their own.
    std::map<QString, std::size_t> files;
    for (std::size_t i = 0; i < archive->entries().size(); ++i)
      if (!archive->entries()[i].isFolder) files[archive->entries()[i].name] = i;
    ASSERT_EQ(files.size(), 2u);
    // Checked before the lookups below, since operator[] would quietly insert place 0 for a
    // missing name.
    ASSERT_TRUE(files.count("notes/Plan.qlet") && files.count("notes/deep/Ideas.qlet"));
    EXPECT_EQ(archive->entries()[files["notes/deep/Ideas.qlet"]].size, 100000u);
    PackedArchive::Reader reader = archive->reader();
    // The reader only moves forward, so the lower place is read first, whichever file it holds;
    // the comparisons then pick a or b by name.
    const std::size_t first = std::min(files["notes/Plan.qlet"], files["notes/deep/Ideas.qlet"]);
    const std::size_t second = std::max(files["notes/Plan.qlet"], files["notes/deep/Ideas.qlet"]);
    // Declarators in one declaration are evaluated left to right, so first is read before second.
    const QByteArray a = reader.read(first), b = reader.read(second);
    EXPECT_EQ((first == files["notes/Plan.qlet"] ? a : b), QByteArray("plan"));
    EXPECT_EQ((first == files["notes/Plan.qlet"] ? b : a), QByteArray(100000, 'i'));
    EXPECT_THROW(reader.read(first), ArchiveFormatError) << "read once, in order";
  }
  // A folder packed as "." names its files below "./": read without it.
  const auto dotted = PackedArchive::open(made("tar", {"-czf", "../dot.tgz", "."}, "../dot.tgz"));
  QStringList names;
  for (const auto& entry : dotted->entries()) names << entry.name;
  EXPECT_TRUE(names.contains("notes/Plan.qlet")) << names.join(", ").toStdString();
  QFile::remove(dir.filePath("../dot.tgz"));
}

TEST_F(PackedArchiveTest, ACompressedSingleFileIsOneEntryOfItsBytes) {
  writeFile(dir.filePath("Plan.qlet"), "PK a document");
  for (const char* program : {"gzip", "bzip2"}) {
    SCOPED_TRACE(program);
    const QString output = QStringLiteral("Plan.qlet.") + (QString(program) == "gzip" ? "gz" : "bz2");
    // The -k keeps Plan.qlet, which the second program still has to compress.
    const QByteArray bytes = made(program, {"-k", "-f", "Plan.qlet"}, output);
    const auto archive = PackedArchive::open(bytes);
    ASSERT_TRUE(archive->isSingleFile());
    EXPECT_EQ(archive->reader().read(0), QByteArray("PK a document"));
  }
  // Bytes that only look like an archive to a reader of anything.
  EXPECT_EQ(errorOf("ustar is not enough"), "Not a readable archive");
}

TEST_F(PackedArchiveTest, NamesOutsideTheFoldersAndLinksAreToldAndCapsHoldBeforeUnpacking) {
  writeFile(dir.filePath("sub/good.qlet"), "good");
  // Packed below by a path that leaves the folder and comes back into it: tar finds the file,
  // while the stored name starts with "../".
  writeFile(dir.filePath("evil.qlet"), "evil");
  // tar keeps "../" and "/" in names only when asked to.
  const QByteArray climbing = made("tar", {"-P", "-czf", "../climb.tgz", "../" + dir.path().section('/', -1) + "/evil.qlet"},
                                   "../climb.tgz");
  // The bytes are in memory already, so the file outside the temporary folder can go before the
  // checks.
  QFile::remove(dir.filePath("../climb.tgz"));
  EXPECT_NE(errorOf(climbing).find("outside its folders"), std::string::npos) << errorOf(climbing);
  // tar stores a symbolic link as itself without following it, so the target's content never
  // enters the archive and the entry's size is 0.
  ASSERT_TRUE(QFile::link("/etc/passwd", dir.filePath("sub/link.qlet")));
  const auto linked = PackedArchive::open(made("tar", {"-czf", "link.tgz", "sub"}, "link.tgz"));
  // Stays false when the entry is missing as well, so the check after the loop covers both cases.
  bool link = false;
  for (const auto& entry : linked->entries())
    if (entry.name == "sub/link.qlet") link = entry.isLink && entry.size == 0;
  EXPECT_TRUE(link);

  // An entry beyond its cap, and an archive that unpacks to far more than
  // its bytes (2 MiB of zeros in a few kilobytes).
  writeFile(dir.filePath("big/zeros.qlet"), QByteArray(2 << 20, '\0'));
  const QByteArray bomb = made("tar", {"-czf", "bomb.tgz", "big"}, "bomb.tgz");
  ZipLimits small;
  small.maxEntrySize = 1 << 20;
  // The entry holds 2,097,152 bytes against a cap of 1,048,576.
  EXPECT_EQ(errorOf(bomb, small), "The entry \"big/zeros.qlet\" is larger than 1 MiB");
  // With the default limits the entry's size passes and the ratio is what refuses it: 2,097,152 /
  // 200 is about 10,486 bytes, and the packed zeros take fewer.
  EXPECT_EQ(errorOf(bomb), "The archive unpacks to more than 200 times its size");
  // More entries than an archive may hold: one empty file named over and over.
  writeFile(dir.filePath("e"), QByteArray());
  QFile list(dir.filePath("list"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // The <= writes one line more than the cap, 65,536 names for a limit of 65,535.
  for (std::size_t i = 0; i <= PackedArchive::kMaxEntries; ++i) list.write("e\n");
  // Closing flushes the buffered names before tar reads the list.
  list.close();
  EXPECT_EQ(errorOf(made("tar", {"-c", "-f", "many.tar", "-T", "list"}, "many.tar")),
            "The archive holds more than 65535 entries");
}

TEST_F(PackedArchiveTest, DamagedBytesAreAnErrorAndNeverAPartialEntry) {
  writeFile(dir.filePath("notes/Plan.qlet"), QByteArray(50000, 'p'));
  const QByteArray whole = made("tar", {"-czf", "a.tgz", "notes"}, "a.tgz");
  // Three depths of damage: about a gzip header and no more, half of the data, and everything but
  // the last 8 bytes. Those are gzip's checksum and length, so in the last case the compressed
  // data is complete and only its check is missing.
  for (const qsizetype length : {qsizetype(10), whole.size() / 2, whole.size() - 8}) {
    SCOPED_TRACE(length);
    // Covers opening and reading alike, since a cut may show at either.
    try {
      const auto archive = PackedArchive::open(whole.left(length));
      PackedArchive::Reader reader = archive->reader();
      for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        const QByteArray content = reader.read(i);
        if (!archive->entries()[i].isFolder) {
          // Entries before the cut may still be read, but then must be whole: a short result fails
          // here even if a later read throws.
          EXPECT_EQ(content.size(), 50000);
        }
      }
      // Reached only when the open and each read returned without an error.
      ADD_FAILURE() << "a cut archive read whole";
    } catch (const ArchiveError&) {
    }
  }
}

}  // namespace
}  // namespace quillet::test_support
