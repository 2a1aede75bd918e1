/*
 * Starts the whole application in this process on temporary folders and checks the result from
 * outside: the window, the router's page, the snack bars, the log and the files on disk. The
 * fixture prepares a data folder with one note; a test may write a preferences file, then keeps
 * what startQuillet returns in `run`, whose end closes the documents. Much of the work goes on in
 * the event loop after startQuillet has returned, so the tests wait for a condition for up to ten
 * seconds instead of checking at once. The data directory override and the logger belong to the
 * process, so they are put back after each test.
 */
#include <application/api/preferences/json_file_preferences_store.h>
#include <application/i18n/app_localizations.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/transform_cubit.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/quillet_file_system.h>
#include <application/logging/logger.h>
#include <application/shell/app_router.h>
#include <application/shell/command_line.h>
#include <application/shell/data_directory.h>
#include <application/views/navigation/placeholder_page.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/models/document_defaults.h>
#include <application/views/editor/editor_page.h>
#include <application/shell/quillet_app.h>
#include <application/shell/startup.h>
#include <application/shell/window_platform.h>
#include <application/shell/window_resize_frame.h>
#include <application/views/error/error_page.h>
#include <application/views/settings/settings_tree.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/pool_workers.h>
#include <material_vireo/widgets/snack_bar.h>
#include <material_vireo/window/window_title_bar.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/protocol/document_event.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// QApplication keeps references to argc and argv for its whole life, hence the statics. The
// application is made once, shared by the tests and never deleted, since a process may have only
// one at a time.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "startup_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A file that cannot be opened reads as empty, so a missing log or note shows up as a failed
// expectation in the caller.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The support folder (logs and preferences) and the data folder (notes) are separate, as they are
// for startQuillet. `run` is declared last because it works on the window, the platform and both
// folders, which must outlive it.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    QDir(data.path()).mkpath("Documents/notes");
    QFile note(data.filePath("Documents/notes/a.qlet"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(DocumentSaveCubit::toFileWithContentHash(DocumentDefaults::createDocument("a"), false).bytes);
  }
  // The order matters: ending the run waits for saves that still write to the data folder. Only
  // then is the override cleared, which startQuillet sets for the whole process, and the shared
  // logger turned away from a support folder that is about to be deleted.
  void TearDown() override {
    run.reset();
    setDataDirectoryOverride(std::nullopt);
    Logger::instance().setDirectory(QString());
  }

  // Members are built in the order of their declaration, and a QWidget cannot be made before the
  // QApplication. This one therefore stands above `window`; SetUp would run too late for it.
  struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
  } applicationFirst;
  QTemporaryDir support, data;
  QWidget window;
  LinuxWindowPlatform platform;
  std::unique_ptr<QuilletRun> run;
};

TEST_F(StartupTest, OpensTheFileOfTheCommandLineInTheChosenDataDirectoryAndShowsTheWindow) {
  // Stands for the log of an earlier run. Start-up has to archive it before it opens its own,
  // which the count of 1 at the end of the test checks.
  QFile previous(support.filePath("logs.json"));
  ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
  previous.write("[]");
  previous.close();

  // The file is given by its full path but becomes a route relative to the documents folder:
  // Documents/notes/a.qlet in the data folder gives /local/notes/a.qlet.
  run = startQuillet({"-p", data.path(), data.filePath("Documents/notes/a.qlet")}, window, platform, support.path());
  EXPECT_EQ(run->initialLocation(), "/local/notes/a.qlet");
  EXPECT_EQ(run->fileSystem().getQuilletDirectory(), data.path());
  EXPECT_FALSE(window.isVisible());  // the root shows it once built
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10000));
  EXPECT_EQ(window.windowTitle(), "Tovari Quillet");
  EXPECT_EQ(window.minimumSize(), QSize(410, 300));
  // The editor opens the file.
  auto* page = qobject_cast<EditorPage*>(run->app().router().currentPage());
  ASSERT_NE(page, nullptr);
  // The page is there before its document is loaded; runtime() is used only once the editor's face
  // shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->face() == EditorPage::Face::editor; }, 10000));
  EXPECT_EQ(page->runtime()->saveCubit().state().location().path(), "notes/a.qlet");

  // Brings the entries to the file before the test reads it.
  Logger::instance().flush();
  const QByteArray log = readAll(support.filePath("logs.json"));
  EXPECT_TRUE(log.contains(R"("message":"App started")")) << log.toStdString();
  // In a raw string the \n is a backslash and an n, which is how JSON writes the line break inside
  // a message.
  EXPECT_TRUE(log.contains(R"(Open route named local\nArguments: path: notes/a.qlet)")) << log.toStdString();
  EXPECT_EQ(getArchivedLogs(support.path()).size(), 1);  // the previous run's file
}

