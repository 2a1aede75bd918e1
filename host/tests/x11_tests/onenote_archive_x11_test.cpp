// OneNote notebooks and archives of notes as a user opens them: the OneNote
// import's file dialog, a notebook's table of contents opened from its
// folder, and tar, gzip, bzip2 and 7z archives imported at home.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace quillet::x11_test {
namespace {

const QString kSamples = QStringLiteral(QUILLET_ONENOTE_SAMPLES);

bool copySample(const char* sample, const QString& to) {
  QDir().mkpath(QFileInfo(to).path());
  return QFile::copy(kSamples + "/" + sample, to);
}

// The names of the pages of a saved note, in page order.
QStringList pageNames(const QString& note) {
  QStringList names;
  for (const QByteArray& entry : zipEntryNames(note)) {
    static const QRegularExpression page(QStringLiteral("^QLET/pages/(\\d+)\\.(.*)\\.json$"));
    const auto match = page.match(QString::fromUtf8(entry));
    if (match.hasMatch()) names << match.captured(2);
  }
  return names;
}

// The dark pixels of a file dialog's list, from its third row down: the
// dialog lists a folder's entries in rows of 22 pixels below a bar of 73.
int darkBelowSecondRow(const QByteArray& dialog) {
  const QRect at = windowGeometry(dialog);
  return darkPixels(QRect(at.topLeft() + QPoint(130, 73 + 2 * 22), QSize(260, 22)), 120);
}
int darkInFirstRows(const QByteArray& dialog) {
  const QRect at = windowGeometry(dialog);
  return darkPixels(QRect(at.topLeft() + QPoint(130, 73), QSize(260, 2 * 22)), 120);
}

// Opens a tile of the add dialog's import row, by its place from the left,
// and waits for the file dialog it opens, titled by the kind.
QByteArray openImportDialog(const QuilletRun& quillet, int tile, const QString& title) {
  quillet.click({844, 37});
  const QByteArray add = shownWindow("Add tool");
  if (add.isEmpty()) return {};
  const QPoint at = windowGeometry(add).topLeft() + QPoint(437 + 154 * tile, 161);
  run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  return shownWindow(title);
}

// Cancels a file dialog: Escape closes the completion of a typed path
// first, then the dialog.
bool cancel(const QByteArray& dialog, const QString& title) {
  return waitFor([&] {
    if (shownWindows("^" + title + "$").isEmpty()) return true;
    run("xdotool", {"windowactivate", "--sync", dialog, "key", "Escape"});
    return false;
  });
}

// Types into a file dialog: a folder opens in it, a file is taken.
void typeInto(const QByteArray& dialog, const QString& text) {
  run("xdotool", {"windowactivate", "--sync", dialog, "type", "--delay", "20", text});
  run("xdotool", {"key", "Return"});
}

TEST(OneNoteArchiveX11Test, TheOneNoteImportsFileDialogListsOnlyOneNoteFiles) {
  QTemporaryDir home, data, folder;
  writePreferences(home.path(), {{"autosave", false}});
  ASSERT_TRUE(copySample("one_paragraph.one", folder.filePath("a section.one")));
  ASSERT_TRUE(copySample("ink_notebook.onetoc2", folder.filePath("b notebook.onetoc2")));
  QFile text(folder.filePath("c notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("text") == 4);
  text.close();
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());

  // The Import tile's dialog lists all three (text is importable too).
  QByteArray dialog = openImportDialog(quillet, 0, "Import");
  ASSERT_FALSE(dialog.isEmpty());
  typeInto(dialog, folder.path());
  ASSERT_TRUE(waitFor([&] { return darkInFirstRows(dialog) > 100 && darkBelowSecondRow(dialog) > 50; }))
      << "the folder's three files listed";
  ASSERT_TRUE(cancel(dialog, "Import"));

  // The OneNote tile's lists the section and the table of contents only.
  dialog = openImportDialog(quillet, 1, "OneNote");
  ASSERT_FALSE(dialog.isEmpty());
  typeInto(dialog, folder.path());
  ASSERT_TRUE(waitFor([&] { return darkInFirstRows(dialog) > 100; })) << "the OneNote files listed";
  EXPECT_EQ(darkBelowSecondRow(dialog), 0) << "the text file is not offered";
  EXPECT_TRUE(cancel(dialog, "OneNote"));
  EXPECT_TRUE(quillet.close());
}

TEST(OneNoteArchiveX11Test, ATableOfContentsOpensAsTheNotebookOfItsFolderOrSaysWhatToOpen) {
  QTemporaryDir home, data, notebooks;
  writePreferences(home.path(), {{"autosave", false}});
  // The table names "Neuer Abschnitt 1.one"; "Extra.one" and the group
  // "Group" lie beside it unnamed.
  const QString folder = notebooks.filePath("Work notes");
  ASSERT_TRUE(copySample("ink_notebook.onetoc2", folder + "/Open Notebook.onetoc2"));
  ASSERT_TRUE(copySample("ink_drawing.one", folder + "/Neuer Abschnitt 1.one"));
  ASSERT_TRUE(copySample("table.one", folder + "/Extra.one"));
  ASSERT_TRUE(copySample("empty_contents.onetoc2", folder + "/Group/Open Notebook.onetoc2"));
  ASSERT_TRUE(copySample("ink_in_paragraph.one", folder + "/Group/Handwriting.one"));
  {
    QuilletRun quillet(home.path(), {"-p", data.path(), folder + "/Open Notebook.onetoc2"});
    ASSERT_TRUE(quillet.waitUntilShown());
    // The first page's drawing shows before the note is saved.
    ASSERT_TRUE(waitFor([&] { return shownPixels(quillet, QRect(200, 200, 200, 250)) > 50; }));
    quillet.keys("ctrl+s");
    const QString saved = data.filePath("Documents/Work notes.qlet");
    ASSERT_TRUE(waitFor([&] { return pageNames(saved).size() == 3; })) << qletFiles(data.path()).join(", ").toStdString();
    EXPECT_EQ(pageNames(saved), (QStringList{"Neuer Abschnitt 1 › Drawing", "Extra › Plan", "Group › Handwriting › Handwriting"}));
    EXPECT_TRUE(elementTypes(saved).contains("table"));
    EXPECT_TRUE(quillet.close());
  }
  // The notebook's files are left as they were.
  EXPECT_EQ(QFileInfo(folder + "/Extra.one").size(), QFileInfo(kSamples + "/table.one").size());

  // Alone in its folder, it says to open the package or the sections, and
  // nothing is written.
  const QString lonely = notebooks.filePath("Lonely/Open Notebook.onetoc2");
  ASSERT_TRUE(copySample("ink_notebook.onetoc2", lonely));
  QuilletRun alone(home.path(), {"-p", data.path(), lonely});
  ASSERT_TRUE(alone.waitUntilShown());
  EXPECT_TRUE(waitFor([&] { return logOf(home.path()).contains("No OneNote sections (.one) lie beside"); }));
  EXPECT_TRUE(logOf(home.path()).contains("open the notebook's package (.onepkg) or its sections (.one)"));
  EXPECT_EQ(qletFiles(data.filePath("Documents")).size(), 1);
  EXPECT_TRUE(alone.close());
}

// Runs an archiver in a folder; the archive it made, as its path.
QString archiveOf(const QString& folder, const QString& program, const QStringList& arguments, const QString& output) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForFinished(kWait) || process.exitCode() != 0) return {};
  return folder + "/" + output;
}

