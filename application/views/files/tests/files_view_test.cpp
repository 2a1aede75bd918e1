/*
 * Drives the files view, its dialogs, the home page and the import, export and sync helpers
 * against documents written to disk. A typical test starts an action, answers the dialog it opens,
 * turns the event loop until the listing or the disk shows the result, and then checks the rest.
 * Messages and navigation go to recorders owned by the fixture, so tests can check what the user
 * would have been told and which route was opened. The helper run drives a coroutine to its end,
 * while waitUntil serves work that was started and left to finish by itself.
 */
#include <application/api/messages/user_messages.h>
#include <application/models/document_defaults.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/services/tests/storage_fixture.h>
#include <application/handlers/handler_host.h>
#include <application/services/document_state_service.h>
#include <application/services/import/import_service.h>
#include <application/services/sync_service.h>
#include <application/views/files/asset_card.h>
#include <application/views/files/file_action.h>
#include <application/views/files/file_entity_display.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/views/files/files_listing.h>
#include <application/views/files/files_view.h>
#include <application/views/files/files_view_operations.h>
#include <application/views/sync/file_sync_status_button.h>
#include <application/views/home/home_layout.h>
#include <application/views/home/home_page.h>
#include <application/views/home/quickstart_view.h>
#include <application/views/navigation/page_navigator.h>
#include <application/widgets/files/file_name_display.h>
#include <application/widgets/plain_text.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <application/services/typed_file_systems.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

#include <stdexcept>

namespace quillet::test_support {
namespace {

// Keeps the text of each message in order; an empty list at the end of a test shows that no action
// reported an error.
class FilesRecordedMessages : public UserMessages {
 public:
  void show(UserMessage message) override { texts << message.text; }
  QStringList texts;
};

// Records routes instead of changing pages. Each push adds one entry to pushed and one to extras,
// so the same index in both belongs to one call.
class FilesRecordedNavigator : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  void go(const QString& location, std::any) override { gone << location; }
  void push(const QString& location, std::any extra) override {
    pushed << location;
    extras.push_back(std::move(extra));
  }
  QStringList gone, pushed;
  std::vector<std::any> extras;
};

// Each test starts with three documents, "/a/b/note.qlet", "/B.qlet" and "/c.qlet", so the root
// lists the folder a and two files. The mixed case of B and c makes a code-unit order visible.
class FilesViewTest : public StorageTest {
 protected:
  FilesViewTest() {
    // Widgets need a running application object, so this comes before anything else.
    ensureGuiApplication();
    writeBytes(documents() + "/a/b/note.qlet", DocumentDefaults::createDocument("Note").exportAsBytes());
    writeBytes(documents() + "/B.qlet", DocumentDefaults::createDocument("Upper").exportAsBytes());
    writeBytes(documents() + "/c.qlet", DocumentDefaults::createDocument("Lower").exportAsBytes());
  }
  ~FilesViewTest() override {
    // Dialogs are top-level widgets and may outlast the view that opened them. Left alive, one
    // could be picked up by openDialog in a later test, which searches all top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(widget)) delete widget;
    }
  }
  QString documents() const { return data + QStringLiteral("/Documents"); }
  // Hands out plain pointers to the fixture's members, so a view made from it must be gone before
  // the fixture is.
  FileEntityContext context() { return {.settings = cubit.get(), .fileSystem = fs.get(), .messages = &messages}; }

  // Turns the event loop and the settings' clock until the condition holds.
  bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    // The condition is tested before the clock, so one that already holds returns at once without
    // turning the loop. When the time runs out the answer is false and nothing is thrown, so
    // callers have to check it.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      // Work due on the fixture's scheduler does not run through the event loop and has to be
      // driven here as well.
      scheduler.runDue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // Returns once the first listing is there, so tests may read items at once. EXPECT is used
  // because ASSERT can only leave a function that returns void.
  std::unique_ptr<FilesView> view(FilesViewOptions options = {}) {
    auto files = std::make_unique<FilesView>(FilesViewEnvironment{context(), &navigator}, std::move(options));
    files->resize(900, 700);
    files->show();
    EXPECT_TRUE(waitUntil([&] { return files->isListed(); }));
    return files;
  }
  // Reads the item widgets in display order. Widgets exist only near the visible part, so this
  // equals the whole listing only for small folders.
  static QStringList names(const FilesView& files) {
    QStringList shown;
    for (FileEntityItem* item : files.items()) shown << baseNameOfPath(item->entry().location().path());
    return shown;
  }
  template <class Dialog>
  Dialog* openDialog(const QString& name = QString()) {
    // Stays null when no match becomes visible in time, so callers must check it. With several
    // matches the last one found is returned; the name tells apart dialogs that share a class.
    Dialog* found = nullptr;
    waitUntil([&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<Dialog*>(widget);
        if (dialog && dialog->isVisible() && (name.isEmpty() || dialog->objectName() == name)) found = dialog;
      }
      return found != nullptr;
    });
    return found;
  }
  // Answers the name dialog that the action opens.
  void answerName(const QString& text) {
    NameDialog* dialog = openDialog<NameDialog>();
    // Leaves only this helper when it fails; the calling test goes on and fails at its next wait.
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(text);
    dialog->submit();
  }

  FilesRecordedMessages messages;
  FilesRecordedNavigator navigator;
};