// The command line is parsed after the logger has its folder, so both refusals can reach the log
// file. No root exists yet at that point, and the half-built run is taken down while the exception
// passes; `run` stays empty.
TEST_F(StartupTest, ABadCommandLineFailsStartUpAndIsLogged) {
  EXPECT_THROW(startQuillet({"--nope"}, window, platform, support.path()), CommandLineError);
  EXPECT_THROW(startQuillet({"a.qlet", "-p"}, window, platform, support.path()), CommandLineError);
  Logger::instance().flush();
  const QByteArray log = readAll(support.filePath("logs.json"));
  EXPECT_TRUE(log.contains(R"("key":"exception")")) << log.toStdString();
  EXPECT_TRUE(log.contains("nope")) << log.toStdString();
}

TEST_F(StartupTest, AppearanceChangesRestyleWithoutReplacingThePageAndTheTitleBarSwitchesAlone) {
  run = startQuillet({"-p", data.path()}, window, platform, support.path());
  QuilletApp& app = run->app();
  EXPECT_EQ(run->initialLocation(), "/");
  QWidget* page = app.router().currentPage();
  const int builds = app.appearanceBuilds();

  // Each of the two changes has to apply the appearance exactly once, hence builds + 2, and the
  // page must stay the same object so that an open document would survive a new theme.
  QCoro::waitFor(run->settings().changeDesign(QStringLiteral("Other")));
  QCoro::waitFor(run->settings().changeHighContrast(true));
  EXPECT_EQ(app.appearanceBuilds(), builds + 2);
  EXPECT_EQ(app.router().currentPage(), page);

  ASSERT_FALSE(run->settings().state().nativeTitleBar());
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(app.resizeFrame().isFrameEnabled());
  // Takes another way than the theme: the window's flags change while the count stays at builds +
  // 2.
  QCoro::waitFor(run->settings().changeNativeTitleBar(true));
  EXPECT_EQ(app.appearanceBuilds(), builds + 2);
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(app.router().currentPage(), page);
  // The resize frame follows at the next rebuild of the look.
  EXPECT_TRUE(app.resizeFrame().isFrameEnabled());
  // Any change of the look will do here; it makes the application apply its appearance again, and
  // the resize frame takes up the title bar setting with it.
  QCoro::waitFor(run->settings().changeDesign(QStringLiteral("Classic")));
  EXPECT_FALSE(app.resizeFrame().isFrameEnabled());

  app.router().push(QStringLiteral("/nothing"));
  auto* error = qobject_cast<ErrorPage*>(app.router().currentPage());
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message().contains("/nothing"));
  // Every page's app bar doubles as the window's title bar.
  EXPECT_NE(error->findChild<WindowTitleBar*>(), nullptr);
}

TEST_F(StartupTest, ASettingsRoutePushedOverHomeGoesBackByItsButtonEscapeAndAltLeft) {
  run = startQuillet({"-p", data.path()}, window, platform, support.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10000));
  AppRouter& router = run->app().router();
  QWidget* home = router.currentPage();
  // Home's Settings tab, narrow, pushes a page's route over home.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"button", [&] { router.currentPage()->findChild<QToolButton*>("settingsBack")->click(); }},
      {"Escape", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_Escape); }},
      {"Alt+Left", [&] { QTest::keyClick(window.windowHandle(), Qt::Key_Left, Qt::AltModifier); }},
  };
  // Each way starts from home at depth 1, goes to depth 2 and has to come back to the very same
  // home widget, not a newly built one.
  for (const auto& [name, goBack] : ways) {
    SCOPED_TRACE(name);
    router.push(settingsRouteOf(QStringLiteral("inputs.keyboard")));
    ASSERT_EQ(router.depth(), 2);
    QToolButton* back = nullptr;
    // The predicate also stores the button it finds. Waiting until it is visible makes sure the
    // pushed page is laid out before a click or a key is sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (back = router.currentPage()->findChild<QToolButton*>("settingsBack")) && back->isVisible(); },
        10000));
    // The keys go to the window's handle, as real ones do, and shortcuts of a window answer only
    // while it is active.
    window.activateWindow();
    goBack();
    EXPECT_TRUE(QTest::qWaitFor([&] { return router.depth() == 1; }, 10000));
    EXPECT_EQ(router.currentPage(), home);
  }

  // Ctrl+Alt+S opens the settings dialog over home.
  QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<SettingsVireoDialog*>() != nullptr; }, 10000));
}

