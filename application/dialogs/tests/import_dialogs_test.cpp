// The dialogs of an import, driven as a user would: real widgets, offscreen.

#include <application/dialogs/camera_dialog.h>
#include <application/dialogs/import_confirmations.h>
#include <application/dialogs/import_pages_dialog.h>
#include <application/dialogs/loading_dialog.h>
#include <application/dialogs/password_dialog.h>
#include <application/dialogs/select_pages_dialog.h>
#include <application/renderers/tests/render_test_support.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillet {
namespace {

// Pages that count what was drawn.
class CountingPreviews : public PdfPreviews {
 public:
  explicit CountingPreviews(int count) : count_(count) {}
  int pageCount() const override { return count_; }
  QSizeF pageSize(int) const override { return {612, 792}; }
  // The counter rises as soon as the call is made, because a QCoro task runs its body without
  // waiting to be awaited. The result is ready at once, so no test has to wait for a drawing.
  QCoro::Task<QImage> preview(int) override {
    ++drawn;
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    co_return image;
  }
  int drawn = 0;

 private:
  int count_;
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    test_support::ensureGuiApplication();
    window.resize(900, 700);
  }
  // Parent of every dialog in these tests. A dialog made on the stack of a test body is destroyed
  // before this member, so it leaves its parent first and is not deleted a second time.
  QWidget window;
};

TEST_F(DialogTest, PageSelectionFollowsTheRangeFieldAndTheChecks) {
  std::vector<SelectablePage> pages;
  // Labels are empty and keys are the zero-based index as text, so page 1 has the key "0" and page
  // 10 the key "9". The field counts from one, the keys from zero.
  for (int i = 0; i < 10; ++i) pages.push_back({QString(), QString::number(i)});
  SelectPagesDialog dialog(&window, pages, {"0", "99"});
  EXPECT_EQ(dialog.rangeField()->text(), "1") << "keys of no page are dropped";

  // Typed after the "1" already in the field, so the whole text reads "1-3, 5": pages 1, 2, 3 and
  // 5, which are the keys 0, 1, 2 and 4.
  QTest::keyClicks(dialog.rangeField(), "-3, 5");
  EXPECT_EQ(dialog.selectedKeys(), (QStringList{"0", "1", "2", "4"}));
  // isHidden reads the label's own flag, so it answers even while the dialog is not on screen.
  // isVisible would be false for any child of an unshown window.
  EXPECT_TRUE(dialog.rangeError()->isHidden());
  EXPECT_EQ(dialog.countLabel()->text(), "4 pages");

  QTest::keyClick(dialog.rangeField(), Qt::Key_Comma);
  EXPECT_FALSE(dialog.rangeError()->isHidden()) << "an item is missing after the comma";
  EXPECT_EQ(dialog.selectedKeys().size(), 4) << "an invalid text keeps the selection";
  // Each fault says what is wrong with the text.
  const std::pair<const char*, const char*> faults[] = {
      {"1-3, 5,", "A comma or semicolon has no page number beside it."},
      {"1-2-3", "Write a range as two page numbers with a dash between them, as in 1-3."},
      {"1, x", "“x” is not a page number."},
      {"2-12", "“2-12” is outside the pages 1 to 10."},
  };
  for (const auto& [text, message] : faults) {
    dialog.rangeField()->setText(QString::fromUtf8(text));
    // The signal is emitted directly in place of an Enter key, so the text is judged as a finished
    // entry and the message can be compared.
    Q_EMIT dialog.rangeField()->returnPressed();
    EXPECT_EQ(dialog.rangeError()->text(), QString::fromUtf8(message)) << text;
  }
  // Puts a valid text back, so the next step starts from pages 1, 2, 3 and 5 and not from the last
  // faulty entry.
  dialog.rangeField()->setText("1-3, 5");
  Q_EMIT dialog.rangeField()->returnPressed();

  // Row 1 is page 2. Taking it out of 1-3 breaks the range into two single pages, so the field is
  // rewritten from the checks as "1, 3, 5".
  dialog.list()->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dialog.rangeField()->text(), "1, 3, 5");
  EXPECT_TRUE(dialog.rangeError()->isHidden());

  // An empty text is a valid choice of no pages. Unlike a faulty text it does clear the selection,
  // and with nothing chosen the select button is disabled.
  dialog.rangeField()->clear();
  EXPECT_TRUE(dialog.selectedKeys().isEmpty());
  EXPECT_FALSE(dialog.selectButton()->isEnabled());
  dialog.selectAllButton()->click();
  EXPECT_EQ(dialog.selectedKeys().size(), 10);
  EXPECT_EQ(dialog.rangeField()->text(), "1-10");
}

