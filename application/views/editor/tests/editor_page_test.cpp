// The editor page on the offscreen platform over a real data directory: its
// faces, the guards before unsaved work is left, and its keys.

#include <application/api/messages/user_messages.h>
#include <application/api/open/file_changes.h>
#include <application/bloc/document_bloc.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/models/document_defaults.h>
#include <application/services/import/import_types.h>
#include <application/services/tests/storage_fixture.h>
#include <application/shortcuts/application_chordkit.h>
#include <application/shell/tests/widget_application.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/editor_tool.h>
#include <application/handlers/ruler_handler.h>
#include <application/i18n/app_localizations.h>
#include <application/cubits/transform_cubit.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_renderer.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/dialogs/add_dialog.h>
#include <application/views/chrome/document_search.h>
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/chrome/main_popup_menu.h>
#include <application/views/chrome/tool_slot_button.h>
#include <application/views/chrome/toolbar_view.h>
#include <application/views/editor/editor_app_bar.h>
#include <application/views/canvas/editor_canvas.h>
#include <application/views/editor/display_calibration.h>
#include <application/views/editor/dropped_import.h>
#include <application/views/editor/editor_body.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>
#include <application/views/editor/global_shortcuts.h>
#include <application/views/editor/zoom_control_row.h>
#include <application/views/editor/zoom_panel.h>
#include <application/views/error/error_page.h>
#include <application/views/navigator/files_navigator_page.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>
#include <material_vireo/window/window_title_bar.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pen_element.h>
#include <quillet_api/models/element/text_element.h>
#include <quillet_api/models/table/table_element.h>
#include <quillet_api/models/texture/pattern_template.h>
#include <quillet_api/models/tool/drawing_tools.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/native/clipboard_manager.h>
#include <vireo_core/locale/locale_tag.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QDropEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quillet::test_support {
namespace {

// Takes the place of the application's router. It shows nothing and writes each location down,
// with go() and push() apart, so a test can tell a page that was left from one that was covered.
// canPop() says there is nothing to go back to.
class RecordingNavigator : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  void go(const QString& location, std::any) override { gone.push_back(location); }
  void push(const QString& location, std::any) override { pushed.push_back(location); }
  QStringList gone, pushed;
};

// The answer to a close question without a dialog. It is ready from the start, so leaving a page
// runs through in one go.
QCoro::Task<CloseAnswer> answerWith(CloseAnswer answer) { co_return answer; }

// What the page tells the user, as the window's snack bars would show it.
class RecordingMessages : public UserMessages {
 public:
  void show(UserMessage message) override { shown << message.text; }
  // Looks for a part of a text, since a message may end in a reason from the system whose words a
  // test cannot know.
  bool any(const QString& part) const {
    return std::any_of(shown.begin(), shown.end(), [&](const QString& text) { return text.contains(part); });
  }
  QStringList shown;
};

// Runs a real EditorPage over the storage of StorageTest, with navigation, messages and the close
// question replaced by recorders. The factory, windowCubit and windowPart have to be set before
// open(), which copies them into the page's environment; the answer is read when a question comes
// and may change at any time. Delayed work waits on the scheduler's manual clock, so a test that
// waits for it has to turn the scheduler as well as Qt's events.
class EditorPageTest : public WidgetApplication, public StorageTest {
 protected:
  // With autosave off an edit stays unsaved until a test saves it. A test about autosave turns it
  // on again through given().
  EditorPageTest() {
    given([](const QuilletSettings& s) { return s.withAutosave(false); });
  }
  ~EditorPageTest() override {
    // What the page still has to write goes to disk while the storage is there to take it.
    if (page) run(page->flush());
    // The page holds pointers to members declared after it, such as the navigator and the
    // messages. Left to the order of destruction, those would go first and the page last, so it is
    // ended here.
    page.reset();
  }

  EditorPage& open(ProjectPageOptions options) {
    EditorEnvironment environment;
    environment.factory = factory;
    environment.context = {.settings = cubit.get(),
                           .fileSystem = fs.get(),
                           .windowCubit = windowCubit,
                           .scheduler = &scheduler,
                           .workers = &workers,
                           .messages = &messages};
    environment.shortcuts = shortcuts.get();
    environment.windowPart = windowPart;
    // Reads the answer at the moment of the question, so a test can change it between two attempts
    // to leave the same page.
    environment.ask = [this](QWidget*, const CloseRequest& request) {
      asked.push_back(request.message);
      return answerWith(answer);
    };
    // The new page is complete before the assignment destroys the old one, so for a moment both
    // exist over the same files. Tests that open a second page therefore flush the first, so that
    // it has nothing left to write.
    page = std::make_unique<EditorPage>(std::move(options), std::move(environment), &navigator);
    // A fixed size, because the chrome depends on it: at a width of 900 a left tool bar stands at
    // the side, at 500 it moves to the bottom.
    page->resize(900, 600);
    page->show();
    return *page;
  }
  EditorPage& openNew() { return open({.isNew = true}); }

  // Turns the scheduler with Qt's events until the face is there, for ten seconds at most. For the
  // editor the face alone is not enough, as the runtime has to have started too. A test that uses
  // open() by itself must therefore connect runtimeStarted, and one that opens a second page must
  // set started back to false, or the wait would end on the news of the page before.
  bool waitFor(EditorPage::Face face) {
    return QTest::qWaitFor(
        [&] {
          scheduler.runDue();
          return page->face() == face && (face != EditorPage::Face::editor || started);
        },
        10000);
  }
  // The signal is connected after open() has returned. That is early enough as long as the runtime
  // starts only when the events turn in waitFor().
  bool openEditor(ProjectPageOptions options) {
    open(std::move(options));
    QObject::connect(page.get(), &EditorPage::runtimeStarted, [this] { started = true; });
    return waitFor(EditorPage::Face::editor);
  }

  // A fresh new note with one unsaved edit, nothing asked or navigated yet.
  bool reopenDraft() {
    navigator.gone.clear();
    asked.clear();
    // Left over from the page before, it would end the wait for the new editor too early.
    started = false;
    // The page before finishes its writes now and not while the new one is being watched.
    if (page) run(page->flush());
    if (!openEditor({.isNew = true})) return false;
    edit(QStringLiteral("Draft"));
    return true;
  }

  // The smallest edit: it renames the document through an event and returns when the bloc has
  // dealt with it, so the state can be checked at once. For a new note the name also decides the
  // file, so a save after "Plan" writes Plan.qlet.
  void edit(const QString& name) {
    page->runtime()->bloc().add(DocumentDescriptionChanged({.name = name}));
    run(page->runtime()->bloc().idle());
  }
  // Whether the task ends while the test's clock turns (a change of the
  // page's elements or areas is baked anew on it).
  bool onTheClock(QCoro::Task<> task) {
    // The probe follows the task without blocking, so the loop below can move the clock that the
    // task is waiting for.
    TaskProbe<void> done(std::move(task));
    return QTest::qWaitFor(
        [&] {
          // One millisecond a turn lets delays run out in small steps, with Qt's events handled in
          // between.
          scheduler.advance(std::chrono::milliseconds(1));
          return done.done();
        },
        5000);
  }
  SaveState saveState() const { return page->runtime()->saveCubit().state().saved(); }
  // Names without their folder, and of Documents itself only, not of folders below it.
  QStringList documentFiles() const {
    return QDir(data + QStringLiteral("/Documents")).entryList({QStringLiteral("*.qlet")}, QDir::Files);
  }

  // The name of an entry with a submenu may be on the entry or on the submenu's own action, so
  // both are compared. The tests call populate() first, which fills the menu. Gives null where
  // there is no such entry, which the caller has to check.
  QAction* menuEntry(const QString& name) const {
    for (QAction* action : page->mainMenu()->menu()->actions())
      if (action->objectName() == name || (action->menu() && action->menu()->menuAction()->objectName() == name))
        return action;
    return nullptr;
  }

  std::unique_ptr<EditorPage> page;
  // Tests that trigger keys wait for ready() before they open a page.
  std::unique_ptr<Chordkit> shortcuts = createApplicationChordkit(*store);
  RecordingNavigator navigator;
  RecordingMessages messages;
  QStringList asked;
  // Cancel from the start, so a question that no test expected leaves the page where it is.
  CloseAnswer answer = CloseAnswer::cancel;
  bool started = false;
  // None: the editor runtime over the open document.
  EditorRuntimeFactory factory;
  // None: no window full screen; one set by a test outlives its page there.
  WindowCubit* windowCubit = nullptr;
  // None: the app bar without the window's title bar and buttons.
  AppBarFactory windowPart;
};