TEST_F(FilesViewTest, AFolderListsFoldersFirstThenNamesAndOpensWhatIsTapped) {
  // Sort key and direction are set before the view exists, so the first listing already has the
  // order checked below.
  run(cubit->changeSortBy(SortBy::name));
  run(cubit->changeSortOrder(SortOrder::ascending));
  auto files = view();
  EXPECT_EQ(names(*files), (QStringList{"a", "B.qlet", "c.qlet"}));
  // At the root there is no folder above to go to.
  EXPECT_FALSE(files->upButton()->isEnabled());
  // Folders and files show their icon from the start.
  for (FileEntityItem* item : files->items()) {
    auto* icon = item->findChild<QLabel*>(QStringLiteral("fileEntityIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull()) << item->entry().location().path().toStdString();
  }

  files->searchField()->setText(QStringLiteral("QLET"));
  // Checked without waiting: the filter works on the entries already listed. The folder "a" drops
  // out, as its name does not contain the text.
  EXPECT_EQ(names(*files), (QStringList{"B.qlet", "c.qlet"}));
  files->searchField()->clear();

  // A folder's path lists it; the up button leads back.
  files->setLocation(QStringLiteral("a/b"));
  ASSERT_TRUE(waitUntil([&] { return names(*files) == QStringList{"note.qlet"}; })) << names(*files).join(",").toStdString();
  EXPECT_TRUE(files->upButton()->isEnabled());
  // Goes from "a/b" to "a", whose only entry is the folder b.
  files->upButton()->click();
  ASSERT_TRUE(waitUntil([&] { return names(*files) == QStringList{"b"}; }));
  EXPECT_EQ(files->location(), "a");

  // A tapped file opens its route.
  files->setLocation(QString());
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("c.qlet"); }));
  // With names ascending the root holds a, B.qlet and c.qlet, so the last item is c.qlet.
  FileEntityItem* c = files->items().back();
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(waitUntil([&] { return !navigator.pushed.isEmpty(); }));
  // The route carries the connection, the path and the file type; a file without a remote
  // connection goes under "local".
  EXPECT_EQ(navigator.pushed.front(), "/local/c.qlet?type=note") << navigator.pushed.front().toStdString();
}

TEST_F(FilesViewTest, ANewFolderAndANewNoteAppearAndTheNoteIsAFreeName) {
  auto files = view();
  // The action stops at its name dialog, so the answer has to follow from the test.
  runFileAction(QStringLiteral("new folder"), files->createFolder(), &messages);
  answerName(QStringLiteral("Work"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("Work"); })) << names(*files).join(",").toStdString();
  EXPECT_TRUE(QFileInfo(documents() + "/Work").isDir());

  // The fixture already holds c.qlet, so the first note named "c" has to move on to "c (1).qlet",
  // and the second has to find yet another free name.
  for (int i = 0; i < 2; ++i) {
    runFileAction(QStringLiteral("new note"), files->createNote(), &messages);
    answerName(QStringLiteral("c"));
  }
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(documents() + "/c (1).qlet"); }));
  // The flag asks for the raw form, which shows in the ending: .tqlet instead of .qlet.
  runFileAction(QStringLiteral("raw note"), files->createNote(true), &messages);
  answerName(QStringLiteral("raw"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("raw.tqlet"); }));
  EXPECT_TRUE(QFile::exists(documents() + "/raw.tqlet"));
  // Taken names are settled without telling the user, so no message may have come up.
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
}

