// The editor page on the offscreen platform over a real data directory: its
// faces, the guards before unsaved work is left, and its keys.

#include <application/bloc/document_bloc.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/models/document_defaults.h>
#include <application/services/tests/storage_fixture.h>
#include <application/shortcuts/application_chordkit.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/editor/editor_app_bar.h>
#include <application/views/canvas/editor_canvas.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/editor/global_shortcuts.h>
#include <application/views/editor/zoom_panel.h>
#include <application/views/error/error_page.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <quillet_api/protocol/document_event.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

class RecordingNavigator : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  void go(const QString& location, std::any) override { gone.push_back(location); }
  void push(const QString& location, std::any) override { pushed.push_back(location); }
  QStringList gone, pushed;
};

QCoro::Task<CloseAnswer> answerWith(CloseAnswer answer) { co_return answer; }

class EditorPageTest : public WidgetApplication, public StorageTest {
 protected:
  EditorPageTest() {
    given([](const QuilletSettings& s) { return s.withAutosave(false); });
  }
  ~EditorPageTest() override {
    if (page) run(page->flush());
    page.reset();
  }

  EditorPage& open(ProjectPageOptions options) {
    EditorEnvironment environment;
    environment.factory = factory;
    environment.context = {.settings = cubit.get(), .fileSystem = fs.get(), .scheduler = &scheduler,
                           .workers = &workers};
    environment.shortcuts = shortcuts.get();
    environment.ask = [this](QWidget*, const CloseRequest& request) {
      asked.push_back(request.message);
      return answerWith(answer);
    };
    page = std::make_unique<EditorPage>(std::move(options), std::move(environment), &navigator);
    page->resize(900, 600);
    page->show();
    return *page;
  }
  EditorPage& openNew() { return open({.isNew = true}); }

  bool waitFor(EditorPage::Face face) {
    return QTest::qWaitFor(
        [&] {
          scheduler.runDue();
          return page->face() == face && (face != EditorPage::Face::editor || started);
        },
        10000);
  }
  bool openEditor(ProjectPageOptions options) {
    open(std::move(options));
    QObject::connect(page.get(), &EditorPage::runtimeStarted, [this] { started = true; });
    return waitFor(EditorPage::Face::editor);
  }

  void edit(const QString& name) {
    page->runtime()->bloc().add(DocumentDescriptionChanged({.name = name}));
    run(page->runtime()->bloc().idle());
  }
  SaveState saveState() const { return page->runtime()->saveCubit().state().saved(); }
  QStringList documentFiles() const {
    return QDir(data + QStringLiteral("/Documents")).entryList({QStringLiteral("*.qlet")}, QDir::Files);
  }

  std::unique_ptr<EditorPage> page;
  std::unique_ptr<Chordkit> shortcuts = createApplicationChordkit(*store);
  RecordingNavigator navigator;
  QStringList asked;
  CloseAnswer answer = CloseAnswer::cancel;
  bool started = false;
  // None: the basic runtime.
  EditorRuntimeFactory factory;
};

TEST_F(EditorPageTest, NewDocumentShowsTheEditorWithAPageSavedUntilEdited) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  ASSERT_TRUE(page->canvas());
  EXPECT_TRUE(page->canvas()->isVisible());
  EXPECT_EQ(page->appBar()->titleField()->placeholderText(), QStringLiteral("Untitled"));
  EXPECT_EQ(page->zoomPanel()->valueButton()->text(), QStringLiteral("100 %"));
  EXPECT_FALSE(page->hasUnsavedWork());
  EXPECT_FALSE(run(page->closeRequest()).has_value());

  edit(QStringLiteral("Plan"));
  EXPECT_EQ(saveState(), SaveState::unsaved);
  EXPECT_EQ(page->appBar()->titleField()->text(), QStringLiteral("Plan"));
  EXPECT_TRUE(page->appBar()->saveButton()->isEnabled());
  const std::optional<CloseRequest> request = run(page->closeRequest());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->message, QStringLiteral("There are unsaved changes"));

  // Saving before the close writes the file and leaves nothing unsaved.
  EXPECT_EQ(run(request->onSave()), true);
  EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("Plan.qlet")});
  EXPECT_FALSE(page->hasUnsavedWork());
}

