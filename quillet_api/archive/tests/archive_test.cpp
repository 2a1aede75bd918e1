// The document archive against real archivers: the layout we write, WinZip
// AES entries both ways, entries kept as stored, and damaged or hostile input.

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_detection.h>
#include <quillet_api/archive/zip_directory.h>
#include <quillet_api/archive/zip_pieces.h>
#include <quillet_api/archive/zip_stream_writer.h>
#include <quillet_api/archive/tests/archive_tools.h>

#include <QDateTime>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillet {
namespace {

using test_support::readFile;
using test_support::runTool;
using test_support::strokeText;
using test_support::withDeclaredSize;
using test_support::writeFile;
using test_support::zipinfoLines;

class ArchiveTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }

  // A document written by us, with a folder entry as archivers make them.
  QByteArray ourArchive(std::optional<QString> password = std::nullopt) {
    NoteData doc = NoteData()
                       .setAsset("META-INF/quillet.json", R"({"type":"document","name":"Notes"})")
                       .setAsset("QLET/info.json", "{}")
                       .setAsset("QLET/pages/0.First.json", strokeText(200))
                       .setAsset("QLET/thumbnail.png", QByteArray(300, 'p'));
    if (password) doc = doc.changePassword(password);
    return doc.exportAsBytes();
  }

  // An archive made by 7-Zip from a folder tree; its first entry is a folder.
  QByteArray sevenZipArchive(const QStringList& extraArgs) {
    writeFile(path("src/META-INF/quillet.json"), R"({"type":"document","name":"From 7z"})");
    writeFile(path("src/QLET/pages/0.a.json"), strokeText(500));
    const auto made = runTool(
        "7z", QStringList{"a", "-tzip"} + extraArgs + QStringList{path("7z.zip"), "META-INF", "QLET"}, path("src"));
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    return readFile(path("7z.zip"));
  }

  QTemporaryDir dir;
};