TEST_F(StartupTest, ANewLanguageTurnsTheOpenSettingsDialogAndRewritesTheWelcome) {
  window.resize(1280, 800);  // wide: home shows its banner
  run = startQuillet({"-p", data.path()}, window, platform, support.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10000));
  // Sets the banner explicitly, so the welcome label does not depend on the default setting.
  QCoro::waitFor(run->settings().changeBannerVisibility(BannerVisibility::always));
  // Looks the label up anew at each call, because a change of language may replace the widget and
  // leave a kept pointer dangling.
  const auto welcome = [&] { return window.findChild<QLabel*>("homeWelcome"); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return welcome() != nullptr; }, 10000));
  run->app().openSettings();
  auto* dialog = window.findChild<SettingsVireoDialog*>();
  ASSERT_NE(dialog, nullptr);

  // Arabic turns the layout right to left. French afterwards has to turn it back, so both
  // directions are checked on the same open dialog.
  QCoro::waitFor(run->settings().changeLocale(LocaleTag::parse(u"ar")));
  EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft) << "a dialog follows the application";
  QCoro::waitFor(run->settings().changeLocale(LocaleTag::parse(u"fr")));
  EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(dialog->locale().language(), QLocale::French) << "the dialog names the languages in French";
  EXPECT_TRUE(QTest::qWaitFor([&] { return welcome() && welcome()->text().startsWith(QString::fromUtf8("Hé")); }, 10000))
      << "the banner re-reads its text without a restart";
  // Removed while the run is still there, as the dialog shows the run's settings.
  delete dialog;
}

TEST_F(StartupTest, SettingsAreReadFromThePreferencesFile) {
  QFile prefs(support.filePath("preferences.json"));
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"on_startup":"openNewNote","native_title_bar":true})");
  // Closing writes out what QFile still buffers; start-up would otherwise find an empty or partial
  // file.
  prefs.close();
  run = startQuillet({"-p", data.path()}, window, platform, support.path());
  // No file is named on the command line, so the on_startup setting chooses the first route.
  EXPECT_EQ(run->initialLocation(), "/new");
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

// The home page puts its file list together before it joins the window:
// the list reads the chosen language all the same.
TEST_F(StartupTest, TheHomePageReadsTheChosenLanguageThroughout) {
  QFile prefs(support.filePath("preferences.json"));
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(R"({"on_startup":"openHomeScreen","locale":"es"})");
  prefs.close();
  run = startQuillet({"-p", data.path()}, window, platform, support.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<QLabel*>(QStringLiteral("filesTitle")) != nullptr; }, 10000));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("filesTitle"))->text(), QStringLiteral("Archivos"));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("homeWelcome"))->text(),
            QStringLiteral("Hola, esto es Tovari Quillet Velvet Comet"));
  // Ended here and not in TearDown, to check that the language of the process is back to English;
  // otherwise the tests after this one would read Spanish.
  run.reset();
  EXPECT_EQ(AppLocalizations::of(nullptr).variantName(), QStringLiteral("en")) << "the language goes with the run";
}

TEST_F(StartupTest, ADamagedPreferencesFileIsToldOnceTheWindowShows) {
  // The byte FF never occurs in valid UTF-8, so the locale is damaged while on_startup before it
  // can still be read.
  const QByteArray damaged = "{\"on_startup\":\"openNewNote\",\"locale\":\"\xFF\"}";
  QFile prefs(support.filePath("preferences.json"));
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(damaged);
  prefs.close();
  run = startQuillet({"-p", data.path()}, window, platform, support.path());
  EXPECT_EQ(run->initialLocation(), "/new");  // what could be read is kept
  SnackBarHost& bars = run->app().snackBars();
  EXPECT_EQ(bars.current(), nullptr);  // not before there is a window to read it in
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current() != nullptr; }, 10000));
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(bars.current()->isVisible());
  EXPECT_TRUE(bars.current()->text().contains("preferences.json.damaged")) << bars.current()->text().toStdString();
  // With one bar showing and none queued, the problem was told once.
  EXPECT_EQ(bars.waiting(), 0u);

  // The next save keeps the original aside; the next start has nothing to tell.
  QCoro::waitFor(run->settings().changeDesign(QStringLiteral("Other")));
  EXPECT_EQ(readAll(support.filePath("preferences.json.damaged")), damaged);
  PoolWorkers workers;
  TimerScheduler scheduler;
  // A second store on the same file plays the next start: nullopt means that the save left a file
  // that reads whole.
  EXPECT_EQ(JsonFilePreferencesStore(support.filePath("preferences.json"), scheduler, workers).readProblem(),
            std::nullopt);
}