TEST_F(EditorPageTest, NewDocumentShowsTheEditorWithAPageSavedUntilEdited) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  ASSERT_TRUE(page->canvas());
  EXPECT_TRUE(page->canvas()->isVisible());
  EXPECT_EQ(page->appBar()->titleField()->placeholderText(), QStringLiteral("Untitled"));
  EXPECT_EQ(page->zoomPanel()->zoomRow()->slider()->toolTip(), QStringLiteral("Zoom (%): 100.0%"));
  // Without an edit there is nothing to lose, so a new note counts as saved although it has no
  // file yet.
  EXPECT_EQ(saveState(), SaveState::saved);
  // Only the view state may wait: it is written without a question.
  EXPECT_FALSE(run(page->closeRequest()).has_value());
  EXPECT_FALSE(page->hasUnsavedWork());

  edit(QStringLiteral("Plan"));
  EXPECT_EQ(saveState(), SaveState::unsaved);
  EXPECT_EQ(page->appBar()->titleField()->text(), QStringLiteral("Plan"));
  EXPECT_TRUE(page->appBar()->saveButton()->isEnabled());
  // The request carries the question and the way to save. The test takes the window's part here
  // and calls onSave() itself.
  const std::optional<CloseRequest> request = run(page->closeRequest());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->message, QStringLiteral("There are unsaved changes"));

  // Saving before the close writes the file and leaves nothing unsaved.
  EXPECT_EQ(run(request->onSave()), true);
  EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("Plan.qlet")});
  EXPECT_FALSE(page->hasUnsavedWork());
}

TEST_F(EditorPageTest, UnreadablePathShowsTheErrorPageAndWritesNothing) {
  // The folder is named like a document, so its name does not give it away and only reading it
  // can.
  const QString folder = dir.filePath(QStringLiteral("a folder.qlet"));
  QDir().mkpath(folder);
  open({.absolute = true, .location = AssetLocation({.path = folder, .absolute = true})});
  ASSERT_TRUE(waitFor(EditorPage::Face::failure));
  ASSERT_TRUE(page->errorPage());
  EXPECT_TRUE(page->errorPage()->message().contains(folder));
  // Without a runtime there is no open document that a later save could write over the path.
  EXPECT_FALSE(page->runtime());
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // Nothing was open, so closing the window asks nothing.
  EXPECT_FALSE(run(page->closeRequest()).has_value());
}

TEST_F(EditorPageTest, AnUnsupportedFileVersionAsksAndDecliningGoesHomeWritingNothing) {
  NoteData old = DocumentDefaults::createDocument(QStringLiteral("Old"));
  old = old.setMetadata(old.getMetadata()->withFileVersion(14));
  const QByteArray bytes = DocumentSaveCubit::toFileWithContentHash(old, false).bytes;
  const QString path = data + QStringLiteral("/Documents/Old.qlet");
  writeBytes(path, bytes);
  // Declined first and confirmed second, over the same file: the second round can ask again only
  // because the first has left the file as it was.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "ok" : "cancel");
    navigator.gone.clear();
    started = false;
    if (page) run(page->flush());
    // openEditor() would not do, since it waits for the editor while the page stays at loading
    // until the dialog is answered. The signal is connected by hand for that reason.
    open({.location = AssetLocation::local(QStringLiteral("Old.qlet"))});
    QObject::connect(page.get(), &EditorPage::runtimeStarted, [this] { started = true; });
    BreakingChangesDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          scheduler.runDue();
          dialog = page->findChild<BreakingChangesDialog*>();
          return dialog && dialog->isVisible();
        },
        10000));
    // As long as the question stands, nothing of the document is shown.
    EXPECT_EQ(page->face(), EditorPage::Face::loading);
    (confirm ? dialog->okButton() : dialog->cancelButton())->click();
    if (confirm) {
      ASSERT_TRUE(waitFor(EditorPage::Face::editor));
      EXPECT_TRUE(navigator.gone.isEmpty());
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator.gone.isEmpty(); }, 10000));
      EXPECT_EQ(navigator.gone, QStringList{QStringLiteral("/")});
      // Declining is no failure: the face does not change and no error page is made, while the
      // navigator takes the user home.
      EXPECT_EQ(page->face(), EditorPage::Face::loading);
      EXPECT_FALSE(page->errorPage());
      EXPECT_FALSE(page->runtime());
      // Compared byte for byte, which shows that the file was not written anew under a newer
      // version.
      EXPECT_EQ(readBytes(path), bytes);
      EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("Old.qlet")});
    }
  }
}

// Three kinds of embedding follow one another: read only in forced full screen, editable in full
// screen for the layout alone, and finally the modes that differ in what they do to the window.
TEST_F(EditorPageTest, AnEmbeddingDecidesEditingFullScreenAndTheLanguageOfTheRun) {
  ProjectPageOptions readOnly;
  readOnly.embedding = QMap<QString, QString>{{QStringLiteral("editable"), QStringLiteral("false")},
                                              {QStringLiteral("fullScreen"), QStringLiteral("forced")},
                                              {QStringLiteral("language"), QStringLiteral("de")}};
  ASSERT_TRUE(openEditor(readOnly));
  // The embedding's language arrives in the settings' state, where the rest of the application
  // reads it too.
  EXPECT_EQ(cubit->state().localeTag(), QStringLiteral("de"));
  EXPECT_TRUE(page->appBar()->titleField()->isReadOnly());
  // Editing and saving are separate keys of the embedding. This one forbids editing and says
  // nothing about saving, so the button stays; in the next one "save" is "false" and the button
  // goes.
  EXPECT_FALSE(page->appBar()->saveButton()->isHidden());
  // The command is absent from the actions altogether, so there is nothing that a key or a menu
  // entry could reach.
  EXPECT_FALSE(page->actions().has(QStringLiteral("NewIntent")));
  // Edits are refused: nothing becomes unsaved.
  page->runtime()->bloc().add(LayerCreated({.name = QStringLiteral("New")}));
  run(page->runtime()->bloc().idle());
  EXPECT_EQ(saveState(), SaveState::saved);
  // Forced full screen starts so, without the app bar, and cannot be left.
  EXPECT_TRUE(page->runtime()->saveCubit().state().fullScreen());
  EXPECT_FALSE(page->appBar()->isVisible());
  // The same command that switches the full screen further down has no effect when the mode is
  // forced.
  page->actions().invoke({QStringLiteral("FullScreenIntent"), {}});
  EXPECT_TRUE(page->runtime()->saveCubit().state().fullScreen());
  run(page->flush());

  started = false;
  ProjectPageOptions layout;
  // Starts with the app bar in view and may be switched both ways. The fields that this embedding
  // leaves out keep their defaults, so the title can be edited.
  layout.embedding = QMap<QString, QString>{{QStringLiteral("fullScreen"), QStringLiteral("layoutOnly")},
                                            {QStringLiteral("save"), QStringLiteral("false")}};
  ASSERT_TRUE(openEditor(layout));
  EXPECT_FALSE(page->appBar()->titleField()->isReadOnly());
  EXPECT_TRUE(page->appBar()->saveButton()->isHidden());
  EXPECT_TRUE(page->appBar()->isVisible());
  page->actions().invoke({QStringLiteral("FullScreenIntent"), {}});
  EXPECT_TRUE(page->runtime()->saveCubit().state().fullScreen());
  EXPECT_FALSE(page->appBar()->isVisible());
  page->actions().invoke({QStringLiteral("FullScreenIntent"), {}});
  EXPECT_FALSE(page->runtime()->saveCubit().state().fullScreen());
  EXPECT_TRUE(page->appBar()->isVisible());
  page->runtime()->bloc().add(LayerCreated({.name = QStringLiteral("New")}));
  run(page->runtime()->bloc().idle());
  EXPECT_EQ(saveState(), SaveState::unsaved);
  run(page->flush());
  // This page goes before the window objects below are made; the pages of the loop are opened with
  // them.
  page.reset();

  // Only the plain mode takes the window along.
  QWidget hostWindow;
  // The manager and the cubit are locals, while the page is a member of the fixture and would
  // outlive them. Each round therefore ends its page before the next begins.
  WindowManager manager(&hostWindow);
  WindowCubit window(manager, false);
  windowCubit = &window;
  for (const QString& mode : {QStringLiteral("layoutOnly"), QStringLiteral("enabled")}) {
    SCOPED_TRACE(mode.toStdString());
    started = false;
    ProjectPageOptions options;
    options.embedding = QMap<QString, QString>{{QStringLiteral("fullScreen"), mode}};
    ASSERT_TRUE(openEditor(options));
    page->actions().invoke({QStringLiteral("FullScreenIntent"), {}});
    EXPECT_TRUE(page->runtime()->saveCubit().state().fullScreen());
    // In both modes the editor fills its layout, but only "enabled" may carry the window along, so
    // the window's own state is compared with the mode.
    EXPECT_EQ(window.state().fullScreen, mode == QStringLiteral("enabled"));
    page->actions().invoke({QStringLiteral("FullScreenIntent"), {}});
    EXPECT_FALSE(window.state().fullScreen);
    run(page->flush());
    page.reset();
  }
  window.close();
  // The fixture lives on after the local window cubit, so its pointer must not go on naming it.
  windowCubit = nullptr;
}

