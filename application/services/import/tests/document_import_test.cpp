/*
 * Checks how documents, templates, packs and archives of documents come in through ImportService,
 * by its results and by the files it leaves below the test's folders. Where a question is
 * expected, the test first scripts the answer in the shared dialogs object, then runs the
 * coroutine to its end and looks at what the dialogs recorded. These records grow over all calls
 * within a test, so errors is cleared before a later step counts it anew. A result of none can
 * mean a cancelled question, a failure or an installed pack, so the records and the files have to
 * tell which it was.
 */
#include <application/services/import/tests/import_test_support.h>
#include <application/services/import/tests/zip_fixture.h>

#include <application/models/document_defaults.h>
#include <quillet_api/models/document/file_metadata.h>

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

class DocumentImportTest : public ImportServiceTest {
 protected:
  static QByteArray documentBytes(const QString& name) { return DocumentDefaults::createDocument(name).exportAsBytes(); }
};

// One locked document goes through three ways: passed on unopened, opened after wrong passwords,
// and given up.
TEST_F(DocumentImportTest, AnEncryptedDocumentAsksItsPasswordAgainWhileItIsWrong) {
  const QByteArray locked = DocumentDefaults::createDocument("Secret").changePassword("pw").exportAsBytes();

  // Kept as it is for the file browser, without a question.
  const auto kept = run(service()->import(AssetFileType::note, locked, {.preserveEncrypted = true}));
  ASSERT_TRUE(kept && kept->file);
  // Byte equality shows that the document was neither decrypted nor written anew on its way
  // through.
  EXPECT_EQ(run(kept->exportFile()).data(), locked);
  EXPECT_EQ(dialogs->passwordQuestions, 0);

  // A mistyped password is asked again, saying why, until the right one.
  dialogs->passwords = {QString("wrong"), QString("also wrong"), QString("pw")};
  // The scripted passwords are used up in order, one per question. Turning advanced off leaves out
  // the page chooser, so the password is the only thing asked.
  const auto opened = run(service()->import(AssetFileType::note, locked, {.advanced = false}));
  ASSERT_TRUE(opened && opened->document);
  EXPECT_EQ(run(opened->exportDocument()).getMetadata()->name(), "Secret");
  EXPECT_EQ(dialogs->passwordQuestions, 3);
  // Each entry is the reason shown with one question: none with the first, the refusal with the
  // two that follow a wrong password.
  EXPECT_EQ(dialogs->refusals, (std::vector<std::optional<QString>>{std::nullopt, QString("The password is wrong"),
                                                                    QString("The password is wrong")}));
  EXPECT_TRUE(dialogs->errors.isEmpty());

  // An empty optional plays the user who cancels the question.
  dialogs->passwords = {std::nullopt};
  dialogs->errors.clear();
  EXPECT_FALSE(run(service()->import(AssetFileType::note, locked, {.advanced = false})));
  EXPECT_TRUE(dialogs->errors.isEmpty()) << "a cancelled question is no error";
}

TEST_F(DocumentImportTest, TheChooserRestrictsTheDocumentToTheChosenPages) {
  NoteData document = DocumentDefaults::createDocument("Five", false);
  for (const char* page : {"A", "B", "C", "D", "E"}) document = document.addPage(DocumentPage(), page).first;
  dialogs->documentChoice = NoteDialogCallback{{"B", "D"}, {}};
  // Default arguments leave advanced on, which is what brings up the chooser.
  const auto result = run(service()->import(AssetFileType::note, document.exportAsBytes(), {}));
  ASSERT_TRUE(result);
  // The two ways to use the result are checked apart: pagesToAdd gives the pages for joining
  // another document, exportDocument the whole as its own.
  ASSERT_EQ(result->pagesToAdd().size(), 2u);
  EXPECT_EQ(result->pagesToAdd()[0].name, "B");
  EXPECT_EQ(result->pagesToAdd()[1].name, "D");
  // Opened as a document of its own, it holds those pages only.
  EXPECT_EQ(run(result->exportDocument()).getPages(), QStringList({"B", "D"}));

  // Dismissing the chooser has to end the import without a result, rather than fall back to all
  // pages.
  dialogs->dismissDocumentChooser = true;
  EXPECT_FALSE(run(service()->import(AssetFileType::note, document.exportAsBytes(), {})));
}

TEST_F(DocumentImportTest, AKeptTemplateIsStoredAndOpensAsANewDocument) {
  const QByteArray templ = DocumentDefaults::createTemplate("Lined").exportAsBytes();
  // The refusal has to come first: both rounds share one store, and a template kept in an earlier
  // round would be counted in the later one.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    dialogs->templateAnswer = keep;
    const auto result = run(service()->import(AssetFileType::note, templ, {}));
    ASSERT_TRUE(result && result->document);
    // Kept or not, what opens is a document and no longer a template.
    EXPECT_EQ(result->document->getMetadata()->type(), NoteFileType::document);
    const QStringList stored = filesBelow(data + "/Templates");
    // Filtered by name, so that other templates in the folder do not count.
    EXPECT_EQ(stored.filter("Lined").size(), keep ? 1 : 0) << stored.join(", ").toStdString();
  }
}

