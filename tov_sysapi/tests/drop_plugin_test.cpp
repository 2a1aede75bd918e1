/*
 * Checks the plug-in's side: turning Qt's mime data into drop items, reporting drags over a
 * window, and answering dialog calls with Qt file dialogs. PluginTest gives the plug-in a
 * messenger of its own, sends drag events straight to the window and records what arrives at the
 * application's end. The dialog tests leave a call running as a coroutine, find the dialog on
 * screen, answer it as a user would, and then wait until the call is done. Those steps must keep
 * that order, since the call cannot finish before its dialog is closed.
 */
#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/files/system_file_dialogs.h>
#include <tov_sysapi/plugin/drop_extraction.h>
#include <tov_sysapi/plugin/qt_sysapi_plugin.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::runTask;

// Looks at the first item only. An empty list gives no types instead of failing, since value(0)
// then returns an invalid QVariant that converts to an empty map.
QStringList contentTypes(const QVariantList& items) {
  QStringList types;
  for (const QVariant& content : items.value(0).toMap().value("contents").toList())
    types.push_back(content.toMap().value("type").toString());
  return types;
}

TEST(DropExtraction, ABrowserDropGivesItsTextsInTableOrderAndAnImageAlone) {
  QMimeData browser;
  browser.setHtml("<a href='https://example.com'>x</a>");
  browser.setData("text/uri-list", "https://example.com/\r\n");
  browser.setText("https://example.com/");
  const QVariantList items = extractDropItems(browser);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(contentTypes(items), (QStringList{"text/html", "text/uri-list", "text/plain"}));

  QMimeData picture;
  picture.setData("image/png", "\x89PNG");
  picture.setData("image/jpeg", "\xff\xd8\xff");
  picture.setHtml("<img src=x>");
  // One type comes out of three: the PNG pushes aside both the JPEG and the HTML that came with
  // it.
  EXPECT_EQ(contentTypes(extractDropItems(picture)), QStringList{"image/png"});

  QMimeData jpegOnly;
  jpegOnly.setData("image/jpeg", "\xff\xd8\xff");
  EXPECT_FALSE(isAcceptedDrag(jpegOnly)) << "read when present, but no reason to take a drag";
  EXPECT_TRUE(isAcceptedDrag(browser));
}

TEST(DropExtraction, OnlyAFileManagersDropOfLocalFilesCountsAsFiles) {
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/home/u/a.png"), QUrl::fromLocalFile("/home/u/b.pdf")});
  // The text a file manager adds next to its URLs does not keep the drop from counting as files.
  files.setText("/home/u/a.png\n/home/u/b.pdf");
  const QVariantList items = extractDropItems(files);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].toMap(), (QVariantMap{{"path", "/home/u/a.png"}}));
  EXPECT_EQ(items[1].toMap(), (QVariantMap{{"path", "/home/u/b.pdf"}}));

  // A page that puts a local file on its drag is a browser's drag.
  QMimeData page;
  page.setUrls({QUrl::fromLocalFile("/etc/passwd")});
  // The URL is local, as in the file drop above; what sets this drag apart is the text/x-moz-url
  // format, present here without data, and the HTML.
  page.setData("text/x-moz-url", QByteArray());
  page.setHtml("<a href='file:///etc/passwd'>x</a>");
  EXPECT_FALSE(isFileDrop(page));
  // The local URL is then handed on as the content of a link list, not as a "path" item, so the
  // reader does not take it for a dropped file.
  EXPECT_EQ(contentTypes(extractDropItems(page)), (QStringList{"text/html", "text/uri-list"}));

  QMimeData mixed;
  // One URL that is not local is enough for the whole drop not to count as files.
  mixed.setUrls({QUrl::fromLocalFile("/home/u/a.png"), QUrl("https://example.com/b.png")});
  EXPECT_FALSE(isFileDrop(mixed));
}