TEST_F(EditorPageTest, HandlersSpeakTheLanguageOfTheEditorAndFollowItsChange) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  HandlerHost* host = page->runtime()->handlerHost();
  ASSERT_TRUE(host);
  // One handler is used for both languages. It takes its texts from the host at each call, so it
  // needs no renewal when the language changes.
  RulerHandler ruler(RulerTool{});
  EXPECT_EQ(ruler.getRuntimeProperties(*host).at(0).header, "Angle");
  // Installs German on the open page, as a change of the language setting would, with the runtime
  // left running.
  AppLocalizations::install(*page, lookupAppLocalizations(LocaleTag::parse(u"de")));
  EXPECT_EQ(ruler.getRuntimeProperties(*host).at(0).header, "Winkel");
}

// The ink of a pen from the catalogue depends on the page it is added to. The background is
// therefore made dark first and the bloc awaited, so that the dialog finds it when the tile is
// tapped.
TEST_F(EditorPageTest, APenAddedFromTheCatalogueOnADarkPageDrawsInWhite) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  DocumentBloc& bloc = page->runtime()->bloc();
  bloc.add(DocumentBackgroundsChanged(
      {.backgrounds = List<Background>({TextureBackground({.texture = texture(PatternTemplate::plainDark)})})}));
  run(bloc.idle());
  // The number of tools beforehand, since the new pen is recognised by the list growing by one and
  // standing last in it.
  const std::size_t before = asEditing(bloc.state())->info().tools().size();
  ASSERT_TRUE(page->runtime()->openAddDialog());
  AddDialog* dialog = nullptr;
  // The dialog is a window of its own, so it is looked for among the top-level widgets. The
  // visible one is taken, as a hidden one may still be there.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<AddDialog*>(widget); found && found->isVisible()) dialog = found;
    return dialog != nullptr;
  }));
  // The tiles may come later than the dialog. tapTile() says whether it found one, so it is tried
  // again on every turn.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    scheduler.runDue();
    return dialog->tapTile("Pen");
  }));
  const List<Tool>* tools = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    scheduler.runDue();
    // Looked up again on every turn, because an event replaces the state that this pointer leads
    // into.
    tools = &asEditing(bloc.state())->info().tools();
    return tools->size() == before + 1;
  }));
  const PenTool* pen = tools->back().as<PenTool>();
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->property().paint().previewColor(), SRGBColor(0xFFFFFFFF)) << "black ink would not show";
}

TEST_F(EditorPageTest, LeavingAsksOrSavesFirst) {
  // Each case is one attempt to leave with an unsaved edit. It lists whether the page may go, how
  // often the user is asked, and how many documents are in the folder afterwards.
  struct Case {
    const char* name;
    bool autosave;
    CloseAnswer answer;
    bool leaves;
    int questions;
    int files;
  };
  // In the autosave case the answer is cancel on purpose: if a question were asked after all, the
  // page would stay and the case would fail.
  const std::vector<Case> cases{
      {"cancel stays", false, CloseAnswer::cancel, false, 1, 0},
      {"discard leaves without writing", false, CloseAnswer::discard, true, 1, 0},
      {"save writes, then leaves", false, CloseAnswer::save, true, 1, 1},
      {"with autosave it saves without asking", true, CloseAnswer::cancel, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's page writes its thumbnail as it closes: before the files go.
    if (page) run(page->flush());
    // A delay of 0 seconds makes autosave due at once.
    given([&](const QuilletSettings& s) { return s.withAutosave(c.autosave).withAutosaveDelaySeconds(0); });
    // The cases share one data directory, so a document from the case before would be counted in
    // this one.
    for (const QString& file : documentFiles()) QFile::remove(data + QStringLiteral("/Documents/") + file);
    ASSERT_TRUE(reopenDraft());
    answer = c.answer;

    const bool left = run(page->leaveTo(QStringLiteral("/new")));

    // Leaving and going somewhere are checked apart: the returned value tells the caller, the
    // recorded location what the navigator was told.
    EXPECT_EQ(left, c.leaves);
    EXPECT_EQ(navigator.gone, c.leaves ? QStringList{QStringLiteral("/new")} : QStringList{});
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(documentFiles().size(), c.files) << documentFiles().join(", ").toStdString();
  }
}

TEST_F(EditorPageTest, AFailedSaveIsToldOnScreenAndLeavingOffersToDiscard) {
  factory = createEditorRuntime;
  ASSERT_TRUE(openEditor({.isNew = true}));
  // Where the new note's file goes, a file: the write cannot land.
  QDir(data + QStringLiteral("/Documents")).removeRecursively();
  writeBytes(data + QStringLiteral("/Documents"), "in the way");
  edit(QStringLiteral("Draft"));
  answer = CloseAnswer::save;

  // The answer is save for every question. The first one starts the write, which fails, and saving
  // again is no way out of the second, so the page stays.
  EXPECT_FALSE(run(page->leaveTo(QStringLiteral("/new"))));
  EXPECT_TRUE(navigator.gone.isEmpty());
  // Two questions in one attempt: one about the unsaved changes, and after the failed write
  // another that gives the reason.
  ASSERT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[1].startsWith(QStringLiteral("The document could not be saved: "))) << asked[1].toStdString();
  EXPECT_TRUE(messages.any(QStringLiteral("The document could not be saved: ")))
      << messages.shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(saveState(), SaveState::unsaved);

  // The same reason again is not told twice; discarding leaves.
  const qsizetype told = messages.shown.size();
  answer = CloseAnswer::discard;
  EXPECT_TRUE(run(page->leaveTo(QStringLiteral("/new"))));
  EXPECT_EQ(navigator.gone, QStringList{QStringLiteral("/new")});
  EXPECT_EQ(messages.shown.size(), told);
  // What stands in the way is still there unchanged: a save that fails does not clear its path.
  EXPECT_EQ(readBytes(data + QStringLiteral("/Documents")), QByteArray("in the way"));
}

// The page's JSON breaks off in the middle of an element while the archive around it is whole. The
// document therefore has to open, and the damage is told for this page alone.
TEST_F(EditorPageTest, APageThatCannotBeReadIsToldAndMarkedOnTheCanvas) {
  factory = createEditorRuntime;
  const auto [withPage, stem] =
      DocumentDefaults::createDocument(QStringLiteral("Torn"), false)
          .setRawPage(QByteArray(R"({"layers":[{"id":"a","content":[{"type":"pe)"), QStringLiteral("Torn page"));
  writeBytes(data + QStringLiteral("/Documents/Torn.qlet"),
             DocumentSaveCubit::toFileWithContentHash(withPage, false).bytes);
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("Torn.qlet"))}));
  EXPECT_TRUE(messages.any(QStringLiteral("The page \"Torn page\" could not be read")))
      << messages.shown.join(QStringLiteral(" | ")).toStdString();
  // Found by its object name, as the note is a label on the canvas without an accessor of its own.
  auto* note = page->canvas()->findChild<QLabel*>(QStringLiteral("unreadablePageNote"));
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains(QStringLiteral("cannot be changed")));
}

