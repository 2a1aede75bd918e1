#include <application/api/messages/user_messages.h>
#include <application/models/document_defaults.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/files/file_action.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/views/files/files_view.h>
#include <application/views/home/home_layout.h>
#include <application/views/home/home_page.h>
#include <application/views/home/quickstart_view.h>
#include <application/views/navigation/page_navigator.h>
#include <application/widgets/files/file_name_display.h>
#include <application/widgets/plain_text.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/typed_directory_file_system.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

#include <stdexcept>

namespace quillet::test_support {
namespace {

class FilesRecordedMessages : public UserMessages {
 public:
  void show(UserMessage message) override { texts << message.text; }
  QStringList texts;
};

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

class FilesViewTest : public StorageTest {
 protected:
  FilesViewTest() {
    ensureGuiApplication();
    writeBytes(documents() + "/a/b/note.qlet", DocumentDefaults::createDocument("Note").exportAsBytes());
    writeBytes(documents() + "/B.qlet", DocumentDefaults::createDocument("Upper").exportAsBytes());
    writeBytes(documents() + "/c.qlet", DocumentDefaults::createDocument("Lower").exportAsBytes());
  }
  ~FilesViewTest() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(widget)) delete widget;
    }
  }
  QString documents() const { return data + QStringLiteral("/Documents"); }
  FileEntityContext context() { return {.settings = cubit.get(), .fileSystem = fs.get(), .messages = &messages}; }

  // Turns the event loop and the settings' clock until the condition holds.
  bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      scheduler.runDue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  std::unique_ptr<FilesView> view(FilesViewOptions options = {}) {
    auto files = std::make_unique<FilesView>(FilesViewEnvironment{context(), &navigator}, std::move(options));
    files->resize(900, 700);
    files->show();
    EXPECT_TRUE(waitUntil([&] { return files->isListed(); }));
    return files;
  }
  static QStringList names(const FilesView& files) {
    QStringList shown;
    for (FileEntityItem* item : files.items()) shown << baseNameOfPath(item->entry().location().path());
    return shown;
  }
  template <class Dialog>
  Dialog* openDialog(const QString& name = QString()) {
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
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(text);
    dialog->submit();
  }

  FilesRecordedMessages messages;
  FilesRecordedNavigator navigator;
};

TEST_F(FilesViewTest, AFolderListsFoldersFirstThenNamesAndOpensWhatIsTapped) {
  run(cubit->changeSortBy(SortBy::name));
  run(cubit->changeSortOrder(SortOrder::ascending));
  auto files = view();
  EXPECT_EQ(names(*files), (QStringList{"a", "B.qlet", "c.qlet"}));
  EXPECT_FALSE(files->upButton()->isEnabled());

  files->searchField()->setText(QStringLiteral("QLET"));
  EXPECT_EQ(names(*files), (QStringList{"B.qlet", "c.qlet"}));
  files->searchField()->clear();

  // A folder's path lists it; the up button leads back.
  files->setLocation(QStringLiteral("a/b"));
  ASSERT_TRUE(waitUntil([&] { return names(*files) == QStringList{"note.qlet"}; })) << names(*files).join(",").toStdString();
  EXPECT_TRUE(files->upButton()->isEnabled());
  files->upButton()->click();
  ASSERT_TRUE(waitUntil([&] { return names(*files) == QStringList{"b"}; }));
  EXPECT_EQ(files->location(), "a");

  // A tapped file opens its route.
  files->setLocation(QString());
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("c.qlet"); }));
  FileEntityItem* c = files->items().back();
  QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(waitUntil([&] { return !navigator.pushed.isEmpty(); }));
  EXPECT_EQ(navigator.pushed.front(), "/local/c.qlet?type=note") << navigator.pushed.front().toStdString();
}

TEST_F(FilesViewTest, ANewFolderAndANewNoteAppearAndTheNoteIsAFreeName) {
  auto files = view();
  runFileAction(QStringLiteral("new folder"), files->createFolder(), &messages);
  answerName(QStringLiteral("Work"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("Work"); })) << names(*files).join(",").toStdString();
  EXPECT_TRUE(QFileInfo(documents() + "/Work").isDir());

  for (int i = 0; i < 2; ++i) {
    runFileAction(QStringLiteral("new note"), files->createNote(), &messages);
    answerName(QStringLiteral("c"));
  }
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(documents() + "/c (1).qlet"); }));
  runFileAction(QStringLiteral("raw note"), files->createNote(true), &messages);
  answerName(QStringLiteral("raw"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("raw.tqlet"); }));
  EXPECT_TRUE(QFile::exists(documents() + "/raw.tqlet"));
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
}

