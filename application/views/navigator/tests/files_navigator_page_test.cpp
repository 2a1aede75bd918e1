// The navigator's files page beside a document opened from a real data
// directory: it browses that document's folder in a narrow list, and opening
// another document saves this one first and replaces the editor's route.

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/models/document_defaults.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/files/file_entity_item.h>
#include <application/views/files/files_view.h>
#include <application/views/navigation/page_navigator.h>
#include <application/views/navigator/files_navigator_page.h>

#include <application/api/messages/user_messages.h>
#include <application/dialogs/password_dialog.h>
#include <application/views/editor/read_only_preview.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace quillet::test_support {
namespace {

// Keeps replaced routes (gone) apart from stacked ones (pushed), so a test can tell which of the
// two the page asked for. The std::any argument is dropped, so just the location can be checked.
class PagesRecorder : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  void go(const QString& location, std::any) override { gone << location; }
  void push(const QString& location, std::any) override { pushed << location; }
  QStringList gone, pushed;
};

// Holds one open document and the files page beside it. Teardown order matters here, because the
// page works on sources that come from the open document and from this fixture.
class FilesNavigatorPageTest : public StorageTest {
 protected:
  // fs stays the owner of the file system. The empty deleter lets it be handed on as a shared_ptr
  // without being deleted a second time when the last copy goes.
  FilesNavigatorPageTest() : shared(fs.get(), [](QuilletFileSystem*) {}) {
    ensureChromeApplication();
    // Two notes go into Work and one into the root, so a listing of Work can be told from one of
    // the root: c.qlet must not turn up in it.
    for (const char* path : {"/Work/a.qlet", "/Work/b.qlet", "/c.qlet"})
      writeBytes(data + "/Documents" + path, DocumentDefaults::createDocument("Note").exportAsBytes());
  }
  // The page goes before the document whose bloc and cubits it was given. The reset is also needed
  // because members are destroyed in reverse order, which would end pages while page still held a
  // pointer to it. The document is closed unless a test has closed it already.
  ~FilesNavigatorPageTest() override {
    page.reset();
    if (doc && !doc->isClosed()) run(doc->close());
  }

  // The sources of a page beside the open a.qlet.
  NavigatorSources sourcesOf(EditorController& controller) {
    // Needs doc to be open, since the bloc comes from it. settings, fileSystem and pages are plain
    // pointers to objects the fixture keeps.
    return {.bloc = doc->bloc(),
            .transform = controller.transformCubit(),
            .view = controller.viewCubit(),
            .settings = cubit.get(),
            .fileSystem = fs.get(),
            .pages = &pages,
            // Named without the leading slash, as an entry opened from a
            // listing may be.
            .documentLocation = [] { return AssetLocation::local("Work/a.qlet"); }};
  }

  std::shared_ptr<QuilletFileSystem> shared;
  std::unique_ptr<EditorDocument> doc;
  std::unique_ptr<FilesNavigatorPage> page;
  PagesRecorder pages;
};

TEST_F(FilesNavigatorPageTest, ItBrowsesTheDocumentsFolderAndOpeningAnotherSavesThenReplacesTheRoute) {
  const AssetLocation opened = AssetLocation::local(QStringLiteral("/Work/a.qlet"));
  run(openInto(&doc, cubit.get(), shared, {.location = opened, .scheduler = &scheduler, .workers = &workers}));
  EditorController& controller = doc->controller();
  page = std::make_unique<FilesNavigatorPage>(sourcesOf(controller));
  page->resize(350, 700);
  page->show();
  FilesView* files = page->files();
  // The listing arrives later than the page does, so location and items are read after isListed.
  ASSERT_TRUE(waitFor([&] { return files->isListed(); }));
  EXPECT_EQ(files->location(), "Work");
  QStringList names;
  for (FileEntityItem* item : files->items()) names << QFileInfo(item->entry().location().path()).fileName();
  // Sorted because the test checks which files are listed, not in what order.
  names.sort();
  EXPECT_EQ(names, (QStringList{"a.qlet", "b.qlet"}));
  for (FileEntityItem* item : files->items())
    EXPECT_EQ(item->property("active").toBool(), item->entry().location().path().endsWith("a.qlet"))
        << "the open document's entry is marked";
  EXPECT_FALSE(files->recentFiles()) << "no recent strip in the narrow form";

  const QString stored = data + "/Documents/Work/a.qlet";
  const QDateTime before = QFileInfo(stored).lastModified();
  // Nothing was edited, so the save is forced. The write gives the file a new time, which becomes
  // the baseline for the last check of this test.
  run(doc->bloc().save(true));
  ASSERT_TRUE(waitFor([&] { return QFileInfo(stored).lastModified() != before; })) << "a forced save writes";
  const QDateTime saved = QFileInfo(stored).lastModified();
  // Opening b.qlet has to deal with a.qlet first. As a.qlet has no changes since the forced save,
  // its file time must still equal the baseline afterwards.
  run(page->open(AssetLocation::local(QStringLiteral("/Work/b.qlet"))));
  ASSERT_EQ(pages.gone.size(), 1) << "the editor's route is replaced, not stacked";
  EXPECT_TRUE(pages.gone.front().contains("b.qlet")) << pages.gone.front().toStdString();
  EXPECT_TRUE(pages.pushed.isEmpty());
  EXPECT_EQ(QFileInfo(stored).lastModified(), saved) << "an unchanged document is not written again";
}

