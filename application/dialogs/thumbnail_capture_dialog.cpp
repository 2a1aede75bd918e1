/*
 * Lets the user frame part of the document and turns that part into its thumbnail. The canvas
 * paints the document through its own camera and holds the frame, while the geometry of dragging,
 * pinching and zooming is left to the crop functions. The frame exists only after a deferred
 * set-up that follows the first layout, and input, painting and capture do nothing before then.
 * Capture converts the frame to document coordinates, renders it asynchronously, sends the picture
 * to the bloc and accepts the dialog. The opening function waits for that and then shows a snack
 * bar.
 */
#include <application/dialogs/thumbnail_capture_dialog.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/document_thumbnails.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_renderer.h>
#include <application/cubits/renderer_host.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/view_painter.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/models/export/export_options.h>
#include <quillet_api/protocol/document_event.h>

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quillet {

namespace {

// Opposite corners lie on the same diagonal and share a cursor. Outside the frame the plain arrow
// is used.
Qt::CursorShape cursorOf(CropHandle handle) {
  switch (handle) {
    case CropHandle::topLeft:
    case CropHandle::bottomRight: return Qt::SizeFDiagCursor;
    case CropHandle::topRight:
    case CropHandle::bottomLeft: return Qt::SizeBDiagCursor;
    case CropHandle::top:
    case CropHandle::bottom: return Qt::SizeVerCursor;
    case CropHandle::left:
    case CropHandle::right: return Qt::SizeHorCursor;
    case CropHandle::pan: return Qt::SizeAllCursor;
    case CropHandle::none: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

// ThumbnailCaptureCanvas

ThumbnailCaptureCanvas::ThumbnailCaptureCanvas(EditorController& controller, DocumentLoadSuccessPtr state,
                                               QWidget* parent)
    : QWidget(parent), controller_(controller), state_(std::move(state)) {
  // The dialog finds its canvas by this name.
  setObjectName(QStringLiteral("thumbnailCanvas"));
  // Moves must arrive with no button held, or the cursor couldn't change while hovering over the
  // handles.
  setMouseTracking(true);
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(160, 120);
  // Until the first layout the editor's own camera, and a progress indicator.
  camera_ = controller_.transformCubit().state();
  busy_ = new QProgressBar(this);
  busy_->setObjectName(QStringLiteral("thumbnailProgress"));
  // An empty range makes the bar a busy indicator without a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(48, 6);
  // A bake that finishes while the dialog is open shows in it.
  rendererSubscription_ = controller_.rendererCubit().subscribe([this](const RendererRuntimeState&) { update(); });
}

void ThumbnailCaptureCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  busy_->move((width() - busy_->width()) / 2, (height() - busy_->height()) / 2);
  // After set-up a resize changes only the frame. A factor of 1 asks for no zoom but still applies
  // the size caps and the shift into the canvas; the camera stays as it was.
  if (crop_) {
    // A canvas that shrank keeps the frame whole and inside it.
    crop_ = zoomCropFrame(*crop_, crop_->center(), 1, QSizeF(size()));
    return;
  }
  // Set-up is queued once, by the first resize that gives the canvas an area. The flag covers
  // further resizes that arrive before the timer fires.
  if (setUpQueued_ || width() <= 0 || height() <= 0) return;
  setUpQueued_ = true;
  // Right after the layout, once the dialog has settled its size.
  QTimer::singleShot(0, this, [this] { setUp(); });
}

// Fits the editor's view into the canvas and places the largest centred frame. Setting crop_ is
// what makes the canvas ready for painting, input and capture.
void ThumbnailCaptureCanvas::setUp() {
  const QSizeF canvas(size());
  const CameraViewport& viewport = controller_.rendererCubit().viewport();
  QSizeF screen = viewport.viewportSize.value_or(QSizeF());
  // Without a known viewport size, the window that the dialog belongs to stands in for the
  // editor's screen. If that is missing too, fittedCaptureCamera() falls back to the canvas size.
  if (screen.isEmpty() && window() && window()->parentWidget()) screen = QSizeF(window()->parentWidget()->size());
  camera_ = fittedCaptureCamera(controller_.transformCubit().state(), screen, canvas);
  crop_ = initialCropFrame(canvas);
  busy_->hide();
  update();
}

void ThumbnailCaptureCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  if (!crop_ || !state_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  ViewPainter view;
  // The page and hidden layers come from the state given at construction, but the viewport is read
  // anew at each paint, so that a finished bake is picked up.
  view.page = state_->page();
  view.invisibleLayers = state_->invisibleLayers();
  view.cameraViewport = controller_.rendererCubit().state().cameraViewport;
  view.transform = camera_;
  view.paint(painter, QSizeF(size()));
  // The dimmed surroundings (grown past the edges), then the frame.
  QPainterPath outside;
  outside.addRect(QRectF(rect()).adjusted(-100, -100, 100, 100));
  QPainterPath inside;
  inside.addRect(*crop_);
  painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 128));
  painter.setPen(QPen(Qt::white, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(*crop_);
}

void ThumbnailCaptureCanvas::showCursorFor(QPointF point) {
  const Qt::CursorShape shape = cursorOf(cropHandleAt(crop_, point));
  // The cursor is set only when its shape changes, as this runs on every hover move.
  if (cursor().shape() != shape) setCursor(shape);
}

void ThumbnailCaptureCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !crop_) return QWidget::mousePressEvent(event);
  // A press outside the frame also starts a gesture, with the handle none. It replaces the
  // previous one, and moves then leave the frame alone.
  gesture_ = startCropGesture(*crop_, event->position());
  event->accept();
}

void ThumbnailCaptureCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    showCursorFor(event->position());
    return;
  }
  if (!gesture_) return;
  // Each move is worked out from the frame and point at the press, not from the last move, so
  // rounding doesn't add up and a frame held at an edge comes back with the pointer.
  if (const std::optional<QRectF> next = updateCropGesture(*gesture_, event->position(), 1, QSizeF(size()))) {
    crop_ = *next;
    update();
  }
}