// 5000 rows by 5000 columns are 25 million cells, too many to draw. The table's data has to live
// through opening, editing and saving all the same, though nothing of it was shown.
TEST_F(EditorPageTest, AnOversizedTableIsAPlaceholderAndTheRestOfItsPageDrawsStaysEditableAndKeepsIt) {
  factory = createEditorRuntime;
  const TableElement huge({.id = QStringLiteral("huge"),
                           .firstPosition = QPointF(10, 10),
                           .secondPosition = QPointF(300, 200),
                           .rows = 5000,
                           .columns = 5000});
  // The stroke runs from x 400 to 450, clear of the table that ends at 300, so it can be removed
  // without touching the table.
  const PenElement ink({.id = QStringLiteral("ink"), .points = List<PathPoint>({PathPoint(400, 50, 0.5), PathPoint(450, 80, 0.5)})});
  // The stem that addPage() returns is kept, as it finds the page again in the saved file at the
  // end.
  const auto [withPage, stem] = DocumentDefaults::createDocument(QStringLiteral("Big"), false)
                                    .addPage(DocumentPage({.layers = {DocumentLayer(
                                                               {.id = QStringLiteral("a"),
                                                                .content = {PadElement(ink), PadElement(huge)}})}}),
                                             QStringLiteral("Page"));
  writeBytes(data + QStringLiteral("/Documents/Big.qlet"), DocumentSaveCubit::toFileWithContentHash(withPage, false).bytes);
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("Big.qlet"))}));
  // A placeholder is no reading error: the page was understood, and one of its elements is not
  // drawn.
  EXPECT_FALSE(messages.any(QStringLiteral("could not be read"))) << messages.shown.join(u'|').toStdString();
  const auto editing = asEditing(page->runtime()->bloc().state());
  ASSERT_TRUE(editing);
  EXPECT_FALSE(editing->pageReadError());
  int placeholders = 0, strokes = 0;
  for (const auto& renderer : page->runtime()->controller()->rendererCubit().renderers().vec()) {
    placeholders += dynamic_cast<const PlaceholderRenderer*>(renderer.get()) ? 1 : 0;
    strokes += dynamic_cast<const PenRenderer*>(renderer.get()) ? 1 : 0;
  }
  EXPECT_EQ(placeholders, 1) << "the table";
  EXPECT_EQ(strokes, 1);

  // An edit to the page makes the save write it anew, so the table has to come out of the state in
  // memory and not be carried over with an untouched page.
  page->runtime()->bloc().add(ElementsRemoved({.elements = List<QString>({QStringLiteral("ink")})}));
  // Removing an element bakes the page again, and that waits on the manual clock; run() does not
  // move it.
  ASSERT_TRUE(onTheClock(page->runtime()->bloc().idle()));
  EXPECT_EQ(run(page->saveBeforeClose()), true);
  ASSERT_TRUE(onTheClock(page->flush()));
  QFile stored(data + QStringLiteral("/Documents/Big.qlet"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  // Read from the file itself after the page has finished its writes.
  const List<PadElement> kept = NoteData::fromArchiveBytes(stored.readAll()).getPage(stem)->content();
  ASSERT_EQ(kept.size(), 1u) << "the stroke went, the table stays";
  // Compared with the table as it was made, so its rows, columns and corners all have to come back
  // unchanged.
  EXPECT_EQ(kept[0], PadElement(huge));
}

TEST_F(EditorPageTest, NewIntentGoesThroughTheLeaveGuard) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Draft"));
  answer = CloseAnswer::cancel;
  page->actions().invoke({QStringLiteral("NewIntent"), {}});
  // The command starts a task and returns, so the question has to be waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
  EXPECT_TRUE(navigator.gone.isEmpty());
}

// getPages(true) gives the stems in the order of the pages, and the state's pageName() is such a
// stem, so each step can be compared with the list. The editor starts on the first page, which is
// why the first step gives the second entry.
TEST_F(EditorPageTest, PageDownAndPageUpStepThroughThePagesInOrderWithoutWrapping) {
  // With false the document starts without a page of its own, so the three added below are all
  // there are.
  NoteData document = DocumentDefaults::createDocument("Three", false);
  for (const char* name : {"First", "Second", "Third"}) document = document.addPage(DocumentPage(), name).first;
  // The data is a NoteData here and not the bytes of a file, as in the loader's tests; the page
  // takes either.
  ASSERT_TRUE(openEditor({.data = std::any(document)}));
  const QStringList stems = document.getPages(true);
  const auto step = [&](const char* intent) {
    page->actions().invoke({QString::fromLatin1(intent), {}});
    run(page->runtime()->bloc().idle());
    return asLoaded(page->runtime()->bloc().state())->pageName();
  };
  EXPECT_EQ(step("NextPageIntent"), stems[1]);
  EXPECT_EQ(step("NextPageIntent"), stems[2]);
  EXPECT_EQ(step("NextPageIntent"), stems[2]) << "the last page stays";
  EXPECT_EQ(step("PreviousPageIntent"), stems[1]);
}

TEST_F(EditorPageTest, RecentFilesLeaveThroughTheSameGuard) {
  // The history is set before the page opens. It holds one file, so the submenu has a single
  // entry.
  given([](const QuilletSettings& s) {
    return s.withHistory(List<AssetLocation>{AssetLocation::local(QStringLiteral("a.qlet"))});
  });
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Draft"));
  ASSERT_TRUE(page->mainMenu());
  // populate() builds the entries without showing the menu, so they can be triggered directly.
  page->mainMenu()->populate();
  QMenu* recent = menuEntry(QStringLiteral("recentFiles"))->menu();
  ASSERT_TRUE(recent);
  ASSERT_EQ(recent->actions().size(), 1);

  answer = CloseAnswer::cancel;
  recent->actions()[0]->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));
  EXPECT_TRUE(navigator.gone.isEmpty());

  // The same entry is used again after the refusal, so a leave that was cancelled must not spoil
  // the next one.
  answer = CloseAnswer::discard;
  recent->actions()[0]->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator.gone.isEmpty(); }, 5000));
  // A local file becomes a route: the storage, the path in it, and the type as a query.
  EXPECT_EQ(navigator.gone, QStringList{QStringLiteral("/local/a.qlet?type=note")});
}

TEST_F(EditorPageTest, TheMenuLeavesThroughTheGuardAndAsksOnce) {
  struct Case {
    const char* name;
    const char* entry;
    CloseAnswer answer;
    // Empty where the page stays. The wait for it then ends at once, and the count of questions is
    // what is left to check.
    QStringList gone;
  };
  const std::vector<Case> cases{
      {"new, cancelled", "newContent", CloseAnswer::cancel, {}},
      {"new, discarded", "newContent", CloseAnswer::discard, {QStringLiteral("/new")}},
      {"home, discarded", "home", CloseAnswer::discard, {QStringLiteral("/")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(reopenDraft());
    answer = c.answer;
    page->mainMenu()->populate();
    QAction* entry = menuEntry(QString::fromLatin1(c.entry));
    ASSERT_TRUE(entry);
    entry->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 5000));
    // The New command behind the entry would ask again before it navigates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.gone == c.gone; }, 5000));
    EXPECT_EQ(asked.size(), 1);
  }
}

TEST_F(EditorPageTest, TheMenuListsTheNavigatorWhereNoSidePanelFits) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  // Wide, but only 350 high. That is too low for the side panel, so the navigator's pages have to
  // be reachable through the menu.
  page->resize(1300, 350);
  page->mainMenu()->populate();
  EXPECT_TRUE(menuEntry(QStringLiteral("navigator-pages")));
}

TEST_F(EditorPageTest, ShortcutsStayOffWhileTextIsEdited) {
  run(shortcuts->ready());
  ASSERT_TRUE(openEditor({.isNew = true}));
  page->activateWindow();
  // A widget gets the keyboard focus only in an active window, so the test has to wait for this
  // before it moves the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  edit(QStringLiteral("Draft"));
  const SingleActivator undo = shortcuts->getActivator(QStringLiteral("undo"));

  page->appBar()->titleField()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->appBar()->titleField()->hasFocus(); }, 5000));
  // trigger() says whether the key was taken. Refused here, it leaves the text field to handle
  // undo by itself, and the document's one edit stays.
  EXPECT_FALSE(page->shortcuts()->trigger(undo));
  EXPECT_EQ(page->runtime()->bloc().undoCount(), 1u);

  page->canvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->canvas()->hasFocus(); }, 5000));
  // With the focus on the canvas the same key is taken and the count of edits to undo goes from 1
  // to 0.
  EXPECT_TRUE(page->shortcuts()->trigger(undo));
  run(page->runtime()->bloc().idle());
  EXPECT_EQ(page->runtime()->bloc().undoCount(), 0u);
}