// A window with the plug-in on it, and the application's end of the drop
// channel recorded.
class PluginTest : public ::testing::Test {
 protected:
  PluginTest() {
    test_support::ensureWidgetApplication();
    window.resize(300, 200);
    window.show();
    // The plug-in gets the fixture's own messenger, so neither calls nor events go through the
    // shared instance.
    plugin = std::make_unique<QtSysapiPlugin>(&window, &messenger);
    messenger.setHandler(
        sysapi::kDropChannel,
        [this](const MethodCall& call, MethodResultPtr result) {
          events.push_back(call.arguments.toMap());
          result->success();
        },
        ChannelSide::application);
  }
  void enable(QVariant value) { answer = runTask(messenger.invoke(sysapi::kDropChannel, sysapi::kSetEnabled, value)); }
  // Sends the event directly to the window, as no real drag can be started here, and returns
  // whether the plug-in accepted it. With the default action it offers a copy.
  bool dragEnter(QMimeData& mime, Qt::DropActions actions = Qt::CopyAction) {
    QDragEnterEvent enter(QPoint(30, 40), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    return enter.isAccepted();
  }
  bool drop(QMimeData& mime, Qt::DropActions actions = Qt::CopyAction) {
    QDropEvent event(QPointF(30, 40), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
    return event.isAccepted();
  }
  QStringList phases() const {
    QStringList list;
    for (const QVariantMap& event : events) list.push_back(event.value("phase").toString());
    return list;
  }

  test_support::ApplicationFirst application;
  PlatformMessenger messenger;
  QWidget window;
  // Declared after messenger and window, to which it was given pointers: members are destroyed in
  // reverse order, so the plug-in goes first.
  std::unique_ptr<QtSysapiPlugin> plugin;
  std::vector<QVariantMap> events;
  QVariant answer;
};

TEST_F(PluginTest, DragsAreReportedOnlyWhileEnabledAndOnlyForCopies) {
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
  EXPECT_FALSE(dragEnter(files)) << "disabled at first";
  EXPECT_TRUE(events.empty());
  // A value of the wrong kind is still answered with true, but it does not turn drops on.
  enable(QVariantMap{{"on", true}});
  EXPECT_EQ(answer, true);
  EXPECT_FALSE(plugin->dropEnabled()) << "only the boolean true enables";
  enable(true);
  // Refused because no copy is offered. It sends no event either: the phases below hold a single
  // hover, from the next drag.
  EXPECT_FALSE(dragEnter(files, Qt::MoveAction | Qt::LinkAction));
  EXPECT_TRUE(dragEnter(files));
  EXPECT_TRUE(drop(files));
  EXPECT_EQ(phases(), (QStringList{"hover", "drop"}));
  EXPECT_EQ(events.back().value("x"), 30.0);
  EXPECT_EQ(events.back().value("items").toList().value(0).toMap().value("path"), "/tmp/a.png");
  QMimeData empty;
  // The drag is taken although its text is empty; only the drop finds that there is no item to
  // give.
  empty.setText(QString());
  ASSERT_TRUE(dragEnter(empty));
  EXPECT_FALSE(drop(empty));
  EXPECT_EQ(phases().last(), "exit") << "a drop that yields nothing ends as an exit";
  // A method name the plug-in does not know on this channel is answered as not implemented, even
  // with a valid argument.
  EXPECT_THROW(runTask(messenger.invoke(sysapi::kDropChannel, "SetEnabled", true)), MissingPluginException);
}

TEST_F(PluginTest, DisplayMetricsComeFromTheScreenAndAnUnknownMethodIsNotImplemented) {
  const QVariant metrics = runTask(messenger.invoke(sysapi::kChannel, sysapi::kGetDisplayMetrics));
  ASSERT_TRUE(isChannelMap(metrics));
  EXPECT_GT(metrics.toMap().value("dpiX").toDouble(), 0);
  EXPECT_EQ(metrics.toMap().value("displayId"), window.screen()->name());
  EXPECT_THROW(runTask(messenger.invoke(sysapi::kChannel, "PickFiles", QVariantMap{})), MissingPluginException);
  try {
    // The method is known, but its argument is no map: the call must fail with an error of its
    // own, not as if the plug-in were missing.
    runTask(messenger.invoke(sysapi::kChannel, sysapi::kPickFiles, QVariant("not a map")));
    ADD_FAILURE();
  } catch (const PlatformException& error) {
    EXPECT_EQ(error.code(), "invalid_arguments");
  }
}

// A dialog call left running while the test answers its dialog.
struct PendingCall {
  // Starts as a text because a cancelled dialog answers null; a null here therefore means that an
  // answer came.
  QVariant value = QStringLiteral("unanswered");
  std::optional<PlatformException> error;
  bool done = false;
};
// The strings and arguments are taken by value, so that they live in the coroutine's frame;
// references to the caller's temporaries would dangle once the call is suspended. The messenger
// and the PendingCall are only pointed to and must outlive the call. An error is stored instead of
// thrown, so done is set on both paths.
QCoro::Task<> callInto(PlatformMessenger* messenger, QString method, QVariant arguments, PendingCall* call) {
  try {
    auto asking = messenger->invoke(sysapi::kChannel, method, arguments);
    call->value = co_await asking;
  } catch (const PlatformException& error) {
    call->error = error;
  }
  call->done = true;
}

// The one file dialog the plug-in shows, once it is up.
QFileDialog* openDialog() {
  // Stays null when no dialog shows up before qWaitFor gives up, which is why its result can be
  // ignored and why callers assert on the pointer. The wait also runs the event loop that the
  // pending call needs.
  QFileDialog* found = nullptr;
  (void)QTest::qWaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) found = dialog;
    return found != nullptr;
  });
  return found;
}

