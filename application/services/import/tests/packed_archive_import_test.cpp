// Tar, compressed tar and 7z archives of documents, made by the real
// archivers, unpacked into the documents under a ZIP's rules.

#include <application/services/import/tests/import_test_support.h>

#include <application/models/document_defaults.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

// The source folder for the archivers is separate from the data folder of the service, so files
// found under the documents must come from the import.
class PackedArchiveImportTest : public ImportServiceTest {
 protected:
  static QByteArray documentBytes(const QString& name) { return DocumentDefaults::createDocument(name).exportAsBytes(); }

  // A failed ASSERT_ leaves just this helper, not the test that called it. The file is flushed and
  // closed when it goes out of scope.
  void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(source.filePath(path)).path());
    QFile file(source.filePath(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // What the program made of the source folder's files, run in it.
  QByteArray made(const QString& program, const QStringList& arguments, const QString& output) {
    QProcess process;
    // Relative names in the arguments are resolved here, so the entries carry paths such as
    // "Work/Plan.qlet" and not the temporary folder's full path.
    process.setWorkingDirectory(source.path());
    // Folds the error output into the normal one, so the message of a failed archiver shows up in
    // the check below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    QFile file(source.filePath(output));
    // An output that can't be opened gives empty bytes, which then fail in the calling test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir source;
};

TEST_F(PackedArchiveImportTest, TarGzipBzip2And7zArchivesOfNotesUnpackKeepingTheirFolders) {
  put("Work/Plan.qlet", documentBytes("Plan"));
  put("Notes.qlet", documentBytes("Notes"));
  // Packed along with the two documents to show that other files are skipped: it appears neither
  // in the folder nor in the count of 2.
  put("readme.txt", "not a document");
  struct Kind {
    QString program;
    QStringList arguments;
    QString output;
  };
  for (const Kind& kind : {Kind{"tar", {"-czf", "notes.tar.gz", "Work", "Notes.qlet", "readme.txt"}, "notes.tar.gz"},
                           Kind{"tar", {"-cjf", "notes.tar.bz2", "Work", "Notes.qlet", "readme.txt"}, "notes.tar.bz2"},
                           Kind{"7z", {"a", "-bd", "notes.7z", "Work", "Notes.qlet", "readme.txt"}, "notes.7z"}}) {
    SCOPED_TRACE(kind.output.toStdString());
    dialogs->told.clear();
    const QByteArray archive = made(kind.program, kind.arguments, kind.output);
    // Cuts at the first dot, so "notes.tar.gz" unpacks into "tar.gz". Each kind gets its own
    // folder, and the files of one can't satisfy the check of the next. The type passed to load()
    // is cut at the last dot, giving "gz".
    const QString folder = kind.output.section('.', 1);
    // The type as the file browser passes it: the extension.
    EXPECT_FALSE(run(service({.directory = folder})->load(archive, std::nullopt, kind.output.section('.', -1))));
    EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join("\n").toStdString();
    // The import itself returns nothing, since the documents go straight to storage; the files and
    // the message are the evidence.
    EXPECT_EQ(filesBelow(documents() + "/" + folder), (QStringList{"Notes.qlet", "Work/Plan.qlet"}));
    EXPECT_EQ(dialogs->told, QStringList{"2 documents were imported"});
  }
}

TEST_F(PackedArchiveImportTest, AnEntryThatWouldLeaveTheFolderOrALinkRefusesTheWholeArchiveWithNothingWritten) {
  // A good document goes into both archives. Finding no file afterwards shows that a bad entry
  // stops the whole archive, even where a valid one could have been written.
  put("inner/good.qlet", documentBytes("Good"));
  put("evil.qlet", documentBytes("Evil"));
  ASSERT_TRUE(QFile::link("/etc/passwd", source.filePath("inner/link.qlet")));
  // tar keeps a "../" in a name only when asked to.
  const QString climbing = "../" + source.path().section('/', -1) + "/evil.qlet";
  const QByteArray outside = made("tar", {"-P", "-czf", "outside.tgz", "inner/good.qlet", climbing}, "outside.tgz");
  const QByteArray linked = made("tar", {"-cjf", "linked.tbz2", "inner"}, "linked.tbz2");
  // The order matters: the first error must come from the climbing path and the second from the
  // link.
  EXPECT_FALSE(run(service()->importArchive(outside)));
  EXPECT_FALSE(run(service()->importArchive(linked)));
  EXPECT_TRUE(filesBelow(documents()).isEmpty()) << filesBelow(documents()).join(", ").toStdString();
  ASSERT_EQ(dialogs->errors.size(), 2);
  EXPECT_TRUE(dialogs->errors[0].contains("outside its folders")) << dialogs->errors[0].toStdString();
  EXPECT_TRUE(dialogs->errors[1].contains("Unsafe archive entry")) << dialogs->errors[1].toStdString();
}

TEST_F(PackedArchiveImportTest, ANoteCompressedOnItsOwnIsStoredWholeAndOtherCompressedBytesAreRefused) {
  put("Plan.qlet", documentBytes("Plan"));
  put("readme.txt", "hello");
  // Unlike the archives of several notes, this import returns a result. importArchive() gets bytes
  // without a file name, so the stored name must come from the bytes themselves.
  EXPECT_TRUE(run(service()->importArchive(made("gzip", {"-k", "Plan.qlet"}, "Plan.qlet.gz"))));
  EXPECT_EQ(filesBelow(documents()), QStringList{"Plan.qlet"});
  EXPECT_FALSE(run(service()->importArchive(made("bzip2", {"-k", "readme.txt"}, "readme.txt.bz2"))));
  // Exactly one error for the two imports, so the compressed note raised none.
  ASSERT_EQ(dialogs->errors.size(), 1);
  EXPECT_EQ(dialogs->errors[0], "The compressed file holds neither a document nor a ZIP archive of documents");
}

}  // namespace
}  // namespace quillet::test_support