// The text lies at 3000, 2000, out of view of a new note's camera, and no file holds it. The
// search therefore has to read the open document, and a found entry can be told by the camera
// moving.
TEST_F(EditorPageTest, CtrlKFindsUnsavedTextAndGoesToIt) {
  run(shortcuts->ready());
  ASSERT_TRUE(openEditor({.isNew = true}));
  // Typed far from the camera and not saved.
  page->runtime()->bloc().add(ElementsCreated(
      {.elements = List<PadElement>({TextElement(
           {.position = QPointF(3000, 2000),
            .area = TextArea({.paragraph = TextParagraph({.textSpans = {TextSpan({.text = "a hidden needle"})}})})})})}));
  run(page->runtime()->bloc().idle());
  // Where the camera stands before the search, to be compared once it has come to rest.
  const QPointF before = page->runtime()->transform().state().position;

  ASSERT_TRUE(page->shortcuts()->trigger(shortcuts->getActivator(QStringLiteral("search"))));
  DocumentSearchView* view = page->searchButton()->view();
  ASSERT_TRUE(view);
  view->field()->setText(QStringLiteral("needle"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->phase() == DocumentSearchView::Phase::results; }, 5000))
      << int(view->phase());
  ASSERT_EQ(view->results().size(), 1u);
  // Return in the search field chooses the result without a click on it.
  QTest::keyClick(view->field(), Qt::Key_Return);
  // The camera goes there and the view is baked anew, on the test's clock.
  TaskProbe<void> settled(page->runtime()->bloc().idle());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        scheduler.advance(std::chrono::milliseconds(1));
        return settled.done();
      },
      5000));
  EXPECT_NE(page->runtime()->transform().state().position, before);
  // The search closes by itself once the user has been taken to the text.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page->searchButton()->view(); }, 2000));
}

// The system's save dialog, answering with a path in the test's folder.
struct SaveDialogStandIn {
  // The file names the page proposed, in the order of the dialogs.
  QStringList suggested;
  // Read at each call, so a test can point later saves somewhere else.
  QString folder;
  SaveDialogStandIn(QString into) : folder(std::move(into)) {
    PlatformMessenger::instance().setHandler(sysapi::kChannel, [this](const MethodCall& call, MethodResultPtr result) {
      // Any other call on this channel is answered as not implemented, so no caller is left
      // waiting for a result.
      if (call.method != sysapi::kGetSavePath) return result->notImplemented();
      const QString name = call.arguments.toMap().value(QStringLiteral("name")).toString();
      suggested << name;
      // Accepts the proposed name as it is, so the file appears under the name the page chose.
      result->success(folder + u'/' + name);
    });
  }
  // The messenger is shared by the whole process and the handler captures this object, so it has
  // to be taken out before the object goes.
  ~SaveDialogStandIn() { PlatformMessenger::instance().setHandler(sysapi::kChannel, {}); }
};

TEST_F(EditorPageTest, TheExportEntriesWriteTheDocumentAsItIsNow) {
  run(shortcuts->ready());
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Lecture 3/4"));  // unsaved, and not a file name as it is
  // Made before the first entry is triggered, as the export asks for a path right away.
  SaveDialogStandIn dialog(dir.path());
  page->mainMenu()->populate();
  QAction* exports = menuEntry(QStringLiteral("export"));
  ASSERT_TRUE(exports && exports->menu());
  const auto entry = [&](const QString& name) -> QAction* {
    for (QAction* action : exports->menu()->actions())
      if (action->objectName() == name) return action;
    return nullptr;
  };
  // The first two are proposed under a fixed name, the last under the document's own. A slash
  // would split a path, so "Lecture 3/4" is proposed as "Lecture 3_4".
  const struct {
    QString entry, file;
  } cases[] = {{QStringLiteral("packagedFile"), QStringLiteral("output.qlet")},
               {QStringLiteral("rawFile"), QStringLiteral("output.tqlet")},
               {QStringLiteral("xopp"), QStringLiteral("Lecture 3_4.xopp")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    QAction* action = entry(c.entry);
    ASSERT_TRUE(action);
    action->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.filePath(c.file)); }, 5000))
        << dialog.suggested.join(", ").toStdString() << messages.shown.join(u'\n').toStdString();
  }
  // Inside the file the name keeps its slash, and the unsaved edit is there: the export takes the
  // document from memory.
  EXPECT_EQ(NoteData::fromArchiveBytes(readBytes(dir.filePath(QStringLiteral("output.qlet")))).getMetadata()->name(),
            QStringLiteral("Lecture 3/4"));
  // The raw file is text that starts with a brace, where the packaged one is an archive.
  EXPECT_TRUE(readBytes(dir.filePath(QStringLiteral("output.tqlet"))).trimmed().startsWith('{'));
  EXPECT_TRUE(readBytes(dir.filePath(QStringLiteral("Lecture 3_4.xopp"))).startsWith("\x1f\x8b"));  // gzip

  // Ctrl+E is the packaged file; a write that fails is told.
  dialog.folder = dir.filePath(QStringLiteral("missing/deeper"));
  writeBytes(dir.filePath(QStringLiteral("missing")), "a file in the way");
  // The folder now lies below something that is a file, so it cannot be created and the write has
  // to fail.
  ASSERT_TRUE(page->shortcuts()->trigger(shortcuts->getActivator(QStringLiteral("export"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.any(QStringLiteral("The document could not be exported: ")); },
                              5000))
      << messages.shown.join(u'\n').toStdString();
  EXPECT_EQ(dialog.suggested.back(), QStringLiteral("output.qlet"));
}

TEST_F(EditorPageTest, EscapeClosesTheDocumentCardUnlessItIsPinned) {
  run(shortcuts->ready());
  ASSERT_TRUE(openEditor({.isNew = true}));
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  ToolCubit& tools = *page->runtime()->tools();
  const SingleActivator escape = shortcuts->getActivator(QStringLiteral("exit"));
  // The unpinned round goes first because it ends with the card closed, as the second round needs
  // it. The pinned one ends with it open.
  for (const bool pinned : {false, true}) {
    SCOPED_TRACE(pinned ? "pinned" : "not pinned");
    QTest::mouseClick(page->toolbar()->documentButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools.state().selection.has_value(); }, 5000));
    EXPECT_TRUE(page->toolbar()->documentButton()->isChecked());
    if (pinned) tools.togglePin();
    // From a text field the key would be held back, so the focus goes to the canvas first.
    page->canvas()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->canvas()->hasFocus(); }, 5000));
    // The key is taken in both rounds. What the pin decides is whether the card goes.
    EXPECT_TRUE(page->shortcuts()->trigger(escape));
    EXPECT_EQ(tools.state().selection.has_value(), pinned);
    EXPECT_EQ(page->toolbar()->documentButton()->isChecked(), pinned);
  }
}