void ThumbnailCaptureCanvas::wheelEvent(QWheelEvent* event) {
  if (!crop_) return;
  // Towards the user (down) shrinks the frame; up or sideways grows it.
  const double factor = event->angleDelta().y() < 0 ? 0.9 : 1.1;
  crop_ = zoomCropFrame(*crop_, event->position(), factor, QSizeF(size()));
  event->accept();
  update();
}

bool ThumbnailCaptureCanvas::event(QEvent* event) {
  if (event->type() != QEvent::Gesture) return QWidget::event(event);
  auto* gestures = static_cast<QGestureEvent*>(event);
  auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture));
  if (!pinch || !crop_) return QWidget::event(event);
  const QPointF focal = mapFromGlobal(pinch->centerPoint());
  // The frame at the start is kept because the total scale factor used below is also measured from
  // the start of the pinch.
  if (pinch->state() == Qt::GestureStarted) gesture_ = startCropGesture(*crop_, focal);
  if (gesture_ && (pinch->state() == Qt::GestureUpdated || pinch->state() == Qt::GestureFinished)) {
    if (const std::optional<QRectF> next =
            updateCropGesture(*gesture_, focal, pinch->totalScaleFactor(), QSizeF(size()))) {
      crop_ = *next;
      update();
    }
  }
  // Accepted even when the frame didn't change, so the pinch stays with the canvas.
  gestures->accept(pinch);
  return true;
}

// ThumbnailCaptureDialog