TEST_F(ArchiveTest, ZipinfoShowsTheLayoutWeWrite) {
  writeFile(path("doc.qlet"), ourArchive());
  const QStringList lines = zipinfoLines(path("doc.qlet"));
  ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
  // Entries in the order they were set, files 0644, text deflated, PNG stored.
  EXPECT_TRUE(lines[0].startsWith("-rw-r--r--")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("META-INF/quillet.json"));
  EXPECT_TRUE(lines[1].endsWith("QLET/info.json"));
  EXPECT_TRUE(lines[2].endsWith("QLET/pages/0.First.json"));
  EXPECT_TRUE(lines[2].contains(" def")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].endsWith("QLET/thumbnail.png"));
  EXPECT_TRUE(lines[3].contains(" stor ")) << lines[3].toStdString();
  const auto tested = runTool("unzip", {"-t", path("doc.qlet")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  EXPECT_FALSE(isZipEncrypted(readFile(path("doc.qlet"))));
}

TEST_F(ArchiveTest, AnEncryptedArchiveWePassesSevenZipsTest) {
  const QByteArray bytes = ourArchive(QStringLiteral("s3cret pässword"));
  writeFile(path("locked.qlet"), bytes);
  EXPECT_TRUE(isZipEncrypted(bytes));
  for (const QString& line : zipinfoLines(path("locked.qlet")))
    EXPECT_TRUE(line.contains(" u099 ")) << line.toStdString();  // WinZip AES
  const auto good = runTool("7z", {"t", QStringLiteral("-ps3cret pässword"), path("locked.qlet")});
  EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
  EXPECT_TRUE(good.output.contains("Everything is Ok"));
  const auto bad = runTool("7z", {"t", "-pwrong", path("locked.qlet")});
  EXPECT_NE(bad.exitCode, 0);

  const NoteData reopened = NoteData::fromArchiveBytes(bytes, QStringLiteral("s3cret pässword"));
  EXPECT_EQ(reopened.getAsset("QLET/pages/0.First.json"), strokeText(200));
  EXPECT_EQ(reopened.name(), "Notes");
}

TEST_F(ArchiveTest, SevenZipAesArchiveOpensWithItsPassword) {
  const QByteArray bytes = sevenZipArchive({"-mem=AES256", "-pabc"});
  ASSERT_TRUE(bytes.startsWith("PK"));
  // The first entry is the plain folder "META-INF/"; the files behind it are encrypted.
  EXPECT_TRUE(isZipEncrypted(bytes));

  const NoteData doc = NoteData::fromArchiveBytes(bytes, QStringLiteral("abc"));
  EXPECT_EQ(doc.name(), "From 7z");
  EXPECT_EQ(doc.getAsset("QLET/pages/0.a.json"), strokeText(500));
  EXPECT_EQ(doc.getAssets("QLET/pages/", true), QStringList{"0.a"});

  // Saved again with the same password; a new entry, the rest as it was.
  writeFile(path("resaved.qlet"), doc.setAsset("QLET/info.json", "{}").exportAsBytes());
  EXPECT_EQ(runTool("7z", {"t", "-pabc", path("resaved.qlet")}).exitCode, 0);
}

TEST_F(ArchiveTest, AWrongOrMissingPasswordIsReportedAsSuch) {
  const QByteArray bytes = sevenZipArchive({"-mem=AES256", "-pabc"});
  try {
    NoteData::fromArchiveBytes(bytes, QStringLiteral("nope"));
    FAIL() << "opened with a wrong password";
  } catch (const WrongPasswordError& e) {
    EXPECT_TRUE(e.passwordGiven());
  }
  try {
    NoteData::fromArchiveBytes(bytes);
    FAIL() << "opened without a password";
  } catch (const WrongPasswordError& e) {
    EXPECT_FALSE(e.passwordGiven());
  }
  // A password for a plain archive is no error: it encrypts the next save.
  const NoteData plain = NoteData::fromArchiveBytes(ourArchive(), QStringLiteral("new"));
  EXPECT_TRUE(isZipEncrypted(plain.exportAsBytes()));
}

TEST_F(ArchiveTest, TraditionalEncryptionOpensAndIsReplacedByAesOnSave) {
  writeFile(path("src/META-INF/quillet.json"), R"({"type":"document","name":"Old zip"})");
  writeFile(path("src/QLET/pages/0.a.json"), strokeText(500));
  ASSERT_EQ(runTool("zip", {"-q", "-r", "-P", "abc", path("old.zip"), "META-INF", "QLET"}, path("src")).exitCode, 0);
  const QByteArray bytes = readFile(path("old.zip"));
  EXPECT_TRUE(isZipEncrypted(bytes));
  EXPECT_THROW(NoteData::fromArchiveBytes(bytes, QStringLiteral("abd")), WrongPasswordError);
  const NoteData doc = NoteData::fromArchiveBytes(bytes, QStringLiteral("abc"));
  EXPECT_EQ(doc.name(), "Old zip");
  EXPECT_EQ(doc.getAsset("QLET/pages/0.a.json"), strokeText(500));
  writeFile(path("new.qlet"), doc.exportAsBytes());  // nothing changed, but the entries become AES
  for (const QString& line : zipinfoLines(path("new.qlet"))) {
    if (line.startsWith(u'-')) {
      EXPECT_TRUE(line.contains(" u099 ")) << line.toStdString();
    }
  }
  EXPECT_EQ(runTool("7z", {"t", "-pabc", path("new.qlet")}).exitCode, 0);
}

TEST_F(ArchiveTest, PasswordChangesReencryptOrDecryptEveryFile) {
  const QByteArray locked = ourArchive(QStringLiteral("one"));
  const NoteData doc = NoteData::fromArchiveBytes(locked, QStringLiteral("one"));

  const QByteArray plain = doc.changePassword(std::nullopt).exportAsBytes();
  EXPECT_FALSE(isZipEncrypted(plain));
  writeFile(path("plain.qlet"), plain);
  EXPECT_EQ(runTool("unzip", {"-t", path("plain.qlet")}).exitCode, 0);

  const QByteArray relocked = doc.changePassword(QStringLiteral("two")).exportAsBytes();
  writeFile(path("two.qlet"), relocked);
  EXPECT_EQ(runTool("7z", {"t", "-ptwo", path("two.qlet")}).exitCode, 0);
  EXPECT_THROW(NoteData::fromArchiveBytes(relocked, QStringLiteral("one")), WrongPasswordError);
  EXPECT_EQ(NoteData::fromArchiveBytes(relocked, QStringLiteral("two")).getAsset("QLET/pages/0.First.json"),
            strokeText(200));

  // The in-memory merge is plain, whatever the overlay's password.
  const auto merged = doc.exportArchive();
  EXPECT_FALSE(merged->password());
  for (const auto& entry : merged->entries()) EXPECT_FALSE(entry.isEncrypted) << entry.name.toStdString();
}

// A slice of the original bytes from inside the big entry's stored data.
QByteArray storedSlice(const QByteArray& archive) { return archive.mid(archive.size() / 2, 512); }

TEST_F(ArchiveTest, SavingCopiesUnchangedEntriesAsStored) {
  // "zip -1" compresses differently from our writer, so a recompressed entry would show.
  writeFile(path("tree/QLET/pages/0.big.json"), strokeText(20000));
  writeFile(path("tree/QLET/pages/1.small.json"), strokeText(10));
  ASSERT_EQ(runTool("zip", {"-1", "-r", path("fast.zip"), "QLET"}, path("tree")).exitCode, 0);
  const QByteArray original = readFile(path("fast.zip"));
  const QStringList before = zipinfoLines(path("fast.zip"));

  const NoteData doc = NoteData::fromArchiveBytes(original);
  const QByteArray saved = doc.setAsset("QLET/pages/1.small.json", strokeText(11)).exportAsBytes();
  writeFile(path("saved.zip"), saved);
  const QStringList after = zipinfoLines(path("saved.zip"));
  const auto bigLine = [](const QStringList& lines) {
    for (const auto& line : lines)
      if (line.endsWith("0.big.json"))
        return line.section(u' ', 3, 3) + u' ' + line.section(u' ', 5, 5);  // size, compressed size
    return QString();
  };
  EXPECT_EQ(bigLine(after), bigLine(before));
  EXPECT_TRUE(saved.contains(storedSlice(original)));
  EXPECT_EQ(runTool("unzip", {"-t", path("saved.zip")}).exitCode, 0);
  // The replaced entry comes first; the copied ones follow in their order,
  // the folders zip made among them as folders.
  ASSERT_EQ(after.size(), 4) << after.join('\n').toStdString();
  EXPECT_TRUE(after[0].endsWith("QLET/pages/1.small.json")) << after[0].toStdString();
  EXPECT_TRUE(after[1].startsWith("drwxr-xr-x") && after[1].endsWith(" QLET/")) << after[1].toStdString();
  EXPECT_TRUE(after[2].startsWith("drwxr-xr-x") && after[2].endsWith(" QLET/pages/")) << after[2].toStdString();
  EXPECT_TRUE(after[3].startsWith("-rw-r--r--") && after[3].endsWith("QLET/pages/0.big.json"))
      << after[3].toStdString();
  EXPECT_EQ(NoteData::fromArchiveBytes(saved).getAsset("QLET/pages/0.big.json"), strokeText(20000));
  // Nothing changed: the very bytes come back.
  EXPECT_EQ(doc.exportAsBytes(), original);

  // Encrypted entries with the same password are kept as stored too, the
  // stored (not deflated) image among them, and read back with it.
  const NoteData locked = NoteData::fromArchiveBytes(
      doc.setAsset("QLET/thumbnail.png", QByteArray(3000, 'p')).changePassword(QStringLiteral("pw")).exportAsBytes(),
      QStringLiteral("pw"));
  const QByteArray lockedBytes = locked.exportAsBytes();
  const QByteArray resaved = locked.setAsset("QLET/pages/1.small.json", "{}").exportAsBytes();
  EXPECT_TRUE(resaved.contains(storedSlice(lockedBytes)));
  const NoteData reread = NoteData::fromArchiveBytes(resaved, QStringLiteral("pw"));
  EXPECT_EQ(reread.getAsset("QLET/pages/0.big.json"), strokeText(20000));
  EXPECT_EQ(reread.getAsset("QLET/thumbnail.png"), QByteArray(3000, 'p'));
  writeFile(path("resaved.qlet"), resaved);
  const auto tested = runTool("7z", {"t", "-ppw", path("resaved.qlet")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
}

// Each entry of a ZIP as it is stored: name, method, checksum, sizes and its
// stored data, which copying keeps.
std::vector<std::tuple<QByteArray, int, std::uint32_t, std::uint32_t, QByteArray>> storedEntries(
    const QByteArray& zip) {
  std::vector<std::tuple<QByteArray, int, std::uint32_t, std::uint32_t, QByteArray>> out;
  const auto directory = readZipDirectory(zip);
  EXPECT_TRUE(directory.has_value());
  if (!directory) return out;
  for (const auto& e : *directory)
    out.emplace_back(e.name, e.method, e.crc, e.size, zip.mid(qsizetype(e.dataOffset), qsizetype(e.compressedSize)));
  return out;
}

void saveTo(const NoteData& doc, const QString& path) {
  QSaveFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  doc.exportTo(out);
  ASSERT_TRUE(out.commit());
}

TEST_F(ArchiveTest, AFileReadOnDemandSavesWhatItsBytesSave) {
  // Ours, and one of zip's (folder entries, its own local headers).
  writeFile(path("tree/QLET/pages/0.a.json"), strokeText(3000));
  writeFile(path("tree/QLET/pages/1.b.json"), strokeText(20));
  writeFile(path("tree/META-INF/quillet.json"), R"({"type":"document","name":"Zipped"})");
  ASSERT_EQ(runTool("zip", {"-1", "-r", path("zipped.qlet"), "META-INF", "QLET"}, path("tree")).exitCode, 0);
  writeFile(path("ours.qlet"), ourArchive());
  for (const QString name : {"ours.qlet", "zipped.qlet"}) {
    const QByteArray original = readFile(path(name));
    const NoteData inMemory = NoteData::fromArchiveBytes(original);
    const NoteData onDemand = NoteData::fromArchiveFile(path(name));
    EXPECT_EQ(onDemand.getAssets("QLET"), inMemory.getAssets("QLET"));
    const QStringList pages = inMemory.getPages(true);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(onDemand.getRawPage(pages[0]), inMemory.getRawPage(pages[0]));
    // Unchanged: the very bytes. Changed: the same entries, the kept ones
    // stored as they were.
    EXPECT_EQ(onDemand.exportAsBytes(), original) << name.toStdString();
    const auto edit = [](const NoteData& doc) {
      return doc.setAsset("QLET/pages/1.b.json", strokeText(21)).setAsset("QLET/new.json", "{}");
    };
    const QByteArray fromMemory = edit(inMemory).exportAsBytes();
    // Saved over the very file it reads from, as an atomic save renames its
    // new file over the old one; then saved again from the same value.
    saveTo(edit(onDemand), path(name));
    EXPECT_EQ(storedEntries(readFile(path(name))), storedEntries(fromMemory)) << name.toStdString();
    saveTo(edit(onDemand).setAsset("QLET/pages/0.a.json", "{}"), path("again.qlet"));
    const NoteData reread = NoteData::fromArchiveFile(path("again.qlet"));
    EXPECT_EQ(reread.getAsset("QLET/pages/0.a.json"), QByteArray("{}"));
    EXPECT_EQ(reread.getAsset("QLET/pages/1.b.json"), strokeText(21));
    EXPECT_EQ(reread.getAsset("QLET/new.json"), QByteArray("{}"));
    const auto tested = runTool("unzip", {"-t", path("again.qlet")});
    EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  }
}

TEST_F(ArchiveTest, AFileCutOrChangedUnderAnOpenDocumentIsAClearErrorAndNoHalfSave) {
  const QByteArray good = NoteData()
                              .setAsset("QLET/pages/0.a.json", strokeText(3000))
                              .setAsset("QLET/pages/1.b.json", strokeText(300))
                              .exportAsBytes();
  writeFile(path("saved.qlet"), "the old save");
  struct Case {
    const char* what;
    std::function<void(QFile&)> damage;
  };
  const std::vector<Case> cases = {
      {"cut short", [&](QFile& f) { f.resize(good.size() / 2); }},
      {"written over in place", [&](QFile& f) { f.write(QByteArray(64, 'x')); }},
  };
  for (const Case& c : cases) {
    writeFile(path("doc.qlet"), good);
    const NoteData doc = NoteData::fromArchiveFile(path("doc.qlet"));
    {
      QFile file(path("doc.qlet"));
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      file.seek(good.size() / 3);
      c.damage(file);
    }
    // Another program's write shows in the file's time, which could equal the
    // open's within the clock's grain: set apart.
    {
      QFile stamp(path("doc.qlet"));
      ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
      ASSERT_TRUE(stamp.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    bool readFailed = false;
    for (const char* page : {"QLET/pages/0.a.json", "QLET/pages/1.b.json"}) {
      try {
        (void)doc.getAsset(page);
      } catch (const ArchiveError&) {
        readFailed = true;
      }
    }
    EXPECT_TRUE(readFailed) << c.what;
    QSaveFile out(path("saved.qlet"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    EXPECT_THROW(doc.setAsset("QLET/pages/1.b.json", "{}").exportTo(out), ArchiveError) << c.what;
    out.cancelWriting();
    EXPECT_EQ(readFile(path("saved.qlet")), QByteArray("the old save")) << c.what;
  }
  // A file that is not there, or no file, fails to open.
  EXPECT_THROW(NoteData::fromArchiveFile(path("missing.qlet")), ArchiveError);
  EXPECT_THROW(NoteData::fromArchiveFile(dir.path()), ArchiveError);
  writeFile(path("half.qlet"), good.left(good.size() / 2));
  EXPECT_THROW(NoteData::fromArchiveFile(path("half.qlet")), ArchiveFormatError);
}

TEST(ZipDetectionTest, LooksAtTheFirstFileEntry) {
  EXPECT_FALSE(isZipEncrypted(QByteArray()));
  EXPECT_FALSE(isZipEncrypted("P"));
  EXPECT_FALSE(isZipEncrypted("PK\x03\x04"));  // short input is no error
  EXPECT_FALSE(isZipEncrypted("PK\x03\x04\x14\x00\x01"));
  EXPECT_FALSE(isZipEncrypted("{\"type\":\"document\"}"));
  EXPECT_FALSE(isZipEncrypted(NoteData().exportAsBytes()));  // no entries
  EXPECT_FALSE(isZipEncrypted(NoteData().setAsset("a", "b").exportAsBytes()));
  EXPECT_TRUE(isZipEncrypted(NoteData().setAsset("a", "b").changePassword(QStringLiteral("x")).exportAsBytes()));
}

// Bytes with every occurrence of from replaced by to, of the same length.
QByteArray patched(QByteArray bytes, const QByteArray& from, const QByteArray& to) {
  EXPECT_EQ(from.size(), to.size());
  EXPECT_TRUE(bytes.contains(from));
  return bytes.replace(from, to);
}

TEST(DamagedArchiveTest, EveryFaultIsAClearError) {
  const QByteArray good = NoteData().setAsset("QLET/xx/a.json", strokeText(300)).exportAsBytes();
  ASSERT_NO_THROW(NoteData::fromArchiveBytes(good));

  EXPECT_THROW(NoteData::fromArchiveBytes("PK not a zip"), ArchiveFormatError);
  EXPECT_THROW(NoteData::fromArchiveBytes(good.left(good.size() / 2)), ArchiveFormatError);
  EXPECT_THROW(NoteData::fromArchiveBytes(patched(good, "QLET/xx/", "QLET/../")), ArchiveFormatError);
  EXPECT_THROW(NoteData::fromArchiveBytes(patched(good, "QLET/xx/a", "/ETC/xx/a")), ArchiveFormatError);
  EXPECT_THROW(NoteData::fromArchiveBytes(withDeclaredSize(good, 600u << 20)), ArchiveLimitError);

  // Damage inside an entry shows when the entry is read.
  const NoteData shrunk = NoteData::fromArchiveBytes(withDeclaredSize(good, 10));
  EXPECT_THROW(shrunk.getAsset("QLET/xx/a.json"), ArchiveFormatError);
  QByteArray flipped = good;
  flipped[60] = char(flipped[60] ^ 0x55);  // in the deflated data of the only entry
  EXPECT_THROW(NoteData::fromArchiveBytes(flipped).getAsset("QLET/xx/a.json"), ArchiveError);
}

// An archive of one entry whose stored form was altered after compressing.
QByteArray oneEntryZip(const EncodedZipEntry& entry) {
  ByteSink sink;
  ZipStreamWriter writer(sink, 0);
  writer.addNew(entry);
  writer.finish();
  return sink.bytes;
}

TEST(DamagedArchiveTest, EachDamageToAnEntrysDataIsNamed) {
  // A large entry is compressed in pieces inflated in parallel; any fault
  // there reads the entry whole, which names it as for a small one.
  for (const int strokes : {3000, 40000}) {
    const QByteArray text = strokeText(strokes);
    const std::vector<EncodedZipEntry> packed =
        encodeZipEntries({{"QLET/a.json", &text, false}, {"QLET/b.json", &text, true}}, 6);
    const EncodedZipEntry& deflated = packed[0];
    const EncodedZipEntry& stored = packed[1];
    ASSERT_EQ(deflated.method, 8);
    ASSERT_EQ(stored.method, 0);
    const bool inPieces = text.size() > (1 << 20);
    ASSERT_EQ(findZipPieceTable(deflated.centralExtra, deflated.size, std::uint32_t(deflated.data.size())).has_value(),
              inPieces);
    struct Case {
      const char* what;
      std::function<void(EncodedZipEntry&)> damage;
      const char* message;  // empty: the entry reads back whole
    };
    const std::vector<Case> cases = {
        {"deflated", [](EncodedZipEntry&) {}, ""},
        {"deflated, bytes after the stream", [](EncodedZipEntry& e) { e.data.append("junk"); }, "data after its end"},
        {"deflated, cut short", [](EncodedZipEntry& e) { e.data.chop(e.data.size() / 2); }, "\"QLET/a.json\""},
        {"deflated, declared one byte short", [](EncodedZipEntry& e) { --e.size; }, "larger than its archive declares"},
        {"deflated, declared one byte long", [](EncodedZipEntry& e) { ++e.size; }, "size its archive declares"},
        {"deflated, wrong checksum", [](EncodedZipEntry& e) { e.crc ^= 1; }, "checksum mismatch"},
        {"deflated, piece table off by a byte",
         [](EncodedZipEntry& e) {
           if (e.centralExtra.size() > 12) ++e.centralExtra[8];
         },
         ""},
        {"deflated, a piece damaged",
         [](EncodedZipEntry& e) {
           for (qsizetype at = e.data.size() / 3; at < e.data.size() / 3 + 64; ++at) e.data[at] = char(0xff);
         },
         "\"QLET/a.json\""},
        {"stored", [](EncodedZipEntry&) {}, ""},
        {"stored, wrong checksum", [](EncodedZipEntry& e) { e.crc ^= 1; }, "checksum mismatch"},
    };
    // From the bytes in memory and from a file read on demand.
    QTemporaryDir dir;
    for (const Case& c : cases)
      for (const bool fromFile : {false, true}) {
        EncodedZipEntry entry = std::string_view(c.what).starts_with("stored") ? stored : deflated;
        c.damage(entry);
        const QString file = dir.filePath("one.zip");
        writeFile(file, oneEntryZip(entry));
        const auto archive = fromFile ? ZipArchive::open(archiveSourceOfFile(file)) : ZipArchive::open(readFile(file));
        const std::string where = std::string(c.what) + ", " + std::to_string(strokes) + (fromFile ? ", file" : "");
        if (!*c.message) {
          EXPECT_EQ(archive->read(0), text) << where;
          continue;
        }
        try {
          (void)archive->read(0);
          ADD_FAILURE() << where << ": read";
        } catch (const ArchiveFormatError& e) {
          EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << where << ": " << e.what();
        }
      }
  }
}

TEST_F(ArchiveTest, EveryWrongPasswordOfTraditionalEncryptionIsReported) {
  // The header check of one byte lets about 2 in 256 wrong passwords through;
  // the checksum after decrypting catches them.
  writeFile(path("src/META-INF/quillet.json"), R"({"type":"document","name":"Old zip"})");
  ASSERT_EQ(runTool("zip", {"-q", "-r", "-P", "abc", path("old.zip"), "META-INF"}, path("src")).exitCode, 0);
  const QByteArray bytes = readFile(path("old.zip"));
  for (int k = 0; k < 1000; ++k) {
    try {
      (void)NoteData::fromArchiveBytes(bytes, QStringLiteral("wrong%1").arg(k));
      ADD_FAILURE() << "wrong" << k << " opened the archive";
    } catch (const WrongPasswordError& e) {
      EXPECT_TRUE(e.passwordGiven());
    }
  }
  EXPECT_EQ(NoteData::fromArchiveBytes(bytes, QStringLiteral("abc")).name(), "Old zip");
}

TEST_F(ArchiveTest, EntriesCompressedBeyondTheRatioAreRefusedButOurSavesOpenAgain) {
  // A repeated byte deflates about 1000 to 1: a crafted archive, once the
  // entry passes the size from which the ratio holds.
  const QByteArray page(qsizetype(ZipArchive::kRatioFloor) + (256 << 10), ' ');
  writeFile(path("page.json"), page);
  const auto made = runTool("python3", {"-c",
                                        "import zipfile,sys\n"
                                        "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                                        "  z.write(sys.argv[2],'QLET/pages/0.a.json')\n",
                                        path("bomb.qlet"), path("page.json")});
  ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
  const QByteArray bomb = readFile(path("bomb.qlet"));
  ASSERT_LT(bomb.size(), 64 << 10);
  try {
    (void)NoteData::fromArchiveBytes(bomb);
    ADD_FAILURE() << "opened";
  } catch (const ArchiveLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("times its stored size"), std::string::npos) << e.what();
  }
  // The same page saved by us is stored rather than deflated beyond the
  // ratio, with and without a password, so the document opens again.
  for (const std::optional<QString>& password :
       {std::optional<QString>(), std::optional<QString>(QStringLiteral("pw"))}) {
    const QByteArray saved = NoteData().setAsset("QLET/pages/0.a.json", page).changePassword(password).exportAsBytes();
    EXPECT_GT(saved.size(), page.size());
    const NoteData reopened = NoteData::fromArchiveBytes(saved, password);
    EXPECT_EQ(reopened.getAsset("QLET/pages/0.a.json"), page);
  }
  // Small entries may compress as well as they like; so may larger ones that stay below the ratio.
  EXPECT_NO_THROW(NoteData::fromArchiveBytes(NoteData().setAsset("a.json", QByteArray(1 << 20, ' ')).exportAsBytes()));
  const QByteArray strokes = NoteData().setAsset("QLET/pages/0.a.json", strokeText(20000)).exportAsBytes();
  EXPECT_LT(strokes.size(), strokeText(20000).size() / 2);
  EXPECT_NO_THROW(NoteData::fromArchiveBytes(strokes));
}

// Each cap refuses the archive by its directory, before any entry is read;
// the caps are the reader's parameters, so small archives reach them.
TEST(ArchiveLimitsTest, EachCapRefusesTheArchiveByItsDirectory) {
  const QByteArray text = strokeText(3000);
  const QByteArray spaces(200 << 10, ' ');
  const QByteArray two =
      NoteData().setAsset("QLET/a.json", text).setAsset("QLET/b.json", text).exportAsBytes();
  const QByteArray repetitive = NoteData().setAsset("QLET/a.json", spaces).exportAsBytes();
  const qsizetype size = text.size();
  struct Case {
    const char* what;
    QByteArray bytes;
    ZipLimits limits;
    const char* message;  // empty: opens and reads
  };
  const Case cases[] = {
      {"an entry at the entry cap", two, {.maxEntrySize = std::uint64_t(size)}, ""},
      {"an entry past the entry cap", two, {.maxEntrySize = std::uint64_t(size - 1)},
       "The entry \"QLET/a.json\" is larger than"},
      {"entries together at the total cap", two, {.maxTotalSize = std::uint64_t(2 * size)}, ""},
      {"entries together past the total cap", two, {.maxTotalSize = std::uint64_t(2 * size - 1)},
       "The archive is larger than"},
      {"a repetitive entry below the ratio's floor", repetitive, {.ratioFloor = std::uint64_t(spaces.size())}, ""},
      {"a repetitive entry above the ratio's floor", repetitive, {.ratioFloor = std::uint64_t(spaces.size() - 1)},
       "The entry \"QLET/a.json\" unpacks to more than 200 times its stored size"},
      {"a repetitive entry within a looser ratio", repetitive, {.maxRatio = 100000, .ratioFloor = 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const auto archive = ZipArchive::open(c.bytes, std::nullopt, c.limits);
      EXPECT_STREQ(c.message, "");
      for (std::size_t i = 0; i < archive->entries().size(); ++i) EXPECT_NO_THROW((void)archive->read(i));
    } catch (const ArchiveLimitError& e) {
      EXPECT_NE(*c.message, '\0') << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ZipArchive::open(two, std::nullopt, {.maxTotalSize = std::uint64_t(size)}), ArchiveLimitError);
  try {
    ZipArchive::open(two, std::nullopt, {.maxEntrySize = std::uint64_t(1) << 10});
    ADD_FAILURE() << "opened";
  } catch (const ArchiveLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 1024 bytes"), std::string::npos) << e.what();
  }
  // The real caps, reached by a small archive that declares a large entry.
  try {
    ZipArchive::open(withDeclaredSize(two, std::uint32_t(ZipArchive::kMaxEntrySize + 1)));
    ADD_FAILURE() << "opened";
  } catch (const ArchiveLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("is larger than 512 MiB"), std::string::npos) << e.what();
  }
}

TEST(DamagedArchiveTest, EmptyBytesAreAnEmptyArchive) {
  const NoteData empty = NoteData::fromArchiveBytes(QByteArray());
  EXPECT_TRUE(empty.getAssets("").isEmpty());
  EXPECT_FALSE(empty.isValid());
  const QByteArray written = empty.exportAsBytes();
  EXPECT_TRUE(written.startsWith("PK\x05\x06"));
  EXPECT_TRUE(NoteData::fromArchiveBytes(written).getAssets("").isEmpty());
}

}  // namespace
}  // namespace quillet