// The chrome as drawn: the bar's colour is read from its pixels, the card
// and the menu from where they are placed.
TEST_F(EditorPageTest, TheChromeDrawsOneBarAndKeepsTheCanvasAndThePathInView) {
  QWidget hostWindow;
  WindowManager manager(&hostWindow);
  WindowCubit window(manager, false);
  // The title bar belongs to its parent in the page but refers to the local manager and window, so
  // the page has to be ended before this test returns.
  windowPart = [&](const QString& title, QWidget* parent) -> QWidget* {
    return new WindowTitleBar(manager, window, {.title = title}, false, parent);
  };
  ASSERT_TRUE(openEditor({.isNew = true}));
  page->resize(1100, 700);
  // A resize may take effect only as events are handled, and the measures below depend on the
  // width.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->width() == 1100; }, 5000));
  const ColorScheme& scheme = VireoTheme::of(page.get()).scheme;

  // One colour from the menu button to the window buttons: no block of
  // another shade behind the window's part of the bar.
  EditorAppBar* bar = page->appBar();
  const QImage barImage = bar->grab().toImage();
  auto* buttons = bar->findChild<WindowTitleBar*>();
  ASSERT_TRUE(buttons);
  // Four points near the top edge: one at each end of the bar, and one four pixels to either side
  // of where the window's part begins, where a change of shade would show.
  for (const int x : {2, buttons->x() - 4, buttons->x() + 4, bar->width() - 2}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(barImage.pixelColor(x, 2).rgb(), scheme.surfaceContainer.rgb());
  }
  // Nor behind the tool bar inside it: its top row, above the buttons,
  // shows the bar's colour from end to end.
  const QRect tools(page->toolbar()->mapTo(bar, QPoint(0, 0)), page->toolbar()->size());
  // The points below are read from the picture of the bar, so the tool bar has to lie wholly
  // inside it.
  ASSERT_TRUE(bar->rect().contains(tools));
  for (const int x : {tools.left() + 1, tools.center().x(), tools.right() - 1}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(barImage.pixelColor(x, tools.top() + 1).rgb(), scheme.surfaceContainer.rgb());
  }

  // The pen's colour bar is a centred card only as wide as its bar.
  QTest::mouseClick(page->toolbar()->toolButton(1), Qt::LeftButton);
  // The body may build its parts anew meanwhile: the bar is looked up each time.
  ToolbarView* view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        scheduler.runDue();
        view = static_cast<ToolbarView*>(page->body()->optionBar());
        // Until the content has a height and the animation is over, the card is still on its way
        // and its geometry means nothing.
        return view && view->isVisible() && view->contentHeight() > 0 && !view->isAnimating();
      },
      5000));
  const QRect card = view->card()->geometry();
  // Less than three quarters of the view: with a view 1000 wide, the card has to stay below 750.
  EXPECT_LT(card.width(), view->width() * 3 / 4);
  // One pixel is allowed, since the centre of an even width is rounded.
  EXPECT_LE(std::abs(card.center().x() - view->rect().center().x()), 1);

  // The main menu opens under the bar, leaving the path line in view.
  QMenu* menu = page->mainMenu()->menu();
  std::optional<QRect> opened;
  // The click below may not return while the menu is open. The timer is therefore set first; it
  // fires once the events turn, notes where the menu is, and closes it so that the test can go on.
  QTimer::singleShot(0, menu, [&] {
    if (QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) opened = menu->geometry();
    menu->close();
  });
  QTest::mouseClick(page->mainMenu(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000));
  // Compared on the screen, as the menu is a window of its own and does not share the bar's
  // coordinates.
  EXPECT_GE(opened->top(), bar->mapToGlobal(QPoint(0, bar->height())).y());
  run(page->flush());
  // Ends the page while the window objects its title bar refers to still exist.
  page.reset();
}

TEST_F(EditorPageTest, ZoomKeysMoveTheCameraAndThePanelFollows) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  // One step is a tenth: from 100 to 110 percent.
  page->actions().invoke({QStringLiteral("ZoomIntent"), {}});
  EXPECT_EQ(page->zoomPanel()->zoomRow()->slider()->toolTip(), QStringLiteral("Zoom (%): 110.0%"));
  page->actions().invoke({QStringLiteral("ZoomIntent"), {{QStringLiteral("reset"), true}}});
  EXPECT_EQ(page->zoomPanel()->zoomRow()->slider()->toolTip(), QStringLiteral("Zoom (%): 100.0%"));
  // The percentage is the camera's size over the display's zoom, so a size of 2 on a display whose
  // zoom is 2 reads as 100.
  EXPECT_EQ(zoomPercentText(2, 2), QStringLiteral("100 %"));
}

TEST_F(EditorPageTest, WithACalibratedDisplayTheZoomKeysCountInItsRealSize) {
  // The calibration stored for the display the page opens on.
  const QString key = readDisplayCalibrationProfile(*QGuiApplication::primaryScreen(), 1).key;
  // Stored under the key of this very screen, with twice the usual units to a millimetre, so the
  // display's zoom comes out as 2.
  given([&](const QuilletSettings& s) {
    return s.withAutosave(false)
        .withFlags({QStringLiteral("calibratedZoom")})
        .withUseCalibratedZoom(true)
        .withDisplayCalibrations({{key, 2 * kUnitsPerMillimeter}});
  });
  ASSERT_TRUE(openEditor({.isNew = true}));
  // The rest depends on the stored calibration having been found, so a key that does not match
  // shows here.
  ASSERT_EQ(page->zoomPanel()->displayZoom(), 2);
  page->actions().invoke({QStringLiteral("ZoomIntent"), {{QStringLiteral("reset"), true}}});
  // Reset means real size and not a camera of 1: the size becomes 2 and the panel reads 100
  // percent.
  EXPECT_DOUBLE_EQ(page->runtime()->transform().state().size, 2);
  EXPECT_EQ(page->zoomPanel()->zoomRow()->slider()->toolTip(), QStringLiteral("Zoom (%): 100.0%"));
  page->actions().invoke({QStringLiteral("ZoomIntent"), {}});
  // The step is taken from the real size: 2 times 1.1 is 2.2.
  EXPECT_DOUBLE_EQ(page->runtime()->transform().state().size, 2.2);
}

TEST_F(EditorPageTest, RenamingMovesTheFileOfADocumentStartedHereOnly) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  edit(QStringLiteral("Old"));
  // Gives the note its file, so that the renaming has something to move.
  run(page->runtime()->bloc().save(true));
  ASSERT_EQ(documentFiles(), QStringList{QStringLiteral("Old.qlet")});

  // Renames as the user does, through the title field, and waits until the new name has reached
  // the document's metadata.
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
  // The open document has to follow its file, or the next save would write to the old path again.
  EXPECT_EQ(page->runtime()->saveCubit().state().location().path(), QStringLiteral("/New.qlet"));

  // A document opened from its file keeps the file's name.
  run(page->flush());
  started = false;
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("New.qlet"))}));
  // The wait in rename() shows that the document's own name did change, so the file staying put is
  // a decision and not a rename that was missed.
  rename(QStringLiteral("Other"));
  EXPECT_EQ(documentFiles(), QStringList{QStringLiteral("New.qlet")});
}

TEST_F(EditorPageTest, TheEditorControllerAndCanvasSaveAndReopenTheDocument) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  EXPECT_TRUE(dynamic_cast<EditorCanvas*>(page->canvas()));
  page->actions().invoke({QStringLiteral("ChangeToolIntent"), {{QStringLiteral("index"), 1}}});
  // This zoom of 110 percent is the view state looked for after the document is opened again.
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

  // Has to come before the file is read, since closing still writes to it.
  run(page->flush());
  // Closing a saved document took its automatic thumbnail into the file.
  QFile stored(data + QStringLiteral("/Documents/Journal.qlet"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_TRUE(NoteData::fromArchiveBytes(stored.readAll()).getThumbnail());
  started = false;
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("Journal.qlet"))}));
  EXPECT_EQ(page->appBar()->titleField()->text(), QStringLiteral("Journal"));
  EXPECT_FALSE(page->hasUnsavedWork());
  // The view state came back with the file: the camera's zoom.
  EXPECT_EQ(page->zoomPanel()->zoomRow()->slider()->toolTip(), QStringLiteral("Zoom (%): 110.0%"));

  // A camera change alone is no work of the user's: closing writes it
  // without a question.
  page->actions().invoke({QStringLiteral("ZoomIntent"), {}});
  EXPECT_TRUE(page->hasUnsavedWork());
  // closeRequest() does more than look: with a change of view alone it writes the file itself and
  // returns no question, which is why the unsaved work is gone on the next line.
  EXPECT_FALSE(run(page->closeRequest()).has_value());
  EXPECT_FALSE(page->hasUnsavedWork());
}