// Home's import: its "+" menu's last entry, then the file typed in the
// dialog it opens.
bool importAtHome(const QuilletRun& quillet, const QString& file) {
  quillet.click({36, 242});
  // The menu's last entry, Import.
  quillet.press("Up Return");
  const QByteArray dialog = shownWindow("Import");
  if (dialog.isEmpty()) return false;
  typeInto(dialog, file);
  return waitFor([] { return shownWindows("^Import$").isEmpty(); });
}

TEST(OneNoteArchiveX11Test, TarGzipBzip2And7zArchivesOfTwoNotesUnpackAtHomeAndAClimbingOneIsRefused) {
  QTemporaryDir home, data, scratch;
  const QString note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_FALSE(note.isEmpty());
  QDir(scratch.path()).mkpath("notes/Work");
  ASSERT_TRUE(QFile::copy(note, scratch.filePath("notes/Work/Plan.qlet")));
  ASSERT_TRUE(QFile::copy(note, scratch.filePath("notes/Ideas.qlet")));
  const QString notes = scratch.filePath("notes");
  const QStringList archives{archiveOf(notes, "tar", {"-czf", "../two.tar.gz", "Work", "Ideas.qlet"}, "../two.tar.gz"),
                             archiveOf(notes, "tar", {"-cjf", "../two.tar.bz2", "Work", "Ideas.qlet"}, "../two.tar.bz2"),
                             archiveOf(notes, "7z", {"a", "-bd", "../two.7z", "Work", "Ideas.qlet"}, "../two.7z")};
  // An entry named "../Evil.qlet" beside a good one (tar keeps it when asked).
  const QString climbing = archiveOf(notes + "/Work", "tar",
                                     {"-P", "-czf", "../../climbing.tar.gz", "Plan.qlet", "../Ideas.qlet"},
                                     "../../climbing.tar.gz");
  for (const QString& archive : archives + QStringList{climbing}) ASSERT_FALSE(archive.isEmpty());
  QFile::remove(note);
  writePreferences(home.path(), {{"on_startup", "openHomeScreen"}});

  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QString documents = data.filePath("Documents");
  for (int i = 0; i < int(archives.size()); ++i) {
    SCOPED_TRACE(archives[i].toStdString());
    ASSERT_TRUE(importAtHome(quillet, archives[i]));
    ASSERT_TRUE(waitFor([&] { return qletFiles(documents).size() == 2 * (i + 1); }))
        << qletFiles(documents).join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(documents + "/Work/Plan.qlet"));
  }
  ASSERT_TRUE(importAtHome(quillet, climbing));
  // The refusal is told, and nothing of the archive is written.
  const QByteArray error = shownWindow("Error while importing");
  ASSERT_FALSE(error.isEmpty());
  EXPECT_EQ(qletFiles(documents).size(), 6);
  run("xdotool", {"windowactivate", "--sync", error, "key", "Return"});
  EXPECT_TRUE(waitFor([] { return shownWindows("^Error while importing$").isEmpty(); }));
  EXPECT_EQ(qletFiles(documents).size(), 6);
  EXPECT_TRUE(quillet.close());
}

}  // namespace
}  // namespace quillet::x11_test