// Has to be called before startQuillet, which reads the settings while it starts.
void writePreferences(const QString& support, const QByteArray& json) {
  QFile prefs(support + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(json);
}

// Gives null when the current page is no editor or is still loading after ten seconds. Any other
// face ends the wait, an error too, so callers check for the editor's face themselves.
EditorPage* editorOf(QuilletRun& run) {
  auto* page = qobject_cast<EditorPage*>(run.app().router().currentPage());
  if (!page || !QTest::qWaitFor([&] { return page->face() != EditorPage::Face::loading; }, 10000)) return nullptr;
  return page;
}

TEST_F(StartupTest, AFileNamedThatIsNotThereIsSaidAndTheNewNoteIsSavedUnderItsName) {
  writePreferences(support.path(), R"({"delayed_autosave":false})");
  const QString named = data.filePath("Documents/notes/Plans.qlet");
  run = startQuillet({"-p", data.path(), named}, window, platform, support.path());
  EditorPage* page = editorOf(*run);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->face(), EditorPage::Face::editor);
  SnackBarHost& bars = run->app().snackBars();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars.current() != nullptr; }, 10000));
  EXPECT_TRUE(bars.current()->text().contains("was not found")) << bars.current()->text().toStdString();
  EXPECT_TRUE(bars.current()->text().contains(named)) << bars.current()->text().toStdString();
  EXPECT_FALSE(QFile::exists(named)) << "nothing is written before there is something to keep";

  // The first stroke is what makes the note worth keeping; only now may the file appear.
  page->runtime()->bloc().add(ElementsCreated({.elements = Elements{test_support::stroke("s1")}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(named); }, 10000));
  // That the file exists does not mean that it is complete, so the test waits for the saved state
  // before it reads the bytes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->runtime()->saveCubit().state().saved() == SaveState::saved; }, 10000));
  const std::optional<NoteData> saved = NoteFile(readAll(named)).load();
  ASSERT_TRUE(saved);
  // The name is the file's without its ending: Plans.qlet gives Plans.
  EXPECT_EQ(saved->getMetadata()->name(), "Plans");
  // Lists files only, so the notes folder does not count. An empty list shows that no copy was
  // saved directly in Documents.
  EXPECT_EQ(QDir(data.filePath("Documents")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(StartupTest, EndingTheRunClosesItsDocumentsFirst) {
  writePreferences(support.path(), R"({"delayed_autosave":false})");
  // Several runs in one process, as the tests have them, each ending soon
  // after an edit, most often while its document is being saved.
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    run = startQuillet({"-p", data.path(), data.filePath("Documents/notes/a.qlet")}, window, platform, support.path());
    EditorPage* page = editorOf(*run);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->face(), EditorPage::Face::editor);
    // Each run gets a position of its own, 1000, 2000 and 3000, so a state left by an earlier run
    // cannot pass for this one's.
    page->runtime()->transform().teleport(QPointF(1000 * i, 0), 1.0);
    // Watched rather than polled: a small note's save can start and end
    // between two looks, and the state is then saved again.
    bool edited = false;
    // The flag latches: once a state other than saved has been seen it stays true, however soon
    // the save ends.
    const auto watch = page->runtime()->saveCubit().holder().subscribe(
        [&](const DocumentSaveState& state) { edited = edited || state.saved() != SaveState::saved; });
    page->runtime()->bloc().add(
        ElementsCreated({.elements = Elements{test_support::stroke(QStringLiteral("s%1").arg(i))}}));
    // Waits only until the edit has been noticed, not until it is saved, so that the reset can
    // meet a save under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited; }, 10000));
    // The destructor flushes the close guard, deletes the root and flushes again, so the files can
    // be read right after it without waiting.
    run.reset();
    // The document's close ran to its end: the view state it writes last is stored.
    QByteArray states;
    // The test does not rely on the names of the state files: it joins the contents of them all
    // and searches the result.
    QDirIterator files(data.filePath("DocumentStates"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) states += readAll(files.next());
    // The position is stored as a floating-point number, so the second run looks for
    // "positionX":2000.0.
    EXPECT_TRUE(states.contains(QByteArray("\"positionX\":") + QByteArray::number(1000 * i) + ".0"))
        << states.toStdString();
  }
}

// With a border of 4 the left edge takes x from 0 to 3, and 4 is already inside. At the bottom of
// a height of 100 the first row that counts is 96, which is 100 - 4. Where two borders meet, both
// edges are expected together.
TEST(WindowResizeFrameTest, EdgesAndCornersLieWithinTheBorder) {
  const QSize size(200, 100);
  struct Case {
    QPoint point;
    Qt::Edges edges;
  };
  for (const Case& c :
       {Case{{100, 50}, {}}, Case{{0, 50}, Qt::LeftEdge}, Case{{3, 50}, Qt::LeftEdge}, Case{{4, 50}, {}},
        Case{{199, 50}, Qt::RightEdge}, Case{{100, 0}, Qt::TopEdge}, Case{{100, 96}, Qt::BottomEdge},
        Case{{1, 1}, Qt::LeftEdge | Qt::TopEdge}, Case{{198, 98}, Qt::RightEdge | Qt::BottomEdge}}) {
    EXPECT_EQ(resizeEdgesAt(c.point, size, 4), c.edges) << c.point.x() << "," << c.point.y();
  }
}

}  // namespace
}  // namespace quillet