TEST_F(EditorPageTest, ADroppedPictureLandsWhereItWasDropped) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  // A picture of 30 by 20, so that its width can be recognised in the element made from it.
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::green);
  const QString path = dir.filePath(QStringLiteral("dropped.png"));
  ASSERT_TRUE(picture.save(path));
  // The drop as the window's system services report it, in window coordinates.
  const QPoint local(40, 60);
  // The drop is reported for the window, while the place expected below is worked out from the
  // same point on the canvas.
  const QPoint at = page->canvas()->mapTo(page->canvas()->window(), local);
  PlatformMessenger::instance().sendToApplication(
      sysapi::kDropChannel, sysapi::kDropEvent,
      sysapi::dropEventMap(QStringLiteral("drop"), at.x(), at.y(), {QVariantMap{{QStringLiteral("path"), path}}}));
  // Reads the current state on every call, because the import goes on after the drop was reported
  // and the state is replaced when it ends.
  const auto images = [&] {
    std::vector<ImageElement> found;
    if (const auto editing = asEditing(page->runtime()->bloc().state()))
      for (const PadElement& element : editing->page().content())
        if (const auto* image = element.as<ImageElement>()) found.push_back(*image);
    return found;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return images().size() == 1; }, 10000))
      << messages.shown.join(u'\n').toStdString();
  // The canvas point turned into the document's coordinates by the camera.
  const QPointF expected = page->runtime()->transform().state().localToGlobal(QPointF(local));
  EXPECT_EQ(images()[0].position(), expected);
  EXPECT_EQ(images()[0].width(), 30);
  // The element names a picture inside the document, so the document no longer depends on the
  // dropped file.
  EXPECT_TRUE(images()[0].source().startsWith(QStringLiteral("QLET/images/")));
  // A drop that worked has nothing to tell.
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join(u'\n').toStdString();
}

TEST_F(EditorPageTest, APictureDroppedOutsideTheEnteredAreaLandsInsideIt) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  DocumentBloc& bloc = page->runtime()->bloc();
  // The area covers 0 to 200 across and 0 to 150 down, which the checks below use as plain
  // numbers.
  const Area area({.name = QStringLiteral("Sheet"), .width = 200, .height = 150, .position = QPointF(0, 0)});
  bloc.add(AreasCreated(
      {.areas = List<AreaPreset>({AreaPreset({.page = asEditing(bloc.state())->pageName(), .area = area})})}));
  // Comes after the area was created, as an area can be entered by name only once the page has it.
  bloc.add(CurrentAreaChanged({.name = QStringLiteral("Sheet")}));
  ASSERT_TRUE(onTheClock(bloc.idle()));
  ASSERT_EQ(asEditing(bloc.state())->currentAreaName(), QStringLiteral("Sheet"));
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::green);
  const QString path = dir.filePath(QStringLiteral("dropped.png"));
  ASSERT_TRUE(picture.save(path));
  // Dropped on the canvas beyond the area's right edge, where nothing shows.
  const QPoint local(page->canvas()->width() - 20, page->canvas()->height() / 2);
  const QPointF target = page->runtime()->transform().state().localToGlobal(QPointF(local));
  // Checks the test's own setting: with a drop point inside the area the result would show
  // nothing.
  ASSERT_GT(target.x(), 200);
  const QPoint at = page->canvas()->mapTo(page->canvas()->window(), local);
  PlatformMessenger::instance().sendToApplication(
      sysapi::kDropChannel, sysapi::kDropEvent,
      sysapi::dropEventMap(QStringLiteral("drop"), at.x(), at.y(), {QVariantMap{{QStringLiteral("path"), path}}}));
  std::optional<ImageElement> image;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const PadElement& element : asEditing(bloc.state())->page().content())
          if (const auto* found = element.as<ImageElement>()) image = *found;
        return image.has_value();
      },
      10000));
  // The whole picture has to fit, not just its corner. At 30 by 20 its position can be at most 170
  // across and 130 down.
  const QRectF shown(image->position(), QSizeF(image->width(), image->height()));
  EXPECT_TRUE(QRectF(0, 0, 200, 150).contains(shown)) << shown.x() << "," << shown.y();
  // The import has changed the page, and the rest of that work waits on the clock, so the page is
  // finished here and not left to the fixture's destructor.
  ASSERT_TRUE(onTheClock(page->flush()));
}

TEST_F(EditorPageTest, TheToolBarFollowsThePositionTheWidthAndTheHiddenInterface) {
  ASSERT_TRUE(openEditor({.isNew = true}));
  using Place = EditorPage::ToolbarPlace;
  struct Case {
    const char* name;
    ToolbarPosition position;
    int rows;
    int width;
    Place place;
    Qt::Orientation direction;
  };
  // The cases run on one page, one after the other, so each also tests the move away from the
  // place before it.
  const std::vector<Case> cases{
      {"one inline row sits in the app bar", ToolbarPosition::inline_, 1, 900, Place::appBar, Qt::Horizontal},
      {"two inline rows go on top", ToolbarPosition::inline_, 2, 900, Place::top, Qt::Horizontal},
      {"left is vertical", ToolbarPosition::left, 1, 900, Place::left, Qt::Vertical},
      {"right is vertical", ToolbarPosition::right, 1, 900, Place::right, Qt::Vertical},
      {"narrow keeps it at the bottom", ToolbarPosition::left, 1, 500, Place::bottom, Qt::Horizontal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(cubit->changeToolbarRows(c.rows));
    run(cubit->changeToolbarPosition(c.position));
    page->resize(c.width, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->width() == c.width; }, 5000));
    ASSERT_TRUE(page->toolbar());
    EXPECT_EQ(page->toolbarPlace(), c.place);
    // The direction follows the place, not the setting: on the narrow page the setting is left,
    // but at the bottom the bar lies flat.
    EXPECT_EQ(page->toolbar()->direction(), c.direction);
    EXPECT_TRUE(page->toolbar()->isVisibleTo(page.get()));
    // The tool bar changes its parent with its place, which tells apart a bar inside the app bar
    // from one drawn over it.
    const bool inAppBar = page->appBar()->isAncestorOf(page->toolbar());
    EXPECT_EQ(inAppBar, c.place == Place::appBar);
  }

  page->actions().invoke({QStringLiteral("HideUIIntent"), {}});
  EXPECT_EQ(page->toolbarPlace(), Place::hidden);
  // There is no tool bar while the interface is hidden, so a pointer to it must not be kept across
  // the change.
  EXPECT_FALSE(page->toolbar());
  page->actions().invoke({QStringLiteral("HideUIIntent"), {}});
  ASSERT_TRUE(page->toolbar());

  // A tapped slot becomes the current tool.
  ASSERT_GE(page->toolbar()->toolCount(), 2);
  QTest::mouseClick(page->toolbar()->toolButton(1), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->toolbar()->toolButton(1)->isChecked(); }, 5000));
}

TEST(AreaNameTest, TrimmedAndUnique) {
  auto area = [](const char* name) {
    return Area({.name = QString::fromLatin1(name), .width = 100, .height = 100, .position = QPointF()});
  };
  // Plan is the area being named and Notes another one on the page. The area may keep its own
  // name, so " Plan " is accepted once trimmed, while "Notes" is taken. A name that is empty after
  // trimming gives nothing.
  const DocumentPage page({.areas = {area("Plan"), area("Notes")}});
  struct Case {
    const char* typed;
    std::optional<QString> accepted;
  };
  const std::vector<Case> cases{
      {"  Ideas ", QStringLiteral("Ideas")}, {"   ", std::nullopt}, {"", std::nullopt}, {"Notes", std::nullopt},
      {" Plan ", QStringLiteral("Plan")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(acceptedAreaName(page, QStringLiteral("Plan"), QString::fromLatin1(c.typed)), c.accepted);
  }
}

}  // namespace
}  // namespace quillet::test_support

// What a paste reads of the clipboard.
namespace quillet {
namespace {

// A clipboard offering fixed contents by type.
class PasteTestClipboard : public ClipboardManager {
 public:
  explicit PasteTestClipboard(std::map<QString, QByteArray> held) : held_(std::move(held)) {}
  // Nothing in these tests writes to the clipboard, so it answers that it could not.
  bool setContent(const ClipboardContent&) override { return false; }
  // Goes through the types in the order they are asked for and gives the first one held. The order
  // of the request, not that of the contents, decides which type wins.
  std::optional<ClipboardContent> getContent(const QStringList& types) override {
    for (const QString& type : types)
      if (const auto found = held_.find(type); found != held_.end()) return ClipboardContent{found->second, type};
    return std::nullopt;
  }