TEST_F(FilesViewTest, RenamingAndDeletingGoThroughTheStoreAndTheListingFollows) {
  // Put into the history before the rename, so that there is an entry which has to follow the
  // file.
  run(cubit->addRecentHistory(AssetLocation::local(QStringLiteral("/c.qlet"))));
  auto files = view();
  FileEntityItem* c = nullptr;
  // Looked up by path, because this test sets no sort order and cannot rely on a position.
  for (FileEntityItem* item : files->items()) {
    if (item->entry().location().path() == "/c.qlet") c = item;
  }
  ASSERT_NE(c, nullptr);
  c->rename();
  // The answer has no extension; the file keeps its .qlet.
  answerName(QStringLiteral("renamed"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("renamed.qlet"); })) << names(*files).join(",").toStdString();
  EXPECT_FALSE(QFile::exists(documents() + "/c.qlet"));
  // The recent history follows the file.
  ASSERT_TRUE(waitUntil([&] { return cubit->state().history().size() == 1; }));
  // The entry is replaced, not added to: the size stays 1 and the path is the new one.
  EXPECT_EQ(cubit->state().history().front().path(), "/renamed.qlet");

  // Several selected entries go together after the confirmation.
  files->setSelected(QStringLiteral("/renamed.qlet"), true);
  files->setSelected(QStringLiteral("/B.qlet"), true);
  // The selection bar takes the place of the location bar while something is selected. isVisibleTo
  // asks about the state inside the view, whatever its window does.
  EXPECT_TRUE(files->selectionBar()->isVisibleTo(files.get()));
  EXPECT_FALSE(files->locationBar()->isVisibleTo(files.get()));
  runFileAction(QStringLiteral("delete"), files->deleteSelection(), &messages);
  // Deleting waits for this confirmation; both files are still on disk until its button is
  // clicked.
  auto* confirm = openDialog<QDialog>(QStringLiteral("deleteConfirmation"));
  ASSERT_NE(confirm, nullptr);
  confirm->findChild<QPushButton*>(QStringLiteral("deleteConfirm"))->click();
  ASSERT_TRUE(waitUntil([&] { return names(*files) == QStringList{"a"}; })) << names(*files).join(",").toStdString();
  EXPECT_FALSE(QFile::exists(documents() + "/B.qlet"));
  // Deleted paths must not stay selected, or a later action on the selection would name files that
  // are gone.
  EXPECT_TRUE(files->selection().isEmpty());
}

TEST_F(FilesViewTest, TheInvertedSelectionHoldsTheOthers) {
  auto files = view();
  files->setSelected(QStringLiteral("/B.qlet"), true);
  files->invertSelection();
  // The root holds three entries and one was selected, so the other two remain, the folder
  // included. Comparing sets leaves the order out of it.
  EXPECT_EQ(files->selection(), (QSet<QString>{"/a", "/c.qlet"}));
}

TEST_F(FilesViewTest, AFolderDroppedOnItsOwnChildIsRefusedAndAFileMovesIntoAFolder) {
  auto files = view();
  // The source has a leading "/" and the target has none; the check has to see that "a/b" lies
  // inside "/a" all the same.
  runFileAction(QStringLiteral("move"), files->moveInto(QStringLiteral("/a"), QStringLiteral("a/b")), &messages);
  ASSERT_TRUE(waitUntil([&] { return !messages.texts.isEmpty(); }));
  EXPECT_EQ(messages.texts.front(), "A folder cannot be moved into itself");
  // The refusal comes before anything is moved, so the folder's content is still in its place.
  EXPECT_TRUE(QFile::exists(documents() + "/a/b/note.qlet"));

  runFileAction(QStringLiteral("move"), files->moveInto(QStringLiteral("/c.qlet"), QStringLiteral("a")), &messages);
  // The disk is checked first and the listing separately, since the view follows the store with
  // some delay.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(documents() + "/a/c.qlet"); }));
  EXPECT_TRUE(waitUntil([&] { return !names(*files).contains("c.qlet"); }));
}

