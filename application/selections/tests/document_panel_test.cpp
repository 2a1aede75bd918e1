// The document panel over a real stored document with its runtime: the
// description, the encryption (the file written again encrypted), the
// tool-bars tab and the camera controls.

#include <application/bloc/document_bloc.h>
#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_document.h>
#include <application/cubits/tests/open_editor_document.h>
#include <application/cubits/tests/renderer_runtime_fixture.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/editor_session.h>
#include <application/dialogs/thumbnail_capture_dialog.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/password_dialog.h>
#include <application/selections/document_panel.h>
#include <application/services/tests/storage_fixture.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_file.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <numbers>

namespace quillet::test_support {
namespace {

// The tests drive a DocumentPanel over a document that the constructor writes to the test storage
// and then opens as the editor does. An edit runs from a widget signal or a panel call to an event
// in the document's bloc and, after a save, to the bytes in the file. makePanel has to run before
// the panel is used. Events, dialogs and saves finish later, so the tests run bloc().idle() or
// poll with waitFor before they read a result. The destructor drops the panel before it closes the
// document, because the panel was given plain pointers into it.
class DocumentPanelTest : public StorageTest {
 protected:
  // The empty deleter leaves the file system with fs, which would otherwise be deleted twice.
  // Copies of this pointer must therefore not outlive fs.
  DocumentPanelTest() : shared(fs.get(), [](QuilletFileSystem*) {}) {
    ensureChromeApplication();
    auto [note, stem] = NoteData().addPage(DocumentPage({.layers = {layerOf("L1")}}), QStringLiteral("One"));
    // The tests rely on these values: the description test expects the field to start as "Old",
    // and the encryption test reads "Notes" back from the decrypted file.
    note = note.setInfo(DocumentInfo())
               .setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Notes", .description = "Old"}));
    // The file has to be there before openInto runs. The location "/a.qlet" below is this same
    // file, seen from the Documents folder.
    writeBytes(path(), toFile(note).data());
    run(openInto(&doc, cubit.get(), shared,
                 {.location = AssetLocation::local(QStringLiteral("/a.qlet")), .scheduler = &scheduler,
                  .workers = &workers}));
  }
  // The panel goes first, while the bloc and the controller it was given still exist. Closing is a
  // task and is run to its end here; a document that was not opened, or is closed already, is
  // skipped.
  ~DocumentPanelTest() override {
    panel.reset();
    if (doc && !doc->isClosed()) run(doc->close());
  }
  QString path() const { return data + QStringLiteral("/Documents/a.qlet"); }
  // Builds a new panel over the open document in place of an earlier one, so a reference from an
  // earlier call ends here. The panel learns the canvas size through the callback, which answers
  // 800 by 600.
  DocumentPanel& makePanel(PersistentLockState locks = {}) {
    panel = std::make_unique<DocumentPanel>(DocumentPanelContext{.bloc = &doc->bloc(),
                                                                 .controller = &doc->controller(),
                                                                 .fileSystem = fs.get(),
                                                                 .viewportSize = [] { return QSizeF(800, 600); }},
                                            locks);
    panel->resize(400, 600);
    panel->show();
    // A widget gets the keyboard focus only in the active window; without this the wait for
    // hasFocus in the description test could run out.
    QApplication::setActiveWindow(panel.get());
    return *panel;
  }
  QString description() { return asEditing(doc->bloc().state())->metadata().description(); }
  // Polls the top-level widgets until a visible one of type W turns up, since a dialog may open
  // some time after the call or signal that asks for it. Gives null when the wait runs out, so
  // callers assert on the result before they use it.
  template <class W>
  W* openDialog() {
    W* found = nullptr;
    waitFor([&] {
      // A dialog that was closed but not yet deleted is still in this list. The visibility check
      // keeps it from being taken for the next one of its type, as with the two message boxes of
      // the encryption test.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = dynamic_cast<W*>(top); w && w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }
  // Reads the description from the file and not from the bloc, so it tells whether a save got
  // through. Bytes that cannot be read as a note throw and give an empty string, which lets a
  // waitFor go on polling.
  QString storedDescription() {
    try {
      return NoteData::fromArchiveBytes(readBytes(path())).getMetadata()->description();
    } catch (const std::exception&) {
      return QString();
    }
  }
  TransformCubit& camera() { return doc->controller().transformCubit(); }

  std::shared_ptr<QuilletFileSystem> shared;
  // Members are destroyed in reverse order, so the panel below goes before the document it points
  // into.
  std::unique_ptr<EditorDocument> doc;
  std::unique_ptr<DocumentPanel> panel;
};

// The steps build on each other. The field gets the focus first, because focus decides whether
// typed or stored text shows, and the later checks need "Typed" to have been stored.
TEST_F(DocumentPanelTest, TheDescriptionIsStoredWhenTheFieldIsLeftButNotWhileItIsTyped) {
  DocumentPanel& view = makePanel();
  QPlainTextEdit* field = view.descriptionField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->toPlainText(), "Old");

  field->setFocus();
  ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
  field->setPlainText("Typed");
  // A change from elsewhere (undo, a peer) leaves the typed text alone.
  doc->bloc().add(DocumentDescriptionChanged({.name = std::nullopt, .description = "Elsewhere"}));
  // Waits until the bloc has worked off the event; otherwise the check below could pass just
  // because the change had not arrived yet.
  run(doc->bloc().idle());
  EXPECT_EQ(field->toPlainText(), "Typed");

  // A press elsewhere in the panel stores it and saves; the field keeps the keyboard.
  QTest::mouseClick(view.thumbnailRow()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 590));
  run(doc->bloc().idle());
  EXPECT_EQ(description(), "Typed");
  EXPECT_TRUE(field->hasFocus());
  ASSERT_TRUE(waitFor([&] { return storedDescription() == "Typed"; })) << "and saved";

  // Unchanged text sends nothing.
  const DocumentStatePtr before = doc->bloc().state();
  view.submitDescription();
  run(doc->bloc().idle());
  EXPECT_EQ(doc->bloc().state(), before);

  // Enter starts a line; Ctrl+Enter stores the text and the field keeps the keyboard.
  field->moveCursor(QTextCursor::End);
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClicks(field, "more");
  run(doc->bloc().idle());
  // The field now holds two lines, "Typed" and "more", while the bloc still has the one stored
  // before.
  EXPECT_EQ(description(), "Typed");
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
  run(doc->bloc().idle());
  EXPECT_EQ(description(), field->toPlainText());
  // Ctrl+Enter must not add a line break of its own: the text would then no longer end with
  // "more". Comparing with the field alone would miss that, since both would hold the extra break.
  EXPECT_TRUE(description().endsWith("\nmore")) << description().toStdString();
  EXPECT_TRUE(field->hasFocus());

  // Once the field lost the keyboard, the stored description shows.
  field->clearFocus();
  doc->bloc().add(DocumentDescriptionChanged({.name = std::nullopt, .description = "Later"}));
  run(doc->bloc().idle());
  EXPECT_EQ(field->toPlainText(), "Later");
}

TEST_F(DocumentPanelTest, EncryptingAsksForThePasswordTwiceAndTheFileIsWrittenEncrypted) {
  DocumentPanel& view = makePanel();
  EXPECT_EQ(view.encryptionRow()->title(), "Encrypt");
  // The task stays pending while its dialog is open, so the probe holds it and the test answers
  // the dialog before it waits for done().
  TaskProbe<void> encrypting(view.toggleEncryption());
  auto* dialog = openDialog<PasswordDialog>();
  ASSERT_TRUE(dialog);
  dialog->passwordField()->setText("hunter2");
  dialog->confirmField()->setText("hunter3");
  dialog->submit();
  EXPECT_TRUE(dialog->isVisible()) << "a confirmation that differs is refused";
  dialog->confirmField()->setText("hunter2");
  dialog->submit();
  ASSERT_TRUE(waitFor([&] { return encrypting.done(); }));
  // done() tells that the task ended, but the row's text follows the document, whose bloc may
  // still have events to work off.
  run(doc->bloc().idle());
  EXPECT_EQ(view.encryptionRow()->title(), "Unencrypt");
  EXPECT_EQ(view.encryptionRow()->subtitleLabel()->text(), "Encrypted");

  // Saves before reading, so that the bytes checked are the ones written with the password set.
  run(doc->bloc().save(true));
  const QByteArray stored = readBytes(path());
  // Both readings are needed: a damaged file would also throw here, and only opening it with the
  // password shows that the note is intact.
  EXPECT_THROW(NoteData::fromArchiveBytes(stored), std::exception);
  EXPECT_EQ(NoteData::fromArchiveBytes(stored, QStringLiteral("hunter2")).getMetadata()->name(), "Notes");

  // Declining the warning keeps it; confirming removes the password.
  TaskProbe<void> declining(view.toggleEncryption());
  auto* warning = openDialog<QMessageBox>();
  ASSERT_TRUE(warning);
  warning->button(QMessageBox::Cancel)->click();
  ASSERT_TRUE(waitFor([&] { return declining.done(); }));
  run(doc->bloc().idle());
  EXPECT_EQ(view.encryptionRow()->title(), "Unencrypt");
  TaskProbe<void> removing(view.toggleEncryption());
  warning = openDialog<QMessageBox>();
  ASSERT_TRUE(warning);
  warning->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(waitFor([&] { return removing.done(); }));
  run(doc->bloc().idle());
  EXPECT_EQ(view.encryptionRow()->title(), "Encrypt");
  run(doc->bloc().save(true));
  // Reading without a password works again only if the password was gone when the file was
  // written.
  EXPECT_NO_THROW(NoteData::fromArchiveBytes(readBytes(path())));
}

// The accessors give null for widgets of a tab that is not chosen, so each one is asked for again
// after a switch and an older pointer is not used.
TEST_F(DocumentPanelTest, TheToolbarsListIsThereOnlyWhileItsTabIsChosen) {
  DocumentPanel& view = makePanel();
  EXPECT_FALSE(view.toolbarsView());
  view.selectTab(DocumentPanel::Tab::toolbars);
  ToolbarsView* first = view.toolbarsView();
  ASSERT_TRUE(first);
  EXPECT_FALSE(view.descriptionField());
  view.selectTab(DocumentPanel::Tab::camera);
  EXPECT_FALSE(view.toolbarsView());
  view.selectTab(DocumentPanel::Tab::toolbars);
  EXPECT_TRUE(view.toolbarsView());
}

TEST_F(DocumentPanelTest, TheZoomSliderWorksInPercentOfTheDisplayZoomAndHonoursTheLock) {
  struct Case {
    double typed, displayZoom, size;
  };
  // The cases fit typed / 100 * displayZoom, held between 0.1 and 10: 250 at 1 gives 2.5, 2000
  // gives 20 and ends at 10, and 4 at 2 gives 0.08 and ends at 0.1.
  for (const Case& c : {Case{2000, 1, 10}, Case{1, 1, 0.1}, Case{100, 2, 2}, Case{250, 1, 2.5}, Case{4, 2, 0.1}})
    EXPECT_DOUBLE_EQ(DocumentPanel::cameraSizeFor(c.typed, c.displayZoom), c.size) << c.typed << " at " << c.displayZoom;

  DocumentPanel& view = makePanel();
  view.selectTab(DocumentPanel::Tab::camera);
  ExactSlider* zoom = view.zoomSlider();
  ASSERT_TRUE(zoom);
  EXPECT_DOUBLE_EQ(zoom->value(), 100);
  // The zoom takes effect when a change ends, the rotation at each new value, so the test emits a
  // different signal for each of the two sliders.
  Q_EMIT zoom->changeEnded(250);
  EXPECT_DOUBLE_EQ(camera().state().size, 2.5);
  EXPECT_DOUBLE_EQ(zoom->value(), 250) << "the slider follows the camera";

  // The same angle rotates nothing; another one turns the camera there.
  Q_EMIT view.rotationSlider()->valueChanged(0);
  EXPECT_EQ(camera().state().rotation, 0);
  // The slider works in degrees and the camera in radians: 90 becomes pi / 2, about 1.571.
  Q_EMIT view.rotationSlider()->valueChanged(90);
  EXPECT_NEAR(camera().state().rotation, std::numbers::pi / 2, 1e-9);

  // From here on the sliders are fetched from the view again instead of through the older zoom
  // pointer, so the test holds even if new locks make the panel build new ones.
  view.setLocks(PersistentLockState({.lockZoom = true, .lockRotation = true}));
  ASSERT_TRUE(view.zoomSlider());
  Q_EMIT view.zoomSlider()->changeEnded(100);
  EXPECT_DOUBLE_EQ(camera().state().size, 2.5) << "the zoom lock keeps the size";
  // The camera stands at pi / 2, so 0 would be a real change; that the angle stays shows the lock
  // at work.
  Q_EMIT view.rotationSlider()->valueChanged(0);
  EXPECT_NEAR(camera().state().rotation, std::numbers::pi / 2, 1e-9);
}

// Two pictures of the same page are compared: the dialog's canvas, grabbed before the capture, and
// the PNG stored by it. The boxes differ in colour, so a frame that is shifted, scaled or turned
// wrongly shows up as a wrong pixel.
TEST_F(DocumentPanelTest, TheThumbnailRowCapturesWhatTheFrameCoversOverTheUprightView) {
  // Red left of the view's centre, blue right of it; the camera turned.
  doc->bloc().add(ElementsCreated({.elements = List<PadElement>({boxElement("r", QRectF(100, 100, 200, 200), 0xFFFF0000),
                                                                 boxElement("b", QRectF(500, 100, 200, 200), 0xFF0000FF)})}));
  run(doc->bloc().idle());
  // The turn of 0.4 gives the later check that the dialog's camera has rotation 0 something to
  // prove.
  camera().teleport(QPointF(0, 0), 1, 0.4);
  // The canvas's first layout, as the editor's canvas reports it.
  RendererCubit& renderer = doc->controller().rendererCubit();
  CameraViewport laidOut = renderer.viewport();
  laidOut.viewportSize = QSizeF(800, 600);
  renderer.setViewport(laidOut);
  run(renderer.updateVisibleElements());
  DocumentPanel& view = makePanel();
  Q_EMIT view.thumbnailRow()->tapped();
  auto* dialog = openDialog<ThumbnailCaptureDialog>();
  ASSERT_TRUE(dialog);
  ThumbnailCaptureCanvas* canvas = dialog->canvas();
  // The frame and the capture options are optionals that are dereferenced below, so the canvas has
  // to be ready first.
  ASSERT_TRUE(waitFor([&] { return canvas->isReady(); }));
  EXPECT_EQ(canvas->camera().rotation, 0) << "the page shows upright";
  const QSizeF area(canvas->size());
  const QRectF frame = *canvas->cropFrame();
  EXPECT_NEAR(frame.width() / frame.height(), 16.0 / 9.0, 1e-9);
  // The frame starts as the largest 16:9 one that fits, touching the area in one direction at
  // least: an area of 800 by 600 gives 800 by 450.
  EXPECT_TRUE(std::abs(frame.width() - area.width()) < 1e-9 || std::abs(frame.height() - area.height()) < 1e-9);

  // The wheel towards the user shrinks it about the pointer; a drag moves it.
  QWheelEvent down(frame.center(), canvas->mapToGlobal(frame.center()), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &down);
  // One wheel notch, an angle delta of -120, scales the frame by 0.9: a width of 800 becomes 720.
  EXPECT_NEAR(canvas->cropFrame()->width(), frame.width() * 0.9, 1e-9);
  const QPointF grab = canvas->cropFrame()->center();
  QMouseEvent press(QEvent::MouseButtonPress, grab, canvas->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(canvas, &press);
  const QPointF to = grab + QPointF(-10, 5);
  // A move has no button of its own; the left one is passed as held, which is what makes this a
  // drag.
  QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  EXPECT_NEAR(canvas->cropFrame()->center().x(), grab.x() - 10, 1e-9);
  EXPECT_FALSE(asEditing(doc->bloc().state())->data().getThumbnail()) << "nothing changes before the capture";

  // What the frame covers on the canvas is what the thumbnail shows.
  const QImage shown = canvas->grab().toImage();
  const ImageExportOptions options = *dialog->captureOptions();
  const CameraTransform canvasCamera = canvas->camera();
  // The dialog may be deleted when it closes. A QPointer turns null then, so it can be polled
  // where the raw pointer could not.
  QPointer<ThumbnailCaptureDialog> open(dialog);
  dialog->captureButton()->click();
  ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
  run(doc->bloc().idle());
  const std::optional<QByteArray> stored = asEditing(doc->bloc().state())->data().getThumbnail();
  ASSERT_TRUE(stored);
  const QImage thumbnail = QImage::fromData(*stored, "PNG");
  ASSERT_EQ(thumbnail.size(), QSize(640, 360));
  int compared = 0;
  // One point in the red box, one in the blue box and one on the bare page.
  for (const QPointF document : {QPointF(200, 200), QPointF(600, 200), QPointF(400, 400)}) {
    // The distance from the crop's origin times the scale is the thumbnail's pixel: with an origin
    // of 0 and a scale of 0.8, 200 lands on 160.
    const QPointF inThumbnail = (document - QPointF(options.x(), options.y())) * options.scale();
    if (!QRectF(0, 0, 640, 360).contains(inThumbnail)) continue;
    // The grabbed picture counts device pixels, so at a ratio of 2 the canvas point (200, 100) is
    // read at (400, 200).
    const QPointF onCanvas = canvasCamera.globalToLocal(document) * shown.devicePixelRatio();
    ++compared;
    EXPECT_EQ(QColor(thumbnail.pixel(inThumbnail.toPoint())), QColor(shown.pixel(onCanvas.toPoint())))
        << document.x() << ", " << document.y();
  }
  // Points outside the frame are skipped, so without this the loop could pass having compared
  // nothing.
  EXPECT_GE(compared, 2);
  EXPECT_FALSE(doc->session().state().autoThumbnail()) << "a chosen thumbnail is no longer replaced";
  // The snack bar is looked up from the panel, since the dialog is closed by now.
  SnackBarHost* said = SnackBarHost::of(&view);
  ASSERT_TRUE(said);
  ASSERT_TRUE(waitFor([&] { return said->current(); }));
  EXPECT_EQ(said->current()->text(), "Successfully captured thumbnail");
}

TEST_F(DocumentPanelTest, ACancelledThumbnailDialogChangesNothing) {
  DocumentPanel& view = makePanel();
  Q_EMIT view.thumbnailRow()->tapped();
  auto* dialog = openDialog<ThumbnailCaptureDialog>();
  ASSERT_TRUE(dialog);
  // Taken after the dialog opened, so that the comparison covers just what cancelling does.
  const DocumentStatePtr before = doc->bloc().state();
  QPointer<ThumbnailCaptureDialog> open(dialog);
  dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
  ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
  run(doc->bloc().idle());
  EXPECT_EQ(doc->bloc().state(), before);
}

}  // namespace
}  // namespace quillet::test_support