ThumbnailCaptureDialog::ThumbnailCaptureDialog(QWidget* parent, DocumentBloc& bloc, EditorController& controller,
                                               DocumentLoadSuccessPtr state)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).captureThumbnail(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).captureThumbnail(), "capture",
                                                      true)},
                             .constraints = QSize(840, 700)},
                            [&](bool) {
                              auto* body = new QWidget;
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              layout->addWidget(new ThumbnailCaptureCanvas(controller, state, body));
                              return body;
                            }),
      bloc_(bloc),
      controller_(controller),
      state_(std::move(state)) {
  setObjectName(QStringLiteral("thumbnailCaptureDialog"));
  // The canvas was made in the body builder handed to the base class, so it's looked up here
  // rather than kept from there.
  canvas_ = findChild<ThumbnailCaptureCanvas*>(QStringLiteral("thumbnailCanvas"));
  capture_ = findChild<QPushButton*>(QStringLiteral("capture"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(capture_, &QPushButton::clicked, this, &ThumbnailCaptureDialog::capture);
}

// Gives no options until the canvas has a frame with a positive width; capture() uses that as its
// test for being ready.
std::optional<ImageExportOptions> ThumbnailCaptureDialog::captureOptions() const {
  const std::optional<QRectF>& crop = canvas_ ? canvas_->cropFrame() : std::nullopt;
  if (!crop || !(crop->width() > 0)) return std::nullopt;
  const CameraTransform& camera = canvas_->camera();
  // The frame is in canvas pixels, while the export wants its corner in document coordinates.
  const QPointF topLeft = camera.localToGlobal(crop->topLeft());
  // A frame 320 pixels wide at camera size 2 covers 160 document units, so the 640 pixel picture
  // is rendered at scale 4.
  const double documentWidth = crop->width() / camera.size;
  return ImageExportOptions({.width = kThumbnailWidth,
                             .height = kThumbnailHeight,
                             .x = topLeft.x(),
                             .y = topLeft.y(),
                             .scale = kThumbnailWidth / documentWidth,
                             .rotation = 0,
                             .padding = ExportPadding(),
                             .quality = 1,
                             .renderBackground = true});
}

void ThumbnailCaptureDialog::capture() {
  if (!captureOptions()) return;
  // One capture at a time.
  capture_->setEnabled(false);
  detach(runCapture(this), QStringLiteral("capturing the thumbnail"));
}

// The coroutine can outlive the dialog, so it's static and holds a QPointer, which turns null when
// the dialog is destroyed.
QCoro::Task<> ThumbnailCaptureDialog::runCapture(QPointer<ThumbnailCaptureDialog> dialog) {
  const std::optional<ImageExportOptions> options = dialog->captureOptions();
  DocumentLoadSuccessPtr state = dialog->state_;
  // Taken before the wait, because members can't be reached through a dialog that has gone.
  DocumentBloc* bloc = &dialog->bloc_;
  std::optional<QByteArray> bytes;
  try {
    auto rendering = dialog->controller_.rendererCubit().render(RuntimeDocument::of(state), *options, {},
                                                                state->invisibleLayers());
    bytes = co_await rendering;
  } catch (...) {
    // A failed render makes the button usable again if the dialog still exists; the error then
    // goes on to the caller.
    if (dialog) dialog->capture_->setEnabled(true);
    throw;
  }
  // Closed meanwhile: nothing is stored and nothing is said.
  if (!dialog || !dialog->isVisible() || bloc->isClosed()) co_return;
  // No picture came back: the dialog stays open for another try.
  if (!bytes) {
    dialog->capture_->setEnabled(true);
    co_return;
  }
  bloc->add(ThumbnailCaptured({.data = *bytes}));
  // Must come before accept(), whose accepted signal makes the opener read captured().
  dialog->captured_ = std::move(bytes);
  dialog->accept();
}

QCoro::Task<> showThumbnailCaptureDialog(QWidget* parent, DocumentBloc* bloc, EditorController* controller) {
  if (!parent || !bloc || !controller) co_return;
  const DocumentLoadSuccessPtr state = asEditing(bloc->state());
  if (!state) co_return;
  // The parent may be destroyed while the dialog is open, so it's checked again before the snack
  // bar is shown.
  QPointer<QWidget> owner(parent);
  auto* dialog = new ThumbnailCaptureDialog(parent, *bloc, *controller, state);
  std::optional<QByteArray> captured;
  // The picture is copied at the moment of acceptance, so nothing after the wait needs the dialog
  // object.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &captured] { captured = dialog->captured(); });
  auto running = runDialog(dialog);
  const int result = co_await running;
  if (result != QDialog::Accepted || !captured || !owner) co_return;
  QPixmap image;
  image.loadFromData(*captured);
  // A 640 by 360 picture becomes about 75 by 42. If the bytes can't be decoded, the message still
  // appears, with an empty image.
  if (!image.isNull()) image = image.scaledToHeight(42, Qt::SmoothTransformation);
  SnackBarHost::ensureFor(owner).show(
      SnackBarMessage{.text = AppLocalizations::of(owner).capturedThumbnail(), .leading = image});
}

}  // namespace quillet