TEST_F(FilesViewTest, TheMoveDialogRenamesMovesAndRefusesAFolderIntoItself) {
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fs->buildDocumentSystem();
  // The store is set up once here and shared by the three dialogs below. They build on each other:
  // the second block expects the x.qlet that the first one made.
  run(store->initialize());
  {
    // One file with a new name and its folder kept: a rename.
    FileSystemAssetMoveDialog dialog(nullptr, {AssetLocation::local(QStringLiteral("/a/b/note.qlet"))}, store, *fs,
                                     &messages);
    // For a single file the dialog starts with the file's own folder and its name without the
    // extension.
    EXPECT_EQ(dialog.selectedPath(), "/a/b");
    EXPECT_EQ(dialog.nameField()->text(), "note");
    dialog.nameField()->setText(QStringLiteral("x"));
    // The argument chooses between moving, false, and duplicating, true, as the last block shows.
    run(dialog.run(false));
    ASSERT_EQ(dialog.result().size(), 1u);
    EXPECT_EQ(dialog.result().front().path(), "/a/b/x.qlet");
    EXPECT_TRUE(QFile::exists(documents() + "/a/b/x.qlet"));
  }
  {
    FileSystemAssetMoveDialog dialog(nullptr, {AssetLocation::local(QStringLiteral("/a"))}, store, *fs, &messages);
    // The target is the folder's own child, which has to be refused when the dialog runs, not when
    // the path is selected.
    dialog.selectPath(QStringLiteral("/a/b"));
    run(dialog.run(false));
    // No result and a visible error label: a refusal stays in the dialog and leaves the files as
    // they were.
    EXPECT_TRUE(dialog.result().empty());
    EXPECT_TRUE(dialog.errorLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.errorLabel()->text(), "A folder cannot be moved into itself");
    EXPECT_TRUE(QFile::exists(documents() + "/a/b/x.qlet"));
  }
  {
    // Several items keep their names; the tree lists folders only.
    FileSystemAssetMoveDialog dialog(
        nullptr, {AssetLocation::local(QStringLiteral("/B.qlet")), AssetLocation::local(QStringLiteral("/c.qlet"))},
        store, *fs, &messages);
    // One name cannot serve two items, so there is no field at all.
    EXPECT_EQ(dialog.nameField(), nullptr);
    // The tree fills asynchronously. The root holds one folder and two files at this point, so a
    // count of 1 shows that the files were left out.
    ASSERT_TRUE(waitUntil([&] { return dialog.tree()->topLevelItem(0)->childCount() == 1; }));
    EXPECT_EQ(dialog.tree()->topLevelItem(0)->child(0)->text(0), "a");
    dialog.selectPath(QStringLiteral("/a"));
    run(dialog.run(true));
    ASSERT_EQ(dialog.result().size(), 2u);
    EXPECT_TRUE(QFile::exists(documents() + "/a/B.qlet"));
    EXPECT_TRUE(QFile::exists(documents() + "/B.qlet"));  // duplicated, not moved
  }
}

TEST_F(FilesViewTest, AStoreErrorOfAnActionBecomesAMessage) {
  const bool completed = run(guardFileAction(
      QStringLiteral("test"),
      []() -> QCoro::Task<> {
        // Suspends once, so the error is thrown after a resume from the event loop, as a real
        // store error would be, and not within the first call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw std::runtime_error("disk gone");
      }(),
      &messages));
  // The guard turns the exception into false, so nothing is rethrown to the caller.
  EXPECT_FALSE(completed);
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_EQ(messages.texts.front(), "Error: disk gone");
}

