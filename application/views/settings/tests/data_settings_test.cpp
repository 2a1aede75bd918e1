// The data page as the user meets it: moving the data directory between
// real folders, the page's reset, the backup rows and the export of all
// files, the holder saving to a real preferences file.

#include <application/i18n/app_localizations.h>
#include <application/views/settings/data/backup_settings.h>
#include <application/views/settings/data/data_directory_setting.h>
#include <application/views/settings/data/export_all_dialog.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <application/views/settings/tests/settings_screen_fixture.h>
#include <material_vireo/settings/setting_tiles.h>
#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/widgets/list_tile.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace quillet::test_support {
namespace {

// Adds to the screen fixture what the data page needs: files on disk, a directory move driven
// through its question, and the page itself.
class DataPageTest : public SettingsScreenTest {
 protected:
  // This runs before the members of the base class go, so the page is deleted while its parent
  // window still exists. Qt takes a deleted child out of its parent, so the window won't delete it
  // again. In tests that never call open() the pointer is null and nothing happens.
  ~DataPageTest() override { delete details; }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile creates the file but not its folders, so they have to exist first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
  // Runs a move of the data directory, answering its question with `yes`.
  std::optional<DataDirectoryMove> move(const QString& to, bool yes = true) {
    // The move has to be started before the dialog is awaited, because the move is what opens it.
    TaskProbe<DataDirectoryMove> moving(changeDataDirectoryPath(&window, *fs, *cubit, to));
    QDialog* ask = waitForDialog("dataDirectoryWarning");
    // No value means that the question never came up, which differs from each result of a move. A
    // test that expects `unchanged` therefore also proves that the question was shown.
    if (!ask) return std::nullopt;
    answer(ask, yes);
    settle([&] { return moving.done(); });
    // The error is thrown again here so that EXPECT_THROW can see a failed move.
    if (moving.failed()) std::rethrow_exception(moving.error());
    return moving.value();
  }
  SettingsVireoGeneratedPage<QuilletSettings>& open() {
    details = new SettingsDetailsPage(environment, QStringLiteral("data"), std::nullopt, false, &window);
    details->resize(window.size());
    details->show();
    return *details->page();
  }

  // Null until open() has built the page.
  SettingsDetailsPage* details = nullptr;
};

TEST_F(DataPageTest, TheDataDirectoryMovesWholeAndAFailedMoveChangesNothing) {
  const QString first = dir.filePath(QStringLiteral("first"));
  writeFile(first + "/Documents/a.qlet", "one");
  writeFile(first + "/Packs/p.qlet", "two");
  // The files must be in place before the setting points to them.
  given([&](const QuilletSettings& s) { return s.withDocumentPath(first); });

  const QString second = dir.filePath(QStringLiteral("second"));
  // Answering no leaves both the files and the result untouched: the move reports that it was
  // cancelled.
  EXPECT_EQ(move(second, false), DataDirectoryMove::cancelled);
  EXPECT_TRUE(QFile::exists(first + "/Documents/a.qlet"));
  EXPECT_EQ(move(second), DataDirectoryMove::moved);
  // The old directory itself is gone, not just the files in it.
  EXPECT_FALSE(QFile::exists(first));
  QFile moved(second + "/Packs/p.qlet");
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), "two");
  EXPECT_EQ(reread().documentPath(), second);

  EXPECT_EQ(move(second), DataDirectoryMove::unchanged) << "the directory in use";
  // A directory can't move into itself. The question is still answered first, then the move fails,
  // and the checks below show that the stored path and the files are as before.
  EXPECT_THROW(move(second + "/inside"), std::exception);
  EXPECT_EQ(reread().documentPath(), second);
  EXPECT_TRUE(QFile::exists(second + "/Documents/a.qlet"));
}

TEST_F(DataPageTest, TheResetAsksFirstAndTakesOnlyThePagesFields) {
  setConnections({LocalStorage({.name = "Disk", .paths = Map<QString>({{"", dir.filePath("disk")}})})});
  // Each field here differs from its default, so the reset is visible. gridView and the connection
  // list don't belong to this page and serve as the control.
  given([&](const QuilletSettings& s) {
    return s.withDocumentPath(dir.filePath("custom"))
        .withBackupRemote("Disk")
        .withAutomaticBackup(true)
        .withSyncMode(SyncMode::manual)
        .withDefaultFileName("{name}")
        .withGridView(true);
  });
  SettingsVireoGeneratedPage<QuilletSettings>& page = open();
  ASSERT_TRUE(page.page()->onReset);
  // The handler returns while its question is still open, so the answer is given afterwards.
  page.page()->onReset(&page, cubit->state());
  answer(waitForDialog("resetDataPage"), false);
  // Lets pending work run out; otherwise the check could pass merely because a wrong reset had not
  // happened yet.
  settleIdle();
  EXPECT_EQ(cubit->state().backupRemote(), QStringLiteral("Disk")) << "cancel keeps everything";
  page.page()->onReset(&page, cubit->state());
  answer(waitForDialog("resetDataPage"), true);
  // Saving follows the answer with a delay, so the test waits until the stored settings show the
  // change.
  ASSERT_TRUE(settle([&] { return reread().backupRemote().isEmpty(); }));
  const QuilletSettings s = reread();
  EXPECT_EQ(s.documentPath(), QString());
  EXPECT_FALSE(s.automaticBackup());
  EXPECT_EQ(s.syncMode(), SyncMode::noMobile);
  EXPECT_EQ(s.defaultFileName(), QStringLiteral("{date}"));
  // Fields of other pages keep their values, and the connection stays even though it is no longer
  // the backup target.
  EXPECT_TRUE(s.gridView());
  EXPECT_EQ(s.connections().size(), 1u);
}

