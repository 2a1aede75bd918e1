// The persistent document states page as the user meets it: its rows on a
// shown details page, the holder saving to a real preferences file, and the
// clean-up over the real view-state stores in a temporary data folder.

#include <application/services/tests/storage_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <async_state/async/async_mutex.h>
#include <material_vireo/settings/setting_tiles.h>
#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/snack_bar.h>
#include <application/services/typed_file_systems.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quillet::test_support {
namespace {

using P = DocumentStatePersistenceSettings;

// Taken once, so the records written by the tests differ in age only by the offsets given there,
// not by how long each write takes.
const QDateTime kPageOpenedAt = QDateTime::currentDateTimeUtc();

// Builds a shown details page over the settings cubit and file systems that come from the storage
// fixture. The constructor sets the pointers in the environment before the page is created, and
// the destructor removes the page while everything it was given is still alive.
class PersistencePageTest : public StorageTest {
 protected:
  PersistencePageTest() {
    environment.settings = cubit.get();
    environment.fileSystem = fs.get();
    provideSettingsEnvironment(window, &environment);
    window.resize(900, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    details = new SettingsDetailsPage(environment, QStringLiteral("behaviors.persistence"), std::nullopt, false, &window);
    details->resize(window.size());
    details->show();
  }
  ~PersistencePageTest() override {
    // A test that stops at a failed assertion can leave the dialog open, so it is removed before
    // the page it was opened from.
    if (QDialog* shown = dialog()) delete shown;
    // The page is a child of the window. Deleting it here takes it off the window's child list, so
    // the window does not delete it a second time.
    delete details;
  }

  template <class W>
  W* find(const char* name) {
    // Searches all descendants by object name and type, and gives null when either does not match.
    return details->findChild<W*>(QString::fromLatin1(name));
  }
  SettingsVireoBoolTile* switchOf(const char* field) {
    return find<SettingsVireoBoolTile>((std::string("persistence.") + field).c_str());
  }
  // The assertion ends only this helper, so the calling test goes on after a missing row. Running
  // the due work after the click lets the change reach the file before stored() reads it.
  void flip(const char* field) {
    SettingsVireoBoolTile* row = switchOf(field);
    ASSERT_NE(row, nullptr) << field;
    row->switchButton()->click();
    scheduler.runDue();
  }
  P stored() { return reread().documentStatePersistence(); }

  QDialog* dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Hidden dialogs are skipped, so a closed dialog counts as gone even if its object has not
      // been deleted yet.
      if (w->objectName() == QStringLiteral("cleanupTargets") && w->isVisible()) return qobject_cast<QDialog*>(w);
    }
    return nullptr;
  }
  QDialog* openDialog() {
    // The dialog is looked up as soon as the signal returns, so the page has to open it without
    // blocking until it closes.
    Q_EMIT find<VireoListTile>("persistence.cleanup")->tapped();
    return dialog();
  }
  QPushButton* button(QDialog* shown, const char* name) {
    return shown->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // An empty result stands both for no snack bar host and for a host that shows nothing.
  QString snackText() {
    SnackBarHost* host = SnackBarHost::of(details);
    return host && host->current() ? host->current()->text() : QString();
  }
  // No connection means the local store. The store is initialized before the write, and each step
  // runs to its end before the next one starts.
  void putState(const std::optional<ExternalStorage>& connection, const QString& key, QDateTime updated) {
    auto store = fs->buildDocumentStateSystem(connection);
    run(store->initialize());
    run(store->updateFile(key, PersistedDocumentState({.updatedAt = updated})));
  }
  // Reads the local store only, sorted so that the result does not depend on the order the store
  // lists its keys in.
  QStringList keys() {
    QStringList out = run(fs->buildDocumentStateSystem(std::nullopt)->getKeys());
    out.sort();
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the application exists before the
  // first widget and outlives the window.
  WidgetApplication app;
  QWidget window;
  SettingsEnvironment environment;
  SettingsDetailsPage* details = nullptr;
};

TEST_F(PersistencePageTest, EachControlWritesItsOneFieldAndFollowsTheSwitches) {
  ASSERT_NE(details->page(), nullptr);
  flip("page");
  flip("camera");
  EXPECT_FALSE(stored().page());
  EXPECT_FALSE(stored().camera());
  EXPECT_TRUE(stored().tool());

  auto* framing = find<QComboBox>("persistence.thumbnailFramingChoice");
  ASSERT_NE(framing, nullptr);
  EXPECT_EQ(framing->currentText(), QStringLiteral("Whole page content"));
  // Setting the index from code does not make a combo box emit activated, which Qt keeps for
  // choices by the user, so the signal is sent by hand as well.
  framing->setCurrentIndex(0);
  Q_EMIT framing->activated(0);
  scheduler.runDue();
  EXPECT_EQ(stored().thumbnailFraming(), ThumbnailFraming::viewport);

  // Automatic thumbnails off: the framing stays shown but cannot change.
  flip("autoThumbnail");
  EXPECT_FALSE(find<VireoListTile>("persistence.thumbnailFraming")->isEnabled());
  EXPECT_EQ(framing->currentText(), QStringLiteral("Last viewport"));

  // Everything off: the category rows and the clean-up wait, the default
  // locks and the limits do not.
  flip("enabled");
  EXPECT_FALSE(stored().enabled());
  for (const char* field : {"page", "camera", "locks", "tool", "navigator", "layers", "areas", "autoThumbnail"}) {
    EXPECT_FALSE(switchOf(field)->isEnabled()) << field;
  }
  EXPECT_FALSE(find<VireoListTile>("persistence.cleanup")->isEnabled());
  EXPECT_TRUE(switchOf("enabled")->isEnabled());
  // Visibility is asked relative to the page, so the answer depends on the group being collapsed
  // and not on the state of the window.
  EXPECT_FALSE(switchOf("lockZoom")->isVisibleTo(details)) << "the group starts collapsed";
  Q_EMIT find<VireoListTile>("persistence.defaultLocks")->tapped();
  ASSERT_TRUE(switchOf("lockZoom")->isVisibleTo(details));
  flip("lockZoom");
  flip("lockVertical");
  EXPECT_TRUE(stored().defaultLocks().lockZoom());
  EXPECT_TRUE(stored().defaultLocks().lockVertical());
  EXPECT_FALSE(stored().defaultLocks().lockRotation());

  // The limits: whole numbers within what the settings file keeps on the
  // next start, so none of 0 or below ever reaches a clean-up.
  struct Typed {
    const char* slider;
    double typed;
    std::int64_t entries, days;
  };
  // The cases run in order on the same settings, so each expects what the earlier ones left. 123.7
  // is cut to 123, 0 is raised to 20 and 5000 lowered to 2000, while the age stays at 180. Then -4
  // becomes 7 days and 30 is kept, with the entries still at 2000.
  for (const Typed& row : {Typed{"persistence.maxEntries", 123.7, 123, 180}, Typed{"persistence.maxEntries", 0, 20, 180},
                           Typed{"persistence.maxEntries", 5000, 2000, 180}, Typed{"persistence.maxAgeDays", -4, 2000, 7},
                           Typed{"persistence.maxAgeDays", 30, 2000, 30}}) {
    auto* slider = find<ExactSlider>(row.slider);
    ASSERT_NE(slider, nullptr) << row.slider;
    Q_EMIT slider->changeEnded(row.typed);
    scheduler.runDue();
    EXPECT_EQ(stored().maxEntries(), row.entries) << row.slider << " " << row.typed;
    EXPECT_EQ(stored().maxAgeDays(), row.days) << row.slider << " " << row.typed;
    // The slider must show the limited value too, not the one typed. The std::string makes this a
    // comparison of text instead of pointers.
    EXPECT_EQ(slider->value(), double(row.slider == std::string("persistence.maxEntries") ? row.entries : row.days));
  }

  // The reset brings back every field of the page and nothing else.
  given([](const QuilletSettings& s) { return s.withRotationStep(30); });
  ASSERT_NE(details->page()->resetButton(), nullptr);
  details->page()->resetButton()->click();
  scheduler.runDue();
  // Equality with a default record covers the switches, the framing, the locks and both limits
  // changed above in one check.
  EXPECT_EQ(stored(), P());
  EXPECT_EQ(reread().rotationStep(), 30);
  EXPECT_TRUE(switchOf("page")->isEnabled());
  EXPECT_TRUE(switchOf("page")->value());
}

TEST_F(PersistencePageTest, TheTargetDialogOffersEveryStorageAndCancelsWithoutAWord) {
  // A connection without a name is listed by its identifier.
  const LocalStorage box({.paths = Map<QString>({{QString(), dir.filePath(QStringLiteral("box"))}})});
  setConnections({LocalStorage({.name = "Vault", .paths = Map<QString>({{QString(), dir.filePath("vault")}})}), box});
  QDialog* shown = openDialog();
  ASSERT_NE(shown, nullptr);
  QStringList listed;
  for (QCheckBox* target : shown->findChildren<QCheckBox*>(QStringLiteral("cleanupTarget"))) {
    EXPECT_TRUE(target->isChecked()) << target->text().toStdString();
    listed << target->text();
  }
  // The local store comes first, then the connections in the order they were set.
  EXPECT_EQ(listed, (QStringList{"Local", "Vault", ExternalStorage(box).identifier()}));
  EXPECT_FALSE(shown->findChild<QProgressBar*>(QStringLiteral("cleanupProgress"))->isVisible());
  // Every target starts checked, so one click on each leaves none chosen and there is nothing to
  // delete.
  for (QCheckBox* target : shown->findChildren<QCheckBox*>(QStringLiteral("cleanupTarget"))) target->click();
  EXPECT_FALSE(button(shown, "cleanupDelete")->isEnabled());
  button(shown, "cleanupCancel")->click();
  QTRY_COMPARE(dialog(), nullptr);
  EXPECT_EQ(snackText(), QString());
}

TEST_F(PersistencePageTest, TheCleanUpWaitsForTheEditorsLockAndReportsAFailingTargetWhileTheRestGoOn) {
  // A server that refuses every connection: its clean-up fails, the others go on.
  const DavRemoteStorage away({.name = "Away", .username = "u", .url = "http://127.0.0.1:1/"});
  const LocalStorage vault({.name = "Vault", .paths = Map<QString>({{QString(), dir.filePath("vault")}})});
  setConnections({away, vault});
  given([](const QuilletSettings& s) {
    return s.withDocumentStatePersistence(s.documentStatePersistence().withMaxEntries(20).withMaxAgeDays(30));
  });
  // Writes n00 to n21, each one second older than the one before. With the ancient record the
  // local store holds 23: that one is past the 30 days, and the 22 left are two over the limit of
  // 20.
  for (int i = 0; i < 22; ++i) putState(std::nullopt, QStringLiteral("path/n%1").arg(i, 2, 10, QLatin1Char('0')), kPageOpenedAt.addSecs(-i));
  putState(std::nullopt, QStringLiteral("path/ancient"), kPageOpenedAt.addDays(-40));
  putState(ExternalStorage(vault), QStringLiteral("path/v"), kPageOpenedAt);

  // The open editor holds the local store's lock: the clean-up waits for it.
  std::optional<AsyncMutexLock> editor = fs->documentStateLock(std::nullopt)->tryLock();
  ASSERT_TRUE(editor);
  QDialog* shown = openDialog();
  ASSERT_NE(shown, nullptr);
  // The click returns while the clean-up still waits for the lock, which lets the checks below see
  // the dialog in its busy state.
  button(shown, "cleanupDelete")->click();
  EXPECT_EQ(button(shown, "cleanupDelete")->text(), QStringLiteral("Cleaning up..."));
  EXPECT_FALSE(button(shown, "cleanupDelete")->isEnabled());
  EXPECT_FALSE(button(shown, "cleanupCancel")->isEnabled());
  EXPECT_TRUE(shown->findChild<QProgressBar*>(QStringLiteral("cleanupProgress"))->isVisible());
  // QDialog calls reject() for the Escape key, so this stands for a user trying to leave.
  shown->reject();
  EXPECT_TRUE(shown->isVisible()) << "a running clean-up keeps its dialog";
  EXPECT_EQ(keys().size(), 23);
  editor->unlock();

  QTRY_COMPARE(dialog(), nullptr);
  EXPECT_EQ(keys().size(), 20);
  EXPECT_FALSE(keys().contains(QStringLiteral("/path/ancient")) || keys().contains(QStringLiteral("path/ancient")));
  const QString said = snackText();
  // Two locations are the local store and Vault. The three records all come from the local store:
  // one too old and two over the limit.
  EXPECT_TRUE(said.startsWith(QStringLiteral("Cleaned up 2 storage locations; removed 3 records."))) << said.toStdString();
  // The check stops at the bracket because the reason after it depends on the network error.
  EXPECT_TRUE(said.contains(QStringLiteral("Could not clean up: Away ("))) << said.toStdString();
  EXPECT_EQ(run(fs->buildDocumentStateSystem(ExternalStorage(vault))->getKeys()).size(), 1);
}

}  // namespace
}  // namespace quillet::test_support