TEST(HomeLayoutTest, ScreenClassesFollowTheShortestSideAndTheWidth) {
  struct Case {
    QSize size;
    HomeLayout expected;
  };
  // The limits are met from both sides: a shortest side of 599 is mobile and 600 is not; a width
  // of 1200 is not yet desktop and 1201 is. 900x599 is mobile and landscape, while 1200x800 sets
  // neither flag although it is wider than high.
  const std::vector<Case> cases = {
      {{599, 900}, {.mobile = true}},
      {{900, 599}, {.mobile = true, .landscape = true}},
      {{600, 900}, {}},
      {{1200, 800}, {}},
      {{1201, 800}, {.desktop = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
    EXPECT_EQ(homeLayoutFor(c.size), c.expected);
  }
}

TEST_F(FilesViewTest, HomeShowsTabsWhenSmallAndTheFilesBesideTheQuickstartOnDesktop) {
  // Known at once, so home's version check ends with the test.
  version.answer.complete(QStringLiteral("0.0.0"));
  QWidget window;
  window.resize(1300, 800);
  HomeEnvironment environment{.context = context(), .navigator = &navigator};
  auto* home = new HomePage(environment, &window);
  auto* layout = new QVBoxLayout(&window);
  // Leaves the page 8 narrower than its window: 1292 of 1300, still above the 1200 that desktop
  // needs.
  layout->setContentsMargins(4, 4, 4, 4);  // a frame, as the window's own
  layout->addWidget(home);
  window.show();
  // Asserted first, since the two views below are expected together only in this layout.
  ASSERT_TRUE(home->layoutClass().desktop);
  ASSERT_NE(home->filesView(), nullptr);
  ASSERT_NE(home->quickstart(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return home->quickstart()->isLoaded(); }));
  // No favourites: the two plain core templates.
  EXPECT_EQ(home->quickstart()->cards().size(), 2);
  // Side by side: the quick start stands right of the files.
  EXPECT_GT(home->quickstart()->mapTo(home, QPoint()).x(), home->filesView()->mapTo(home, QPoint()).x() + 300);

  // Now the shortest side is below 600, so the page rebuilds itself for a small screen.
  window.resize(599, 900);
  ASSERT_TRUE(waitUntil([&] { return home->layoutClass().mobile; }));
  EXPECT_EQ(home->filesView(), nullptr);  // the home tab has none
  EXPECT_NE(home->findChild<QWidget*>(QStringLiteral("homeNavigation")), nullptr);
  // The files view is made when its tab is chosen and is there at once, without a wait.
  home->setTab(HomeTab::files);
  EXPECT_NE(home->filesView(), nullptr);

  // A quick-start card opens a new document made from its template.
  home->setTab(HomeTab::home);
  // Changing tabs can replace the quick start, so it is fetched anew on each turn and tested for
  // null before it is asked.
  ASSERT_TRUE(waitUntil([&] { return home->quickstart() && home->quickstart()->isLoaded(); }));
  home->quickstart()->cards().front()->click();
  // Nothing was pushed before, so the single entry comes from the click; it is there without
  // turning the loop.
  ASSERT_EQ(navigator.pushed.size(), 1);
  EXPECT_TRUE(navigator.pushed.front().startsWith("/new?remote")) << navigator.pushed.front().toStdString();
  // The pointer form of any_cast gives null for another type instead of throwing, so a wrong extra
  // shows as a plain failure.
  EXPECT_NE(std::any_cast<NoteData>(&navigator.extras.front()), nullptr);
}


// Encodes a small one-coloured 16:9 picture in memory, so a document can carry a real, decodable
// thumbnail.
QByteArray thumbnailPng(QColor colour) {
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The geometry is worked out from count, width and mode alone, so it can be checked without a
// view.
TEST(FilesListingTest, RowsFillTheWidthAndCardsWrapCentredWithTheirSpacing) {
  struct Case {
    std::size_t count;
    int width;
    bool grid;
    int columns, left, height;
    int top, bottom;
    // A half-open range: end is one past the last entry the band touches, so 0 and 3 stand for the
    // entries 0, 1 and 2.
    std::size_t first, end;
  };
  // Three cards need 3 * 160 + 2 * 4 = 488 of 500, and half of the remaining 12 is the left edge,
  // 6. Ten cards then make 4 rows, 780 high. The second row starts at 192 + 4 = 196, so a band
  // from 197 to 200 meets entries 3 to 5. Five cards take 816 of 900, which leaves 42 on each side
  // even with no entries.
  const std::vector<Case> cases = {
      // Rows: one per entry, 64 high; a band selects the rows it crosses.
      {10, 500, false, 1, 0, 640, 0, 64, 0, 1},
      {10, 500, false, 1, 0, 640, 63, 129, 0, 3},
      {10, 500, false, 1, 0, 640, -200, 5000, 0, 10},
      // Cards 160 wide with 4 between: three fit in 500, centred in what is left.
      {10, 500, true, 3, 6, 4 * 192 + 3 * 4, 0, 100, 0, 3},
      {10, 500, true, 3, 6, 780, 197, 200, 3, 6},
      // Narrower than one card: one column all the same.
      {2, 100, true, 1, 0, 2 * 192 + 4, 0, 1000, 0, 2},
      {0, 900, true, 5, 42, 0, 0, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " in " << c.width << (c.grid ? " grid" : " list") << " band "
                                    << c.top << ".." << c.bottom);
    const FilesListingGeometry geometry = filesListingGeometry(c.count, c.width, c.grid);
    EXPECT_EQ(geometry.columns, c.columns);
    EXPECT_EQ(geometry.left, c.left);
    EXPECT_EQ(geometry.height, c.height);
    EXPECT_EQ(geometry.range(c.top, c.bottom), std::make_pair(c.first, c.end));
  }
  const FilesListingGeometry grid = filesListingGeometry(10, 500, true);
  // Entry 4 is in row 1 and column 1: one card and one gap to the right of the left edge, one row
  // and one gap down.
  EXPECT_EQ(grid.itemRect(4), QRect(6 + 164, 196, 160, 192));
}

TEST_F(FilesViewTest, AFolderOfManyDocumentsIsListedByNameAndOnlyTheScreensItemsReadTheirThumbnails) {
  const QByteArray png = thumbnailPng(Qt::red);
  const QByteArray bytes = DocumentDefaults::createDocument("Many").setThumbnail(png).exportAsBytes();
  // Numbers are padded to three digits, 000 to 399, so the order by code units is also the numeric
  // one and the first and last entries are known.
  for (int i = 0; i < 400; ++i) writeBytes(documents() + QStringLiteral("/many/%1.qlet").arg(i, 3, 10, QLatin1Char('0')), bytes);
  run(cubit->changeSortBy(SortBy::name));
  run(cubit->changeSortOrder(SortOrder::ascending));
  // The view stands in an outer scroll area, as on a page, and has to work out from that which of
  // its rows can be seen.
  QScrollArea page;
  page.setWidgetResizable(true);
  page.resize(900, 700);
  FilesViewOptions options;
  options.initialPath = QStringLiteral("many");
  // A plain pointer, because the scroll area takes ownership with setWidget.
  auto* files = new FilesView(FilesViewEnvironment{context(), &navigator}, std::move(options));
  page.setWidget(files);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return files->isListed() && files->entries().size() == 400; }));
  // Every entry is listed; widgets exist for the screen and one around it.
  ASSERT_TRUE(waitUntil([&] { return !files->items().isEmpty(); }));
  // Some 11 rows of 64 fit in 700, so even with a screen's worth around them the count stays far
  // below the 400 entries.
  EXPECT_LT(files->items().size(), 60);
  // all_of also holds for an empty list; the wait before this one made sure that there are items.
  ASSERT_TRUE(waitUntil([&] {
    const QList<FileEntityItem*> shown = files->items();
    return std::all_of(shown.begin(), shown.end(), [](FileEntityItem* item) { return item->isDescribed(); });
  }));
  EXPECT_TRUE(files->items().front()->showsThumbnail());
  // Only the made items read their documents, none beyond.
  EXPECT_LE(files->displays()->reads(), files->items().size());
  // Without this the upper bound above would also hold if no document had been read at all.
  EXPECT_GT(files->displays()->reads(), 0);

  // Scrolled to the end (once the page has laid out the whole listing), the
  // last entries are made and read; the first ones go.
  ASSERT_TRUE(waitUntil([&] {
    // Scrolling earlier would jump to the end of a range that is still too short. 400 rows alone
    // are 25600 high, and the maximum must match the final height less the visible part.
    return files->height() > 400 * kFileRowHeight &&
           page.verticalScrollBar()->maximum() == files->height() - page.viewport()->height();
  })) << page.verticalScrollBar()->maximum();
  page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
  ASSERT_TRUE(waitUntil([&] {
    const QList<FileEntityItem*> shown = files->items();
    return !shown.isEmpty() && shown.back()->entry().location().path() == "/many/399.qlet" && shown.back()->isDescribed();
  }));
  EXPECT_NE(files->items().front()->entry().location().path(), "/many/000.qlet");
  EXPECT_TRUE(files->items().back()->showsThumbnail());
  // Both ends together stay well below 400, so the jump did not read the entries it passed over.
  EXPECT_LT(files->displays()->reads(), 160);

  // A reload reads again only the document that changed.
  const int before = files->displays()->reads();
  const FileEntry last = files->entries().back();
  // The last entry is on screen at this point, so its changed document has to be read again; the
  // other shown ones are as before.
  writeBytes(documents() + last.location().path(), DocumentDefaults::createDocument("Changed").exportAsBytes());
  files->reloadFileSystem();
  ASSERT_TRUE(waitUntil([&] {
    const QList<FileEntityItem*> shown = files->items();
    return files->isListed() && std::all_of(shown.begin(), shown.end(), [](FileEntityItem* item) { return item->isDescribed(); });
  }));
  // Exactly one more read: the displays of unchanged documents are taken over.
  EXPECT_EQ(files->displays()->reads(), before + 1);
}