TEST_F(DocumentImportTest, AFailedTemplateOrPackWriteIsToldAndNothingIsClaimed) {
  // A file where the stores' folders belong: every write into them fails.
  ASSERT_TRUE(QDir().mkpath(data));
  for (const char* folder : {"/Templates", "/Packs"}) {
    // The folder has to go first, since a file cannot be opened for writing where a directory
    // stands.
    QDir(data + folder).removeRecursively();
    QFile blocker(data + folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << folder;
  }
  dialogs->templateAnswer = true;
  // The failed save costs only the stored copy: the result still arrives, next to exactly one
  // error.
  const auto opened = run(service()->import(AssetFileType::note, DocumentDefaults::createTemplate("Lined").exportAsBytes(), {}));
  ASSERT_TRUE(opened && opened->document) << "the template still opens as a new document";
  ASSERT_EQ(dialogs->errors.size(), 1);
  EXPECT_TRUE(dialogs->errors[0].startsWith("The template could not be saved")) << dialogs->errors[0].toStdString();

  dialogs->errors.clear();
  dialogs->packAnswer = true;
  // An installed pack yields no result either, so this line alone does not show the failure; the
  // error and the empty told list do.
  EXPECT_FALSE(run(service()->import(AssetFileType::note, DocumentDefaults::createPack().setName("Shapes").exportAsBytes(), {})));
  ASSERT_EQ(dialogs->errors.size(), 1);
  EXPECT_TRUE(dialogs->errors[0].startsWith("The pack could not be installed")) << dialogs->errors[0].toStdString();
  EXPECT_TRUE(dialogs->told.isEmpty()) << "no success is claimed";
}

TEST_F(DocumentImportTest, AConfirmedPackWithoutAnOpenDocumentIsInstalledInThePackStore) {
  const QByteArray pack = DocumentDefaults::createPack().setName("Shapes").exportAsBytes();
  // Declined first, while the store is still empty, so that any file found there would come from
  // this call.
  dialogs->packAnswer = false;
  EXPECT_FALSE(run(service()->import(AssetFileType::note, pack, {})));
  EXPECT_TRUE(filesBelow(data + "/Packs").isEmpty());

  dialogs->packAnswer = true;
  EXPECT_FALSE(run(service()->import(AssetFileType::note, pack, {}))) << "a pack opens nothing";
  EXPECT_EQ(filesBelow(data + "/Packs"), QStringList{"Shapes.qlet"});
  ASSERT_EQ(dialogs->told.size(), 1);
  EXPECT_TRUE(dialogs->told[0].contains("Shapes.qlet"));
}

TEST_F(DocumentImportTest, AZipOfDocumentsUnpacksIntoTheFolderKeepingItsTree) {
  const QByteArray locked = DocumentDefaults::createDocument("Locked").changePassword("pw").exportAsBytes();
  // Mixes a backslash path, a root entry, an upper-case extension and a file that is no document
  // with one name that climbs out of the archive.
  const QByteArray zip = zipOf({{"Work\\Plan.qlet", documentBytes("Plan")},
                                {"Notes.qlet", documentBytes("Notes")},
                                {"deep/Locked.QLET", locked},
                                {"readme.txt", "not a document"},
                                {"../outside.txt", "never read"}});
  // The archive layer refuses the ".." name even outside the documents.
  EXPECT_FALSE(run(service({.directory = QString("Imported")})->importArchive(zip)));
  // The valid documents of the refused archive were not written either.
  EXPECT_TRUE(filesBelow(documents()).isEmpty());

  // The same entries without the climbing name, which shows that this name alone caused the
  // refusal.
  const QByteArray clean = zipOf({{"Work\\Plan.qlet", documentBytes("Plan")},
                                  {"Notes.qlet", documentBytes("Notes")},
                                  {"deep/Locked.QLET", locked},
                                  {"readme.txt", "not a document"}});
  dialogs->errors.clear();
  EXPECT_TRUE(run(service({.directory = QString("Imported")})->importArchive(clean)));
  EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join("\n").toStdString();
  // The backslash has become a folder, the extension keeps its capitals, and readme.txt is left
  // out without an error.
  EXPECT_EQ(filesBelow(documents()),
            (QStringList{"Imported/Notes.qlet", "Imported/Work/Plan.qlet", "Imported/deep/Locked.QLET"}));
  EXPECT_EQ(readBytes(documents() + "/Imported/deep/Locked.QLET"), locked) << "encrypted entries stay as they are";
  // told was not cleared after the refused archive, so the single message also shows that the
  // first run claimed nothing.
  EXPECT_EQ(dialogs->told, QStringList{"3 documents were imported"});
  // The locked entry is stored without being opened, so its password is never needed.
  EXPECT_EQ(dialogs->passwordQuestions, 0);
}

TEST_F(DocumentImportTest, AZipWithOneUnsafeDocumentEntryIsRefusedWithNothingWritten) {
  // The names climb out of the folder, start at the root, carry a drive prefix or hold a colon
  // further in; the last entry is a link whose content is its target.
  const std::vector<ZipEntrySpec> unsafe = {
      {"../evil.qlet", documentBytes("Evil")},
      {"/etc/evil.qlet", documentBytes("Evil")},
      {"C:evil.qlet", documentBytes("Evil")},
      {"folder/a:b.qlet", documentBytes("Evil")},
      {"link.qlet", "/etc/passwd", true},
  };
  for (const ZipEntrySpec& entry : unsafe) {
    SCOPED_TRACE(entry.name.toStdString());
    dialogs->errors.clear();
    // Each bad entry travels with a good document ahead of it, so a store that wrote entries as it
    // met them would leave good.qlet behind and fail the test.
    const QByteArray zip = zipOf({{"good.qlet", documentBytes("Good")}, entry});
    EXPECT_FALSE(run(service()->import(AssetFileType::archive, zip, {})));
    ASSERT_EQ(dialogs->errors.size(), 1);
    EXPECT_TRUE(filesBelow(documents()).isEmpty()) << filesBelow(documents()).join(", ").toStdString();
  }
  // errors is cleared at the start of a round, so this reads the message of the last one, the
  // link.
  EXPECT_TRUE(dialogs->errors[0].contains("Unsafe archive entry")) << dialogs->errors[0].toStdString();
}

TEST_F(DocumentImportTest, AZipThatIsOneDocumentIsStoredWholeWithItsExtension) {
  // The slash in the document's name becomes an underscore; taken as it is, it would name a folder
  // "Plan".
  EXPECT_TRUE(run(service()->importArchive(documentBytes("Plan/2026"))));
  EXPECT_EQ(filesBelow(documents()), QStringList{"Plan_2026.qlet"});

  // A name longer than a file name may be is cut at a whole character,
  // leaving room for the extension.
  const QString longName = QString(300, QChar(0x4E2D));
  EXPECT_TRUE(run(service()->importArchive(documentBytes(longName)))) << dialogs->errors.join("\n").toStdString();
  // The first document still lies in the store, so the files are filtered by the repeated
  // character.
  const QStringList stored = filesBelow(documents()).filter(QChar(0x4E2D));
  ASSERT_EQ(stored.size(), 1) << filesBelow(documents()).join(", ").toStdString();
  // The character takes three bytes in UTF-8. An 84th would make 252 bytes, 257 with the
  // extension, more than the 255 that common file systems allow.
  EXPECT_EQ(stored[0], QString(83, QChar(0x4E2D)) + ".qlet");  // 249 bytes of name, 5 of extension
}

TEST_F(DocumentImportTest, AnArchiveInsideTheArchiveIsNotUnpackedAgain) {
  const QByteArray inner = zipOf({{"Deep.qlet", documentBytes("Deep")}});
  // The inner archive bears a document's extension, so its name alone does not give it away; only
  // its content does.
  const QByteArray zip = zipOf({{"Work/Plan.qlet", documentBytes("Plan")}, {"Work/nested.qlet", inner}});
  // Still true, because one document was stored although another entry was refused.
  EXPECT_TRUE(run(service()->importArchive(zip)));
  // The inner archive's document does not land at the root, flattened.
  EXPECT_EQ(filesBelow(documents()), QStringList{"Work/Plan.qlet"});
  ASSERT_EQ(dialogs->errors.size(), 1);
  EXPECT_TRUE(dialogs->errors[0].contains("archive inside")) << dialogs->errors[0].toStdString();
  // The count covers what was written, not the two entries that looked like documents.
  EXPECT_EQ(dialogs->told, QStringList{"1 document was imported"});
}

TEST_F(DocumentImportTest, AnArchiveWithoutDocumentsOpenedAsADocumentSaysWhy) {
  const QByteArray bare = zipOf({{"readme.txt", "hello"}});
  // Goes through load with the type "qlet", so the bytes are claimed to be a document and not an
  // archive.
  EXPECT_FALSE(run(service()->load(bare, std::nullopt, "qlet")));
  ASSERT_EQ(dialogs->errors.size(), 1);
  // The message has to name what a document would contain and this ZIP lacks, and it comes once,
  // not once per attempted reading.
  EXPECT_TRUE(dialogs->errors[0].contains("META-INF")) << dialogs->errors[0].toStdString();
}

}  // namespace
}  // namespace quillet::test_support