TEST_F(DialogTest, APageLabelledByItsPositionIsListedOnce) {
  SelectPagesDialog dialog(&window, {{"Page 1", "a"}, {"Cover", "b"}, {QString(), "c"}}, {});
  QStringList rows;
  for (int i = 0; i < dialog.list()->count(); ++i) rows << dialog.list()->item(i)->text();
  // A row shows the label and, below it, the position. The second line is left out when the label
  // already equals it, as with "Page 1" in first place. An empty label falls back to "Page".
  EXPECT_EQ(rows, (QStringList{"Page 1", "Cover\nPage 2", "Page\nPage 3"}));
}

TEST_F(DialogTest, PdfPagesStartAllChosenAndToggleToTheEnd) {
  auto previews = std::make_shared<CountingPreviews>(4);
  ImportPagesDialog dialog(&window, previews, QString("Scan"), true);
  PageDialogCallback start = dialog.result();
  // Page numbers in the result are zero-based and stand in the order of choosing, which at the
  // start is the order of the file.
  EXPECT_EQ(start.pages, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(start.createAreas && start.createPresets && start.spreadToPages);
  EXPECT_FALSE(start.invert);
  EXPECT_EQ(start.background, 0x00FFFFFFu);
  EXPECT_EQ(start.name, "Scan");

  // The first toggle takes page 1 out, leaving 0, 2, 3. The second adds it again at the end, so
  // the order of choosing is kept and not sorted.
  dialog.toggle(1);
  dialog.toggle(1);
  EXPECT_EQ(dialog.result().pages, (std::vector<int>{0, 2, 3, 1}));
  // All four pages are chosen at this point, so inverting leaves none.
  dialog.invertSelection();
  EXPECT_TRUE(dialog.result().pages.empty());
  EXPECT_EQ(dialog.title()->text(), "No pages");

  // The background is one number with the alpha in its top byte and the colour in the lower three.
  // Alpha 128 is 0x80, which above 0x123456 gives 0x80123456. Each setter must leave the other's
  // bytes alone.
  dialog.setBackgroundAlpha(128);
  dialog.setBackgroundColor(0x123456);
  EXPECT_EQ(dialog.result().background, 0x80123456u) << "the colour keeps the alpha";
  dialog.setBackgroundAlpha(255);
  EXPECT_EQ(dialog.result().background, 0xFF123456u) << "the alpha keeps the colour";
}

TEST_F(DialogTest, APdfOfThousandsOfPagesDrawsOnlyThePreviewsShown) {
  auto previews = std::make_shared<CountingPreviews>(2000);
  ImportPagesDialog dialog(&window, previews, std::nullopt, false);
  dialog.show();
  // Lets the event loop run so that the list is laid out and shown. The repaint that follows
  // paints at once, so at least one preview has been requested when the counter is read.
  QTest::qWait(50);
  dialog.view()->viewport()->repaint();
  EXPECT_GT(previews->drawn, 0);
  // The bound is a tenth of the 2000 pages: loose enough for any sensible row size, yet far below
  // what drawing every page would count.
  EXPECT_LT(previews->drawn, 200) << "previews are drawn as the list shows them";
}

TEST_F(DialogTest, PasswordsAreCheckedOnSubmit) {
  {
    PasswordDialog dialog(&window, {.title = "Open", .label = "Password"});
    dialog.submit();
    EXPECT_FALSE(dialog.passwordError()->isHidden());
    EXPECT_EQ(dialog.passwordError()->text(), "This value should not be empty");
    // A single blank is not empty, and it comes back unchanged: trimming would turn it into a
    // refused entry and lock out documents whose password is made of blanks.
    dialog.passwordField()->setText(" ");
    dialog.submit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "blanks are a password";
    EXPECT_EQ(dialog.password(), " ");
  }
  {
    PasswordDialog dialog(&window, {.title = "Encrypt", .label = "Password", .confirm = true});
    // Both fields are empty and therefore equal, so only the emptiness of the first is reported,
    // not a mismatch.
    dialog.submit();
    EXPECT_FALSE(dialog.passwordError()->isHidden());
    EXPECT_TRUE(dialog.confirmError()->isHidden()) << "two empty fields fail on the first only";
    dialog.passwordField()->setText("one");
    dialog.confirmField()->setText("two");
    // The first field is now filled, so its earlier error has to go, while "one" against "two"
    // puts the new error under the second field and keeps the dialog from being accepted.
    dialog.submit();
    EXPECT_TRUE(dialog.passwordError()->isHidden());
    EXPECT_EQ(dialog.confirmError()->text(), "The passwords do not match");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  {
    // Asked again after a refused password: why, under the field, which stays empty.
    PasswordDialog dialog(&window, {.title = "Open", .label = "Password", .error = "The password is wrong"});
    // The reason is on show before anything is submitted. It must not block the next try: a filled
    // field is accepted on submit.
    EXPECT_FALSE(dialog.passwordError()->isHidden());
    EXPECT_EQ(dialog.passwordError()->text(), "The password is wrong");
    EXPECT_TRUE(dialog.password().isEmpty());
    dialog.passwordField()->setText("again");
    dialog.submit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

TEST_F(DialogTest, EachPasswordFieldShowsAndHidesOnItsOwnWithAnIconPerState) {
  PasswordDialog dialog(&window, {.title = "Encrypt", .label = "Password", .confirm = true});
  auto* showFirst = dialog.findChild<QAction*>("passwordFieldVisibility");
  auto* showSecond = dialog.findChild<QAction*>("confirmFieldVisibility");
  ASSERT_TRUE(showFirst && showSecond);
  // QIcon has no equality operator, so the icon is rendered and its pixels are compared. This
  // first image is the reference for both later states.
  const QImage hiddenLook = showFirst->icon().pixmap(20).toImage();
  EXPECT_FALSE(hiddenLook.isNull()) << "the button draws something";
  EXPECT_EQ(showFirst->toolTip(), "Show");
  showFirst->trigger();
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(dialog.confirmField()->echoMode(), QLineEdit::Password) << "the other field stays hidden";
  EXPECT_EQ(showFirst->toolTip(), "Hide");
  EXPECT_EQ(showSecond->toolTip(), "Show");
  EXPECT_NE(showFirst->icon().pixmap(20).toImage(), hiddenLook) << "the icon follows the state";
  // A second trigger has to restore the echo mode and the very same picture, so the action works
  // as a switch between two states.
  showFirst->trigger();
  EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(showFirst->icon().pixmap(20).toImage(), hiddenLook);
}

TEST_F(DialogTest, TheDocumentChooserListsInTickingOrder) {
  NoteImportDialog dialog(&window, {"A", "B", "C"}, {"P", "Q"});
  EXPECT_EQ(dialog.choice().pages, (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(dialog.choice().packs.isEmpty());
  // Unticking and ticking A moves it behind B and C, so the result follows the ticks and not the
  // rows. For the packs, P and Q are ticked and P is dropped, which leaves Q alone.
  dialog.pageList()->item(0)->setCheckState(Qt::Unchecked);
  dialog.pageList()->item(0)->setCheckState(Qt::Checked);
  dialog.packList()->item(0)->setCheckState(Qt::Checked);
  dialog.packList()->item(1)->setCheckState(Qt::Checked);
  dialog.packList()->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dialog.choice().pages, (QStringList{"B", "C", "A"}));
  EXPECT_EQ(dialog.choice().packs, QStringList{"Q"});
}

TEST_F(DialogTest, MetadataFromTheFileIsShownAsPlainText) {
  // Name and description hold markup on purpose. A QLabel guesses its format by default and would
  // render such text as rich text, so a file could style the dialog or put a link in it.
  const FileMetadata metadata({.type = NoteFileType::pack, .name = "<b>Shapes</b>", .description = "<a href='x'>y</a>"});
  ImportConfirmationDialog dialog(&window, ImportConfirmationDialog::Kind::pack, metadata);
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->text().contains('<')) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    texts << label->text();
  }
  // Proves that the name was shown, tags included. Without this the loop above would also pass if
  // no label held any markup.
  EXPECT_TRUE(texts.contains("<b>Shapes</b>"));
  EXPECT_TRUE(texts.contains("by ")) << "an empty author still shows the line";
}

TEST_F(DialogTest, TheLoadingOverlayClosesOnceAndReportsProgress) {
  window.show();
  auto handler = showLoadingDialog(&window);
  ASSERT_TRUE(handler);
  auto* overlay = window.findChild<LoadingDialog*>();
  ASSERT_TRUE(overlay);
  // A progress bar whose minimum and maximum are both 0 shows Qt's busy state, which fits work of
  // unknown length.
  EXPECT_EQ(overlay->bar()->maximum(), 0) << "no end until the first report";
  handler->setProgress(0.5);
  // Progress runs from 0 to 1 and is shown in thousandths: 0.5 becomes 500.
  EXPECT_EQ(overlay->bar()->value(), 500);
  handler->close();
  // Closing twice must be harmless, and the handler must still answer isClosed afterwards. Without
  // a window to cover there is no handler at all.
  handler->close();
  EXPECT_TRUE(handler->isClosed());
  EXPECT_FALSE(showLoadingDialog(nullptr));
}

// The camera dialog over a scripted camera source: which cameras open and
// close, and what the dialog hands back.


// Cameras that log what is done to them; a started camera runs at once
// unless `startError` says otherwise.
class ScriptedCameras : public CameraSource {
 public:
  std::vector<CameraDescription> list;
  // When set, cameras() throws with this text before it looks at the list, so a failure wins over
  // any cameras listed.
  std::optional<QString> listFailure;
  std::optional<QString> startError;
  // What each capture delivers. Without a value, capture reports a failure with its own message
  // instead.
  std::optional<QByteArray> photo = QByteArray("\xFF\xD8 photo bytes");
  // One log shared by all sessions, so its order shows whether one camera was closed before the
  // next was opened.
  QStringList log;

  std::vector<CameraDescription> cameras() override {
    if (listFailure) throw std::runtime_error(listFailure->toStdString());
    return list;
  }
  std::unique_ptr<CameraSession> open(const CameraDescription& camera) override {
    log << "open " + camera.name;
    return std::make_unique<Session>(*this, camera.name);
  }

 private:
  class Session : public CameraSession {
   public:
    // Keeps a reference to the source, which therefore has to outlive its sessions.
    Session(ScriptedCameras& owner, QString name) : owner_(owner), name_(std::move(name)) {}
    // The callback runs before start returns, so the outcome is known right after a click and no
    // event loop is needed. The error is read at each start, which lets a test change it between
    // two tries.
    void start(std::function<void(std::optional<QString>)> ready) override { ready(owner_.startError); }
    void capture(std::function<void(std::optional<QByteArray>, QString)> done) override {
      owner_.log << "capture " + name_;
      done(owner_.photo, owner_.photo ? QString() : QStringLiteral("The sensor is busy"));
    }
    void close() override {
      // The guard writes one entry per session, even when an explicit close is followed by the
      // destructor.
      if (!closed_) owner_.log << "close " + name_;
      closed_ = true;
    }
    // A session that is merely dropped is logged as closed too, so the tests hold for either way
    // of ending it.
    ~Session() override { close(); }

   private:
    ScriptedCameras& owner_;
    QString name_;
    bool closed_ = false;
  };
};

class CameraDialogTest : public ::testing::Test {
 protected:
  CameraDialogTest() {
    test_support::ensureGuiApplication();
    window.resize(900, 700);
    // The order fixes the button indexes used below: 0 is the front camera, 1 the USB camera.
    cameras->list = {{"f", "Front camera", CameraFacing::front}, {"u", "USB camera", CameraFacing::external}};
  }
  QPushButton* button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
  QWidget window;
  std::shared_ptr<ScriptedCameras> cameras = std::make_shared<ScriptedCameras>();
};

TEST_F(CameraDialogTest, OpensOnlyTheChosenCameraAndClosesTheFirstBeforeTheSecond) {
  CameraDialog dialog(&window, cameras);
  ASSERT_EQ(dialog.cameraButtons().size(), 2u);
  EXPECT_EQ(dialog.cameraButtons()[1]->toolTip(), "USB camera");
  EXPECT_TRUE(cameras->log.isEmpty()) << "no camera opens by itself";
  EXPECT_EQ(dialog.preview()->text(), "Select a camera");
  // Called directly because a click on the disabled OK button would do nothing and leave this path
  // untested.
  dialog.takePhoto();
  EXPECT_EQ(dialog.result(), 0) << "OK before a camera is chosen leaves the dialog open";
  EXPECT_FALSE(button(dialog, "ok")->isEnabled());

  dialog.cameraButtons()[0]->click();
  EXPECT_EQ(dialog.preview()->text(), "Front camera");
  dialog.cameraButtons()[1]->click();
  EXPECT_EQ(dialog.preview()->text(), "USB camera");
  EXPECT_EQ(cameras->log, (QStringList{"open Front camera", "close Front camera", "open USB camera"}));
  button(dialog, "cancel")->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.photo());
  // Read while the dialog object still exists, so the camera is released by closing it and not
  // only by its destruction.
  EXPECT_EQ(cameras->log.last(), "close USB camera") << "closing the dialog closes the camera";
}

TEST_F(CameraDialogTest, OkHandsBackThePhotoAndCancelNothing) {
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "OK" : "Cancel");
    // Both rounds share one camera source, so the entries of the first must not satisfy the checks
    // of the second.
    cameras->log.clear();
    auto showing = showCameraDialog(&window, cameras);
    auto* dialog = window.findChild<CameraDialog*>();
    ASSERT_TRUE(dialog);
    // Queued before the wait below, which runs the event loop until the dialog is done. Without
    // these clicks nobody would answer and the wait would not end.
    QTimer::singleShot(0, dialog, [this, dialog, take] {
      dialog->cameraButtons()[1]->click();
      button(*dialog, take ? "ok" : "cancel")->click();
    });
    const std::optional<QByteArray> photo = QCoro::waitFor(std::move(showing));
    EXPECT_EQ(photo, take ? cameras->photo : std::nullopt);
    EXPECT_EQ(cameras->log.last(), "close USB camera");
    // Carries out pending deleteLater calls now. A dialog left over from the first round could
    // otherwise be the one findChild returns in the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(CameraDialogTest, SaysWhatIsMissingOnScreen) {
  {
    cameras->list.clear();
    CameraDialog dialog(&window, cameras);
    EXPECT_EQ(dialog.preview()->text(), "No camera found");
    EXPECT_TRUE(dialog.cameraButtons().empty());
    dialog.takePhoto();
    EXPECT_EQ(dialog.result(), 0);
  }
  {
    cameras->listFailure = "The camera service is not running";
    CameraDialog dialog(&window, cameras);
    auto* error = dialog.findChild<QLabel*>("cameraError");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "The camera service is not running");
    EXPECT_TRUE(button(dialog, "ok")->isHidden());
    EXPECT_FALSE(button(dialog, "cancel")->isHidden()) << "the dialog can still be left";
  }
  {
    // The failure has to be cleared first, or cameras() would go on throwing and no button would
    // appear.
    cameras->listFailure.reset();
    cameras->list = {{"u", "USB camera", CameraFacing::external}};
    cameras->startError = "The camera is in use by another program";
    CameraDialog dialog(&window, cameras);
    dialog.cameraButtons()[0]->click();
    EXPECT_EQ(dialog.preview()->text(), "The camera is in use by another program");
    EXPECT_FALSE(button(dialog, "ok")->isEnabled());
    cameras->startError.reset();
    cameras->photo.reset();
    // Clicking the same camera again starts it anew, this time without an error. Since a disabled
    // button ignores clicks, the message of the failed capture below also proves that OK was
    // enabled again.
    dialog.cameraButtons()[0]->click();
    button(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), 0) << "a failed capture keeps the dialog open for another try";
    EXPECT_EQ(dialog.preview()->text(), "The sensor is busy");
  }
}

}  // namespace
}  // namespace quillet