TEST_F(FilesViewTest, TheTemplatesSubmenusMakeANoteOrARawNoteFromAStoredTemplateWithAutomaticThumbnails) {
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> templates = fs->buildTemplateSystem();
  run(templates->initialize());
  // Stored before the view is made, so that the view finds it when it loads its templates.
  run(templates->updateFile(QStringLiteral("lined.qlet"), DocumentDefaults::createTemplate(QStringLiteral("Lined"))));
  auto files = view();
  // Templates load on their own, apart from the listing that view() waits for.
  ASSERT_TRUE(waitUntil([&] { return !files->templates().empty(); }));
  auto* submenu = files->createMenu()->findChild<QMenu*>(QStringLiteral("createFromTemplate"));
  ASSERT_NE(submenu, nullptr);
  // The submenu fills when it is about to show. No menu is opened here, so the signal is sent by
  // hand, and the actions are read right after it.
  Q_EMIT submenu->aboutToShow();
  QStringList labels;
  for (QAction* action : submenu->actions()) labels << action->text();
  EXPECT_TRUE(labels.contains("Lined")) << labels.join(",").toStdString();

  // View states are written only while the settings keep them, so this has to come before the note
  // is made.
  run(cubit->changeDocumentStatePersistence(cubit->state().documentStatePersistence().withEnabled(true)));
  runFileAction(QStringLiteral("new note"), files->createNoteFrom(files->templates().front().data(), false), &messages);
  answerName(QStringLiteral("lined note"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("lined note.qlet"); }));
  // The new note's view state starts with automatic thumbnails.
  std::shared_ptr<QuilletFileSystem::DocumentStateSystem> states = fs->buildDocumentStateSystem(std::nullopt);
  run(states->initialize());
  // The key is made from the note's location with its leading "/"; the same document under another
  // path would have another key.
  const QString key = documentStatePathKey(AssetLocation::local(QStringLiteral("/lined note.qlet")));
  std::optional<PersistedDocumentState> state;
  // The file can be listed before its view state is written, so the store is asked again until it
  // answers.
  ASSERT_TRUE(waitUntil([&] {
    state = run(states->getFile(key));
    return state.has_value();
  }));
  EXPECT_TRUE(state->autoThumbnail());

  // A raw note of the same template gets the text form; with view states
  // switched off none is written.
  run(cubit->changeDocumentStatePersistence(cubit->state().documentStatePersistence().withEnabled(false)));
  runFileAction(QStringLiteral("raw note"), files->createNoteFrom(files->templates().front().data(), true), &messages);
  answerName(QStringLiteral("raw lined"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("raw lined.tqlet"); }));
  EXPECT_FALSE(run(states->getFile(documentStatePathKey(AssetLocation::local(QStringLiteral("/raw lined.tqlet"))))));
  // Neither note may have caused a message, the one without a view state included.
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
}