 private:
  std::map<QString, QByteArray> held_;
};

// A picture by its signature; nothing here decodes it.
const QByteArray kPastedPng("\x89PNG\r\n\x1a\n picture", 17);

// Blocks until the reading is done, so the local clipboard outlives the coroutine that refers to
// it.
PastedContent pasteFrom(std::map<QString, QByteArray> held) {
  PasteTestClipboard clipboard(std::move(held));
  return QCoro::waitFor(readPastedContent(clipboard, clipboardMimeTypes()));
}

TEST(PastedContent, AnImportableTypeComesAsItIsAndHtmlOnlyForItsPictures) {
  // The same picture sits inside the HTML as base64, so it can be compared with the original and
  // needs no network.
  const QByteArray html = "<p>a picture</p><img src=\"data:image/png;base64," + kPastedPng.toBase64() + "\">";

  // An image beside HTML: the image, the HTML left alone.
  PastedContent pasted = pasteFrom({{"image/png", kPastedPng}, {"text/html", html}});
  // One item and not two, or the picture would be pasted twice.
  ASSERT_EQ(pasted.items.size(), 1u);
  EXPECT_EQ(pasted.items[0].content.type, "image/png");
  EXPECT_EQ(pasted.items[0].content.data, kPastedPng);

  // HTML alone: its picture, as a drop of it would give.
  pasted = pasteFrom({{"text/html", html}});
  ASSERT_EQ(pasted.items.size(), 1u) << pasted.errors.join("; ").toStdString();
  EXPECT_EQ(pasted.items[0].content.type, "image/png");
  EXPECT_EQ(pasted.items[0].content.data, kPastedPng);
  EXPECT_TRUE(pasted.errors.isEmpty());

  // HTML without pictures: its text.
  pasted = pasteFrom({{"text/html", "<p>just <b>words</b></p>"}});
  ASSERT_EQ(pasted.items.size(), 1u);
  EXPECT_EQ(pasted.items[0].content.type, "text/plain");
  // The tags are gone and the words are joined as they read; white space at the ends is left open.
  EXPECT_EQ(pasted.items[0].content.data.trimmed(), "just words");
}

TEST(PastedContent, LinksNeverReadLocalFilesOrPrivateHostsAndNothingGivesNothing) {
  // A link list names a local file and a loopback host: both refused, each
  // with its reason, nothing read.
  const PastedContent pasted = pasteFrom({{"text/uri-list", "file:///etc/passwd\r\nhttp://127.0.0.1/secret.png\r\n"}});
  EXPECT_TRUE(pasted.items.empty());
  // One error for each line of the list. The count is asserted first, as the next line reads an
  // element.
  ASSERT_EQ(pasted.errors.size(), 2) << pasted.errors.join("; ").toStdString();
  EXPECT_TRUE(pasted.errors[0].contains("local files")) << pasted.errors[0].toStdString();

  // A clipboard with nothing of these: no items and no errors, which the
  // editor tells the user.
  const PastedContent empty = pasteFrom({{"application/x-unknown", "bytes"}});
  // The editor has to tell this from a refusal, so there is not even an error here.
  EXPECT_TRUE(empty.items.empty());
  EXPECT_TRUE(empty.errors.isEmpty());
}

}  // namespace
}  // namespace quillet

namespace quillet::test_support {
namespace {

// The files page of the navigator previews a tapped document in a nested
// editor of its own that saves nothing and edits nothing; its menu goes back
// to the browser or opens the file in place of the surrounding editor.
TEST_F(EditorPageTest, TheFilesPageShowsADocumentReadOnlyWhoseMenuGoesBackOrOpensIt) {
  factory = createEditorRuntime;
  const QString other = data + QStringLiteral("/Documents/Other.qlet");
  writeBytes(data + QStringLiteral("/Documents/Here.qlet"),
             DocumentDefaults::createDocument(QStringLiteral("Here")).exportAsBytes());
  writeBytes(other, DocumentDefaults::createDocument(QStringLiteral("Other")).exportAsBytes());
  writeBytes(data + QStringLiteral("/Documents/Junk.qlet"), "not a document");
  // Kept to show at the end that neither the preview nor opening the document wrote to the file.
  const QByteArray stored = readBytes(other);
  ASSERT_TRUE(openEditor({.location = AssetLocation::local(QStringLiteral("/Here.qlet"))}));
  // Large enough for the navigator to stand beside the canvas.
  page->resize(1280, 800);
  page->runtime()->view()->setNavigator(true, NavigatorPage::files);
  FilesNavigatorPage* files = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (files = page->findChild<FilesNavigatorPage*>()) && files->files(); }, 5000));

  // A file that is no document gives no preview, and the user is told why nothing opened.
  run(files->showPreview(AssetLocation::local(QStringLiteral("/Junk.qlet"))));
  EXPECT_FALSE(files->preview());
  EXPECT_TRUE(messages.any(AppLocalizations::of(page.get()).errorWhileImportingContent()));

  // Opens the preview and waits until its editor is shown; null if either does not happen. Going
  // back ends the preview, so the pointer has to be fetched anew afterwards.
  auto preview = [&]() -> EditorPage* {
    run(files->showPreview(AssetLocation::local(QStringLiteral("/Other.qlet"))));
    auto* shown = qobject_cast<EditorPage*>(files->preview());
    if (!shown || !QTest::qWaitFor([&] { scheduler.runDue(); return shown->face() == EditorPage::Face::editor; }, 10000))
      return nullptr;
    return shown;
  };
  // Like menuEntry(), but for the menu of the nested page, and by the name on the entry itself.
  auto entry = [](EditorPage* in, const QString& name) -> QAction* {
    in->mainMenu()->populate();
    for (QAction* action : in->mainMenu()->menu()->actions())
      if (action->objectName() == name) return action;
    return nullptr;
  };
  EditorPage* shown = preview();
  ASSERT_TRUE(shown);
  // This reference is used up to the next event only. After that the state is asked for again.
  const DocumentSaveState& state = shown->runtime()->saveCubit().state();
  ASSERT_TRUE(state.embedding());
  EXPECT_FALSE(state.embedding()->editable());
  // Both limits are needed: one refuses edits, the other keeps the preview from writing the file
  // that it shows.
  EXPECT_FALSE(state.embedding()->save());
  EXPECT_EQ(state.location(), AssetLocation::local(QStringLiteral("/Other.qlet")));
  EXPECT_EQ(shown->appBar()->titleField()->text(), QStringLiteral("Other"));
  EXPECT_TRUE(shown->appBar()->titleField()->isReadOnly());
  shown->runtime()->bloc().add(DocumentDescriptionChanged({.name = QStringLiteral("Renamed")}));
  run(shown->runtime()->bloc().idle());
  EXPECT_EQ(shown->runtime()->saveCubit().state().saved(), SaveState::saved) << "the edit is refused";
  // It offers what leaves the document as it is, and nothing that would change it.
  EXPECT_TRUE(entry(shown, QStringLiteral("export")));
  EXPECT_FALSE(entry(shown, QStringLiteral("background")));
  EXPECT_FALSE(entry(shown, QStringLiteral("packs")));
  EXPECT_FALSE(entry(shown, QStringLiteral("navigator-layers")));
  // A missing menu entry does not close every way, as a key could still invoke the command, so
  // both are tried directly.
  for (const char* intent : {"BackgroundIntent", "PacksIntent"})
    shown->actions().invoke({QString::fromLatin1(intent), {}});
  // Gives a dialog that was asked for the chance to appear before it is looked for.
  QApplication::processEvents();
  for (QDialog* dialog : shown->findChildren<QDialog*>())
    EXPECT_FALSE(dialog->isVisible()) << dialog->metaObject()->className();

  QAction* exit = entry(shown, QStringLiteral("exit"));
  ASSERT_TRUE(exit);
  exit->trigger();
  // The browser has to be back as well as the preview gone, or the panel would be left empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !files->preview() && files->files(); }, 5000));

  shown = preview();
  ASSERT_TRUE(shown);
  QAction* open = entry(shown, QStringLiteral("open"));
  ASSERT_TRUE(open);
  open->trigger();
  // Opening leaves through the navigator of the surrounding editor, so the document takes that
  // editor's place.
  ASSERT_TRUE(QTest::qWaitFor([&] { scheduler.runDue(); return !navigator.gone.isEmpty(); }, 5000));
  EXPECT_TRUE(navigator.gone.front().contains(QStringLiteral("Other.qlet"))) << navigator.gone.front().toStdString();
  EXPECT_EQ(readBytes(other), stored) << "the preview wrote nothing";
}

}  // namespace
}  // namespace quillet::test_support