TEST_F(FilesViewTest, RenamingAndDeletingGoThroughTheStoreAndTheListingFollows) {
  run(cubit->addRecentHistory(AssetLocation::local(QStringLiteral("/c.qlet"))));
  auto files = view();
  FileEntityItem* c = nullptr;
  for (FileEntityItem* item : files->items()) {
    if (item->entry().location().path() == "/c.qlet") c = item;
  }
  ASSERT_NE(c, nullptr);
  c->rename();
  answerName(QStringLiteral("renamed"));
  ASSERT_TRUE(waitUntil([&] { return names(*files).contains("renamed.qlet"); })) << names(*files).join(",").toStdString();
  EXPECT_FALSE(QFile::exists(documents() + "/c.qlet"));
  // The recent history follows the file.
  ASSERT_TRUE(waitUntil([&] { return cubit->state().history().size() == 1; }));
  EXPECT_EQ(cubit->state().history().front().path(), "/renamed.qlet");

  // Several selected entries go together after the confirmation.
  files->setSelected(QStringLiteral("/renamed.qlet"), true);
  files->setSelected(QStringLiteral("/B.qlet"), true);
  EXPECT_TRUE(files->selectionBar()->isVisibleTo(files.get()));
  EXPECT_FALSE(files->locationBar()->isVisibleTo(files.get()));
  runFileAction(QStringLiteral("delete"), files->deleteSelection(), &messages);
  auto* confirm = openDialog<QDialog>(QStringLiteral("deleteConfirmation"));
  ASSERT_NE(confirm, nullptr);
  confirm->findChild<QPushButton*>(QStringLiteral("deleteConfirm"))->click();
  ASSERT_TRUE(waitUntil([&] { return names(*files) == QStringList{"a"}; })) << names(*files).join(",").toStdString();
  EXPECT_FALSE(QFile::exists(documents() + "/B.qlet"));
  EXPECT_TRUE(files->selection().isEmpty());
}

TEST_F(FilesViewTest, TheInvertedSelectionHoldsTheOthers) {
  auto files = view();
  files->setSelected(QStringLiteral("/B.qlet"), true);
  files->invertSelection();
  EXPECT_EQ(files->selection(), (QSet<QString>{"/a", "/c.qlet"}));
}

TEST_F(FilesViewTest, AFolderDroppedOnItsOwnChildIsRefusedAndAFileMovesIntoAFolder) {
  auto files = view();
  runFileAction(QStringLiteral("move"), files->moveInto(QStringLiteral("/a"), QStringLiteral("a/b")), &messages);
  ASSERT_TRUE(waitUntil([&] { return !messages.texts.isEmpty(); }));
  EXPECT_EQ(messages.texts.front(), "A folder cannot be moved into itself");
  EXPECT_TRUE(QFile::exists(documents() + "/a/b/note.qlet"));

  runFileAction(QStringLiteral("move"), files->moveInto(QStringLiteral("/c.qlet"), QStringLiteral("a")), &messages);
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(documents() + "/a/c.qlet"); }));
  EXPECT_TRUE(waitUntil([&] { return !names(*files).contains("c.qlet"); }));
}

TEST_F(FilesViewTest, TheMoveDialogRenamesMovesAndRefusesAFolderIntoItself) {
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = fs->buildDocumentSystem();
  run(store->initialize());
  {
    // One file with a new name and its folder kept: a rename.
    FileSystemAssetMoveDialog dialog(nullptr, {AssetLocation::local(QStringLiteral("/a/b/note.qlet"))}, store, *fs,
                                     &messages);
    EXPECT_EQ(dialog.selectedPath(), "/a/b");
    EXPECT_EQ(dialog.nameField()->text(), "note");
    dialog.nameField()->setText(QStringLiteral("x"));
    run(dialog.run(false));
    ASSERT_EQ(dialog.result().size(), 1u);
    EXPECT_EQ(dialog.result().front().path(), "/a/b/x.qlet");
    EXPECT_TRUE(QFile::exists(documents() + "/a/b/x.qlet"));
  }
  {
    FileSystemAssetMoveDialog dialog(nullptr, {AssetLocation::local(QStringLiteral("/a"))}, store, *fs, &messages);
    dialog.selectPath(QStringLiteral("/a/b"));
    run(dialog.run(false));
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
    EXPECT_EQ(dialog.nameField(), nullptr);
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
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw std::runtime_error("disk gone");
      }(),
      &messages));
  EXPECT_FALSE(completed);
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_EQ(messages.texts.front(), "Error: disk gone");
}

TEST(HomeLayoutTest, ScreenClassesFollowTheShortestSideAndTheWidth) {
  struct Case {
    QSize size;
    HomeLayout expected;
  };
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
  QWidget window;
  window.resize(1300, 800);
  HomeEnvironment environment{.context = context(), .navigator = &navigator};
  auto* home = new HomePage(environment, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(4, 4, 4, 4);  // a frame, as the window's own
  layout->addWidget(home);
  window.show();
  ASSERT_TRUE(home->layoutClass().desktop);
  ASSERT_NE(home->filesView(), nullptr);
  ASSERT_NE(home->quickstart(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return home->quickstart()->isLoaded(); }));
  // No favourites: the two plain core templates.
  EXPECT_EQ(home->quickstart()->cards().size(), 2);
  // Side by side: the quick start stands right of the files.
  EXPECT_GT(home->quickstart()->mapTo(home, QPoint()).x(), home->filesView()->mapTo(home, QPoint()).x() + 300);

  window.resize(599, 900);
  ASSERT_TRUE(waitUntil([&] { return home->layoutClass().mobile; }));
  EXPECT_EQ(home->filesView(), nullptr);  // the home tab has none
  EXPECT_NE(home->findChild<QWidget*>(QStringLiteral("homeNavigation")), nullptr);
  home->setTab(HomeTab::files);
  EXPECT_NE(home->filesView(), nullptr);

  // A quick-start card opens a new document made from its template.
  home->setTab(HomeTab::home);
  ASSERT_TRUE(waitUntil([&] { return home->quickstart() && home->quickstart()->isLoaded(); }));
  home->quickstart()->cards().front()->click();
  ASSERT_EQ(navigator.pushed.size(), 1);
  EXPECT_TRUE(navigator.pushed.front().startsWith("/new?remote")) << navigator.pushed.front().toStdString();
  EXPECT_NE(std::any_cast<NoteData>(&navigator.extras.front()), nullptr);
}

}  // namespace
}  // namespace quillet::test_support