TEST_F(FilesViewTest, ASelectedFolderIsExportedAsAZipOfItsTreeUnderItsName) {
  // One letter is no valid document. The export takes the bytes as they are, which the read at the
  // end confirms for the nested file.
  writeBytes(documents() + "/f/a.qlet", QByteArray("A"));
  writeBytes(documents() + "/f/s/b.qlet", QByteArray("B"));
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fs->buildDocumentSystem();
  run(store->initialize());
  // A folder, a file and a path that does not exist: the last is left out and does not make the
  // export fail.
  const std::optional<QByteArray> zip =
      run(exportEntriesZip(store, {QStringLiteral("/f"), QStringLiteral("/c.qlet"), QStringLiteral("/gone.qlet")}));
  ASSERT_TRUE(zip);
  std::shared_ptr<const ZipArchive> archive = ZipArchive::open(*zip);
  ASSERT_TRUE(archive);
  QStringList names;
  for (const ZipArchive::Entry& entry : archive->entries()) names << entry.name;
  // Sorted so that the check covers which entries there are, not the order in which they were
  // written.
  names.sort();
  // Folders have entries of their own, ending in "/", and the names start at the selected entry,
  // not at the root of the store.
  EXPECT_EQ(names, (QStringList{"c.qlet", "f/", "f/a.qlet", "f/s/", "f/s/b.qlet"}));
  EXPECT_EQ(archive->read(*archive->indexOf(QStringLiteral("f/s/b.qlet"))), "B");
  // Nothing readable: no archive at all.
  EXPECT_FALSE(run(exportEntriesZip(store, {QStringLiteral("/gone.qlet")})));
}

TEST_F(FilesViewTest, PickedFilesAreImportedIntoTheFolderUnderTheirDocumentsNames) {
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fs->buildDocumentSystem();
  run(store->initialize());
  // The document's own name, "Plan", differs from each picked file's name, so the result shows
  // which of the two was used.
  const QByteArray note = DocumentDefaults::createDocument(QStringLiteral("Plan")).exportAsBytes();
  ImportContext importContext{.settings = cubit.get(), .fileSystem = fs.get(), .dialogs = {}, .windowSize = {}};
  // The first two files hold the same valid document and the third holds none. The target folder
  // is given as "a", without a leading "/".
  const PickedImportOutcome outcome = run(importPickedFiles(
      store,
      {PickedFile{QStringLiteral("from disk.qlet"), note}, PickedFile{QStringLiteral("unknown.bin"), note},
       PickedFile{QStringLiteral("broken.qlet"), QByteArray("not a document")}},
      importContext, std::nullopt, QStringLiteral("a"), std::nullopt));
  // A .bin file is read as a document; one that is none is skipped.
  ASSERT_EQ(outcome.stored.size(), 2u);
  // Both documents are called "Plan", so the first takes the name and the second gets the next
  // free one; neither overwrites the other. The results keep the order of the picked files.
  EXPECT_EQ(outcome.stored.front().location().path(), "/a/Plan.qlet");
  EXPECT_EQ(outcome.stored.back().location().path(), "/a/Plan (1).qlet");
  EXPECT_TRUE(QFile::exists(documents() + "/a/Plan (1).qlet"));
}