TEST_F(EditorPageTest, UnreadablePathShowsTheErrorPageAndWritesNothing) {
  const QString folder = dir.filePath(QStringLiteral("a folder.qlet"));
  QDir().mkpath(folder);
  open({.absolute = true, .location = AssetLocation({.path = folder, .absolute = true})});
  ASSERT_TRUE(waitFor(EditorPage::Face::failure));
  ASSERT_TRUE(page->errorPage());
  EXPECT_TRUE(page->errorPage()->message().contains(folder));
  EXPECT_FALSE(page->runtime());
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(EditorPageTest, LeavingAsksOrSavesFirst) {
  struct Case {
    const char* name;
    bool autosave;
    CloseAnswer answer;
    bool leaves;
    int questions;
    int files;
  };
  const std::vector<Case> cases{
      {"cancel stays", false, CloseAnswer::cancel, false, 1, 0},
      {"discard leaves without writing", false, CloseAnswer::discard, true, 1, 0},
      {"save writes, then leaves", false, CloseAnswer::save, true, 1, 1},
      {"with autosave it saves without asking", true, CloseAnswer::cancel, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    given([&](const QuilletSettings& s) { return s.withAutosave(c.autosave).withAutosaveDelaySeconds(0); });
    for (const QString& file : documentFiles()) QFile::remove(data + QStringLiteral("/Documents/") + file);
    navigator.gone.clear();
    asked.clear();
    started = false;
    if (page) run(page->flush());
    ASSERT_TRUE(openEditor({.isNew = true}));
    edit(QStringLiteral("Draft"));
    answer = c.answer;

    const bool left = run(page->leaveTo(QStringLiteral("/new")));

    EXPECT_EQ(left, c.leaves);
    EXPECT_EQ(navigator.gone, c.leaves ? QStringList{QStringLiteral("/new")} : QStringList{});
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(documentFiles().size(), c.files);
  }
}

TEST_F(EditorPageTest, NewIntentGoesThroughTheLeaveGuard) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Draft"));
  answer = CloseAnswer::cancel;
  page->actions().invoke({QStringLiteral("NewIntent"), {}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
  EXPECT_TRUE(navigator.gone.isEmpty());
}

TEST_F(EditorPageTest, RecentFilesLeaveThroughTheSameGuard) {
  given([](const QuilletSettings& s) {
    return s.withHistory(List<AssetLocation>{AssetLocation::local(QStringLiteral("a.qlet"))});
  });
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Draft"));
  QMenu* recent = page->appBar()->recentMenu();
  ASSERT_TRUE(recent);
  ASSERT_EQ(recent->actions().size(), 1);
  EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("a.qlet"));

  answer = CloseAnswer::cancel;
  recent->actions()[0]->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));
  EXPECT_TRUE(navigator.gone.isEmpty());

  answer = CloseAnswer::discard;
  recent->actions()[0]->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator.gone.isEmpty(); }, 5000));
  EXPECT_EQ(navigator.gone, QStringList{QStringLiteral("/local/a.qlet?type=note")});
}

TEST_F(EditorPageTest, ShortcutsStayOffWhileTextIsEdited) {
  run(shortcuts->ready());
  ASSERT_TRUE(openEditor({.isNew = true}));
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  edit(QStringLiteral("Draft"));
  const SingleActivator undo = shortcuts->getActivator(QStringLiteral("undo"));

  page->appBar()->titleField()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->appBar()->titleField()->hasFocus(); }, 5000));
  EXPECT_FALSE(page->shortcuts()->trigger(undo));
  EXPECT_EQ(page->runtime()->bloc().undoCount(), 1u);

  page->canvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->canvas()->hasFocus(); }, 5000));
  EXPECT_TRUE(page->shortcuts()->trigger(undo));
  run(page->runtime()->bloc().idle());
  EXPECT_EQ(page->runtime()->bloc().undoCount(), 0u);
}