// An encrypted note in the list asks its own password (there is no
// connection password) until it opens, then shows read-only; a cancelled
// question says it is encrypted; the open note's own row shows nothing more.
TEST_F(FilesNavigatorPageTest, AnEncryptedNoteAsksItsPasswordUntilItOpensAndTheOpenNoteShowsNothingMore) {
  // With a password set, exportAsBytes yields an encrypted note. It lies beside a.qlet, in the
  // folder the page lists.
  writeBytes(data + "/Documents/Work/secret.qlet",
             DocumentDefaults::createDocument("Secret").changePassword(QString("pw")).exportAsBytes());
  const AssetLocation opened = AssetLocation::local(QStringLiteral("/Work/a.qlet"));
  run(openInto(&doc, cubit.get(), shared, {.location = opened, .scheduler = &scheduler, .workers = &workers}));
  EditorController& controller = doc->controller();
  QStringList previewed;
  // Collects the texts the user would see. shown below is a reference to this list, so it also
  // reflects messages that come later.
  struct Recorded : UserMessages {
    void show(UserMessage message) override { texts << message.text; }
    QStringList texts;
  } messages;
  const QStringList& shown = messages.texts;
  NavigatorSources sources = sourcesOf(controller);
  sources.messages = &messages;
  // Takes the place of the real preview with an empty label and notes the path. The length of
  // previewed therefore tells how many times a note got as far as being shown.
  sources.previewDocument = [&](const ReadOnlyPreview& preview, QWidget* parent) -> QWidget* {
    previewed << preview.location.path();
    return new QLabel(parent);
  };
  page = std::make_unique<FilesNavigatorPage>(sources);
  page->resize(350, 700);
  page->show();
  // The questions as they come are answered in turn; none: cancelled.
  QList<std::optional<QString>> answers{QString("wrong"), QString("pw"), std::nullopt};
  // Counts the questions and is also the index of the next answer. QList::value gives a default
  // value past the end, here an empty optional, so a fourth question would be cancelled too.
  int asked = 0;
  // run does not return while a password question is open, so the answers have to come from the
  // event loop.
  QTimer answering;
  answering.setInterval(5);
  QObject::connect(&answering, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<PasswordDialog*>(window);
      // The timer fires again after 5 ms, when an answered dialog may still be among the top-level
      // widgets. The property keeps one dialog from using up two answers.
      if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) continue;
      dialog->setProperty("answered", true);
      const std::optional<QString> answer = answers.value(asked++);
      if (!answer) {
        dialog->reject();
        continue;
      }
      dialog->passwordField()->setText(*answer);
      dialog->submit();
    }
  });
  answering.start();
  const AssetLocation secret = AssetLocation::local(QStringLiteral("/Work/secret.qlet"));
  run(page->showPreview(secret));
  // "wrong" is refused and leads to a second question, which "pw" answers. The retry shows no
  // message.
  EXPECT_EQ(asked, 2) << "asked again after the wrong password";
  EXPECT_EQ(previewed, QStringList{"/Work/secret.qlet"});
  EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();

  page->closePreview();
  // The password accepted before is not reused: the same note asks again. The third answer is
  // empty, so the dialog is rejected, previewed stays at one and the message appears.
  run(page->showPreview(secret));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(previewed.size(), 1);
  EXPECT_EQ(shown, QStringList{"Encrypted"});

  run(page->showPreview(opened));
  EXPECT_EQ(previewed.size(), 1) << "the open note is not previewed";
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace quillet::test_support