TEST(FileSyncStatusTest, AFolderMatchesWhatLiesInsideItAndAPinnedPathShowsItsState) {
  struct Case {
    const char* file;
    const char* location;
    bool folder;
    bool matches;
  };
  // "/a/bc" shares only letters with "/a/b" and must not match, while a trailing "/" on the folder
  // changes nothing. Without the folder flag only the same path matches, so "/a/b/c" is refused in
  // the last case.
  for (const Case& c : std::vector<Case>{{"/a/b", "/a/b", false, true},
                                         {"/a/b/c", "/a/b", true, true},
                                         {"/a/bc", "/a/b", true, false},
                                         {"/a/b/c", "/a/b/", true, true},
                                         {"/a/b/c", "/a/b", false, false}}) {
    EXPECT_EQ(fileSyncPathMatches(QString::fromLatin1(c.file), QString::fromLatin1(c.location), c.folder), c.matches)
        << c.file << " in " << c.location;
  }
  // Only "/notes" is pinned, and only for the documents store.
  const DavRemoteStorage pinned =
      DavRemoteStorage({.username = QStringLiteral("u"), .url = QStringLiteral("https://dav.example")})
          .withPinnedPathsOf(QStringLiteral("documents"), List<QString>{QStringLiteral("/notes")});
  // Pinned and not listed yet: loading until a state arrives, then a folder counts as synced.
  FileSyncStatusView view = fileSyncStatusView(pinned, nullptr, QStringLiteral("/notes"), true);
  EXPECT_TRUE(view.pinned);
  EXPECT_TRUE(view.loading);
  // A state that has arrived but lists no files; this alone ends the loading and makes the pinned
  // folder synced.
  RemoteSyncState state{.connection = ExternalStorage(pinned)};
  view = fileSyncStatusView(pinned, &state, QStringLiteral("/notes"), true);
  EXPECT_EQ(view.status, FileSyncStatus::synced);
  EXPECT_FALSE(view.loading);
  // A file elsewhere is not pinned and shows no state.
  view = fileSyncStatusView(pinned, &state, QStringLiteral("/other.qlet"), false);
  EXPECT_FALSE(view.pinned);
  EXPECT_FALSE(view.status);
  // Only the documents store's files speak for a listed document: another
  // store's file at the same path does not.
  const SyncFile changedHere({.remote = QStringLiteral("Dav"),
                              .path = QStringLiteral("/notes/a.qlet"),
                              .localModified = QDateTime::currentDateTimeUtc()});
  // Same path, other store: the file must not lend its status to the document, which therefore
  // still waits for its own.
  state.files[SyncFileSystemType::documentStates] = {changedHere};
  view = fileSyncStatusView(pinned, &state, QStringLiteral("/notes/a.qlet"), false);
  EXPECT_FALSE(view.status);
  EXPECT_TRUE(view.loading);
  // The same file listed under documents now counts. It has a local change date and no remote one,
  // so the local side is the latest.
  state.files[SyncFileSystemType::documents] = {changedHere};
  view = fileSyncStatusView(pinned, &state, QStringLiteral("/notes/a.qlet"), false);
  EXPECT_EQ(view.status, FileSyncStatus::localLatest);
  EXPECT_TRUE(view.badge);
}

TEST_F(FilesViewTest, OnlyOnUpdatesTheBannerShowsWhileTheRunningVersionIsNewAndWhatsNewSettlesIt) {
  // Sets the version seen last to 1.0.0 before the page exists; the banner depends on comparing it
  // with the running version.
  given([](const QuilletSettings& s) {
    return s.withBannerVisibility(BannerVisibility::onlyOnUpdates).withLastVersion(QStringLiteral("1.0.0"));
  });
  QWidget window;
  window.resize(1000, 800);
  auto* home = new HomePage(HomeEnvironment{.context = context(), .navigator = &navigator}, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(home);
  window.show();
  // Until the version is known the banner stays collapsed.
  EXPECT_FALSE(home->showsBanner());
  EXPECT_EQ(home->findChild<QWidget*>(QStringLiteral("homeBanner")), nullptr);
  // The running version arrives only now. 2.0.0 is newer than the 1.0.0 seen last, so the banner
  // may appear.
  version.answer.complete(QStringLiteral("2.0.0"));
  ASSERT_TRUE(waitUntil([&] { return home->showsBanner(); }));
  // The page can decide for the banner before its widget is built, so the widget is waited for
  // separately.
  ASSERT_TRUE(waitUntil([&] { return home->findChild<QWidget*>(QStringLiteral("homeBanner")) != nullptr; }));
  auto* news = home->findChild<QPushButton*>(QStringLiteral("homeWhatsNew"));
  ASSERT_NE(news, nullptr);
  // The button carries the result of the comparison as a property.
  EXPECT_TRUE(news->property("newer").toBool());
  // The news opened: the running version is the last one seen, the banner goes.
  run(cubit->updateLastVersion());
  // Seen and running version are now equal, so nothing is new and the page follows the settings
  // without being rebuilt by the test.
  ASSERT_TRUE(waitUntil([&] { return !home->showsBanner(); }));
  EXPECT_EQ(cubit->state().lastVersion(), "2.0.0");
}

}  // namespace
}  // namespace quillet::test_support