// The rows go through three states: no connection, a connection but none chosen, and one chosen.
// Only the last one enables the interval.
TEST_F(DataPageTest, BackupRowsWaitForAConnection) {
  auto* backup = new BackupSettingsView(cubit->state(), &window);
  backup->show();
  const AppLocalizations& l = AppLocalizations::english();
  EXPECT_EQ(backup->connectionTile()->subtitleLabel()->text(), l.noConnections());
  EXPECT_FALSE(backup->connectionButton()->isEnabled());
  // The tiles have different types, and a braced list needs one common type, hence the casts.
  for (QWidget* row : {static_cast<QWidget*>(backup->automaticTile()), static_cast<QWidget*>(backup->intervalTile()),
                       static_cast<QWidget*>(backup->backupNowTile())})
    EXPECT_FALSE(row->isEnabled());
  EXPECT_EQ(backup->backupNowTile()->subtitleLabel()->text(), l.lastBackup() + ": " + l.never());

  setConnections({LocalStorage({.name = "Disk", .paths = Map<QString>({{"", dir.filePath("disk")}})})});
  // The view shows the state it was last handed, so refresh is called after each change of the
  // settings.
  backup->refresh(cubit->state());
  EXPECT_EQ(backup->connectionTile()->subtitleLabel()->text(), l.select());
  ASSERT_EQ(backup->connectionButton()->menu()->actions().size(), 1);
  // The menu has one entry per connection, and triggering it stores that connection as the backup
  // target.
  backup->connectionButton()->menu()->actions()[0]->trigger();
  ASSERT_TRUE(settle([&] { return cubit->state().backupRemote() == QStringLiteral("Disk"); }));
  backup->refresh(cubit->state());
  EXPECT_EQ(backup->connectionTile()->subtitleLabel()->text(), QStringLiteral("Disk"));
  EXPECT_TRUE(backup->intervalTile()->isEnabled());
  EXPECT_EQ(backup->intervalTile()->subtitleLabel()->text(), QStringLiteral("1 day"));

  backup->changeInterval();
  QDialog* interval = waitForDialog("backupIntervalDialog");
  ASSERT_NE(interval, nullptr);
  // A refused count keeps the dialog open and shows the error, so the user can correct the field
  // in place.
  interval->findChild<QLineEdit*>(QStringLiteral("intervalCount"))->setText(QStringLiteral("1.5"));
  interval->findChild<QPushButton*>(QStringLiteral("intervalOk"))->click();
  EXPECT_TRUE(interval->isVisible()) << "a fraction is refused";
  EXPECT_FALSE(interval->findChild<QLabel*>(QStringLiteral("intervalError"))->isHidden());
  interval->findChild<QLineEdit*>(QStringLiteral("intervalCount"))->setText(QStringLiteral("2"));
  // Index 2 selects weeks: 2 * 7 * 24 * 60 gives the 20160 minutes awaited below.
  interval->findChild<QComboBox*>(QStringLiteral("intervalUnit"))->setCurrentIndex(2);
  interval->findChild<QPushButton*>(QStringLiteral("intervalOk"))->click();
  ASSERT_TRUE(settle([&] { return reread().backupIntervalMinutes() == 20160; }));
  delete backup;
}

// With all three boxes cleared there is nothing to export, so the button neither closes the dialog
// nor starts the work. The boxes are cleared here whatever their state on opening.
TEST_F(DataPageTest, ExportWithNothingTickedStaysOpen) {
  auto* dialog = new ExportAllDialog(&window, *fs);
  dialog->open();
  for (QCheckBox* box : {dialog->filesBox(), dialog->packsBox(), dialog->templatesBox()}) box->setChecked(false);
  dialog->exportButton()->click();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isExporting());
}

}  // namespace
}  // namespace quillet::test_support