TEST_F(PluginTest, OneDialogAtATimeAndTheSaveDialogKeepsItsExtension) {
  QTemporaryDir dir;
  PendingCall save;
  auto running = callInto(&messenger, sysapi::kGetSavePath,
                          QVariantMap{{"name", "Photo.png"}, {"extension", "png"}, {"title", "Export"}}, &save);
  QFileDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Export");
  EXPECT_TRUE(plugin->dialogOpen());
  try {
    // The first dialog is still open, so a second call, even for another kind of dialog, is
    // refused at once instead of being queued.
    runTask(messenger.invoke(sysapi::kChannel, sysapi::kPickDirectory, QVariantMap{}));
    ADD_FAILURE();
  } catch (const PlatformException& busy) {
    EXPECT_EQ(busy.code(), "dialog_in_progress");
  }
  // A name typed with another extension gets the required one.
  dialog->setDirectory(dir.path());
  dialog->selectFile(dir.filePath("Photo.JPG"));
  // QFileDialog makes accept protected, while QDialog has it public; it is virtual, so the call
  // through the base still runs the file dialog's own version.
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return save.done; }));
  ASSERT_FALSE(save.error);
  EXPECT_EQ(save.value, dir.filePath("Photo.JPG.png"));
  EXPECT_FALSE(plugin->dialogOpen());
}

TEST_F(PluginTest, AnExtendedNameThatExistsOpensTheDialogAgainOnIt) {
  QTemporaryDir dir;
  // The file the extended name will hit: the user chooses Photo.JPG, which does not exist, and the
  // added .png makes it Photo.JPG.png, which does. The dialog itself never saw that name, so it
  // could not ask about it.
  QFile existing(dir.filePath("Photo.JPG.png"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  PendingCall save;
  auto running =
      callInto(&messenger, sysapi::kGetSavePath, QVariantMap{{"name", "Photo.png"}, {"extension", "png"}}, &save);
  QFileDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  dialog->setDirectory(dir.path());
  dialog->selectFile(dir.filePath("Photo.JPG"));
  static_cast<QDialog*>(dialog)->accept();
  // Accepting hides the dialog, so being visible again means that it was reopened for the same
  // call.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
  EXPECT_FALSE(save.done) << "not answered yet";
  EXPECT_EQ(dialog->selectedFiles().value(0), dir.filePath("Photo.JPG.png"));
  dialog->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return save.done; }));
  EXPECT_TRUE(save.value.isNull()) << "a cancel after asking again is still a cancel";
}

TEST_F(PluginTest, AnOpenDialogAnswersItsFilesInOrderAndAnAcceptWithoutFilesIsAnError) {
  QTemporaryDir dir;
  // Each file is created empty and closed at the end of its round. They must exist, as the
  // dialog's mode accepts existing files only.
  for (const char* name : {"a.png", "b.png"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  PendingCall pick;
  auto running = callInto(&messenger, sysapi::kPickFiles,
                          QVariantMap{{"extensions", QVariantList{"png"}}, {"multiple", true}}, &pick);
  QFileDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->nameFilters().value(0), "*.png (*.png)");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  dialog->setDirectory(dir.path());
  // Several names go into the dialog's name field in quotes, parted by spaces.
  dialog->selectFile("\"a.png\" \"b.png\"");
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pick.done; }));
  const QVariantList files = pick.value.toList();
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].toMap(), sysapi::selectedFileEntry(dir.filePath("a.png")));
  EXPECT_EQ(files[1].toMap().value("name"), "b.png");

  // Accepted with no selection to give: an error, never a cancel.
  QPointer<QFileDialog> first = dialog;
  // The answer can arrive before the dialog is deleted. Waiting for the guarded pointer to clear
  // keeps openDialog from finding the old dialog in place of the new one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }));
  PendingCall nothing;
  auto runningAgain = callInto(&messenger, sysapi::kPickFiles, QVariantMap{{"multiple", true}}, &nothing);
  QFileDialog* again = openDialog();
  ASSERT_TRUE(again);
  again->setDirectory(dir.path());
  // Calls done, not accept, so the dialog closes as accepted without accept's own check of the
  // selected names.
  static_cast<QDialog*>(again)->done(QDialog::Accepted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nothing.done; }));
  ASSERT_TRUE(nothing.error);
  EXPECT_EQ(nothing.error->message(), "Cannot read the selected files");
}

// What the application's side of a picker answered.
struct PendingPick {
  std::vector<SelectedFile> files;
  bool done = false;
};
// The pointers must stay valid until done is set; the extensions are held by the coroutine itself.
QCoro::Task<> pickInto(SystemFileDialogs* dialogs, QStringList extensions, PendingPick* pick) {
  auto asking = dialogs->pickFiles(std::move(extensions), false, QString("OneNote"));
  pick->files = co_await asking;
  pick->done = true;
}

TEST_F(PluginTest, ThePickersExtensionsReachTheDialogAsItsFilter) {
  // As the application asks: through the file dialogs of its side.
  SystemFileDialogs dialogs(&messenger);
  PendingPick pick;
  auto picking = pickInto(&dialogs, {"one", "onepkg", "onetoc2"}, &pick);
  QFileDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "OneNote");
  // Both the label and the patterns come from the same list: joined by semicolons in the label,
  // and by spaces inside the parentheses, where Qt reads the patterns.
  EXPECT_EQ(dialog->nameFilters(), QStringList{"*.one;*.onepkg;*.onetoc2 (*.one *.onepkg *.onetoc2)"});
  dialog->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pick.done; }));
  // A cancel reaches the application as an empty list, not as an error.
  EXPECT_TRUE(pick.files.empty());
}

}  // namespace
}  // namespace quillet