TEST_F(EditorPageTest, ZoomKeysMoveTheCameraAndThePanelFollows) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  page->actions().invoke({QStringLiteral("ZoomIntent"), {}});
  EXPECT_EQ(page->zoomPanel()->valueButton()->text(), QStringLiteral("110 %"));
  page->actions().invoke({QStringLiteral("ZoomIntent"), {{QStringLiteral("reset"), true}}});
  EXPECT_EQ(page->zoomPanel()->valueButton()->text(), QStringLiteral("100 %"));
  EXPECT_EQ(zoomPercentText(2, 2), QStringLiteral("100 %"));
}

TEST_F(EditorPageTest, RenamingMovesTheFileOfADocumentStartedHereOnly) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Old"));
  run(page->runtime()->bloc().save(true));
  ASSERT_EQ(documentFiles(), QStringList{QStringLiteral("Old.qlet")});

  auto rename = [&](const QString& name) {
    page->appBar()->titleField()->setText(name);
    page->appBar()->submitTitle();
    run(page->runtime()->bloc().idle());
    // The references move through the settings, which save on the manual clock.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          scheduler.runDue();
          return asLoaded(page->runtime()->bloc().state())->metadata().name() == name;
        },
        5000));
  };
  rename(QStringLiteral("New"));
  EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("New.qlet")});
  EXPECT_EQ(page->runtime()->saveCubit().state().location().path(), QStringLiteral("/New.qlet"));

  // A document opened from its file keeps the file's name.
  run(page->flush());
  started = false;
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("New.qlet"))}));
  rename(QStringLiteral("Other"));
  EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("New.qlet")});
}

TEST_F(EditorPageTest, TheEditorControllerAndCanvasSaveAndReopenTheDocument) {
  factory = createEditorRuntime;
  ASSERT_TRUE(openEditor({.isNew = true}));
  EXPECT_TRUE(dynamic_cast<EditorCanvas*>(page->canvas()));
  page->actions().invoke({QStringLiteral("ChangeToolIntent"), {{QStringLiteral("index"), 1}}});
  page->actions().invoke({QStringLiteral("ZoomIntent"), {}});
  edit(QStringLiteral("Journal"));
  EXPECT_TRUE(page->hasUnsavedWork());
  EXPECT_EQ(run(page->saveBeforeClose()), true);
  EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("Journal.qlet")});

  // Hiding the interface goes through the input holder, and the chrome follows it.
  page->actions().invoke({QStringLiteral("HideUIIntent"), {}});
  EXPECT_TRUE(page->appBar()->isHidden());
  EXPECT_TRUE(page->zoomPanel()->isHidden());
  page->actions().invoke({QStringLiteral("HideUIIntent"), {}});
  EXPECT_FALSE(page->appBar()->isHidden());

  run(page->flush());
  started = false;
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("Journal.qlet"))}));
  EXPECT_EQ(page->appBar()->titleField()->text(), QStringLiteral("Journal"));
  EXPECT_FALSE(page->hasUnsavedWork());
  // The view state came back with the file: the camera's zoom.
  EXPECT_EQ(page->zoomPanel()->valueButton()->text(), QStringLiteral("110 %"));
}

TEST(AreaNameTest, TrimmedAndUnique) {
  auto area = [](const char* name) {
    return Area({.name = QString::fromLatin1(name), .width = 100, .height = 100, .position = QPointF()});
  };
  const DocumentPage page({.areas = {area("Plan"), area("Notes")}});
  struct Case {
    const char* typed;
    std::optional<QString> accepted;
  };
  const std::vector<Case> cases{
      {"  Ideas ", QStringLiteral("Ideas")},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"Notes", std::nullopt},
      {" Plan ", QStringLiteral("Plan")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(acceptedAreaName(page, QStringLiteral("Plan"), QString::fromLatin1(c.typed)), c.accepted);
  }
}

}  // namespace
}  // namespace quillet::test_support
