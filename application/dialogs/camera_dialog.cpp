/*
 * Lets the user pick one of the listed cameras and hands back the bytes of a single photo. The
 * constructor lists the cameras and builds a button for each; chooseCamera() opens a session,
 * whose start callback sets running_, and takePhoto() then stores photo_ and accepts the dialog.
 * refresh() derives the text, the button tints and the OK state from the members, so it runs after
 * a change that should show. Both session callbacks first check that the dialog still lives and
 * that their session is the current one.
 */
#include <application/dialogs/camera_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace quillet {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

// Back and external cameras share the general glyph; only a front camera has its own.
IconGlyph cameraGlyph(CameraFacing facing) {
  return iconGlyph(facing == CameraFacing::front ? "dialog.camera.front" : "dialog.camera");
}

QLabel* headerIcon(QWidget* parent) {
  auto* label = new QLabel;
  label->setPixmap(iconPixmap(iconGlyph("dialog.camera"), false, VireoTheme::of(parent).scheme.onSurface, 24, "C"));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// A null source counts as having no cameras, not as an error. The base constructor runs the body
// builder before this class has its members, so the builder makes only an empty named widget,
// which is looked up and filled here.
CameraDialog::CameraDialog(QWidget* parent, std::shared_ptr<CameraSource> source)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).camera(),
                             .leading = headerIcon(parent),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(KitTexts::ok(), "ok", true)},
                             .constraints = QSize(600, 600)},
                            [](bool) {
                              auto* body = new QWidget;
                              body->setObjectName(QStringLiteral("cameraBody"));
                              auto* layout = new QVBoxLayout(body);
                              layout->setContentsMargins(0, 0, 0, 0);
                              return body;
                            }),
      source_(std::move(source)) {
  setObjectName(QStringLiteral("cameraDialog"));
  ok_ = findChild<QPushButton*>(QStringLiteral("ok"));
  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &CameraDialog::takePhoto);

  auto* body = findChild<QWidget*>(QStringLiteral("cameraBody"));
  auto* layout = static_cast<QVBoxLayout*>(body->layout());
  // Listing may throw; the text is kept so that the dialog still opens and can say why.
  try {
    cameras_ = source_ ? source_->cameras() : std::vector<CameraDescription>();
  } catch (const std::exception& error) {
    listError_ = QString::fromUtf8(error.what());
  }
  if (listError_) {
    // Nothing to take a photo with; Cancel stays so the dialog can be left.
    QLabel* text = plainLabel(*listError_, body);
    text->setObjectName(QStringLiteral("cameraError"));
    layout->addWidget(text);
    // Returning here leaves preview_ null and buttons_ empty, which is why refresh() tests
    // preview_ first.
    ok_->hide();
    return;
  }
  preview_ = new QLabel(body);
  preview_->setObjectName(QStringLiteral("cameraPreview"));
  // Camera names and error texts come from outside, so they are shown as typed and not read as
  // markup.
  preview_->setTextFormat(Qt::PlainText);
  preview_->setWordWrap(true);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::StyledPanel);
  preview_->setMinimumSize(420, 260);
  layout->addWidget(preview_, 1);
  layout->addWidget(divider(body));
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // Button i belongs to cameras_[i]; refresh() relies on both lists having the same order.
  for (int i = 0; i < int(cameras_.size()); ++i) {
    auto* button = new QToolButton(strip);
    button->setObjectName(QStringLiteral("camera%1").arg(i));
    button->setAutoRaise(true);
    button->setIconSize(QSize(32, 32));
    button->setToolTip(cameras_[std::size_t(i)].name);
    connect(button, &QToolButton::clicked, this, [this, i] { chooseCamera(i); });
    row->addWidget(button);
    buttons_.push_back(button);
  }
  row->addStretch(1);
  auto* scroll = new QScrollArea(body);
  scroll->setObjectName(QStringLiteral("cameraButtons"));
  scroll->setWidget(strip);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The buttons sit on the dialog's own surface.
  scroll->viewport()->setAutoFillBackground(false);
  strip->setAutoFillBackground(false);
  // The strip is a single row of fixed height, so it scrolls sideways only.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(56);
  layout->addWidget(scroll);
  layout->addWidget(divider(body));
  refresh();
}

// Covers a dialog destroyed without passing through done(); after done() there is no session left
// to close.
CameraDialog::~CameraDialog() { closeCamera(); }

// Works with nothing open as well. cameraError_ is left alone so that a caller can still show why
// the camera closed, and capturing_ is cleared because a closed session never answers a pending
// capture.
void CameraDialog::closeCamera() {
  if (session_) session_->close();
  session_.reset();
  chosen_ = -1;
  running_ = false;
  capturing_ = false;
}

// An index outside the list is ignored. Choosing the camera that is already open closes it and
// starts it afresh.
void CameraDialog::chooseCamera(int index) {
  if (index < 0 || index >= int(cameras_.size()) || !source_) return;
  closeCamera();
  cameraError_.reset();
  chosen_ = index;
  session_ = source_->open(cameras_[std::size_t(index)]);
  if (!session_) {
    chosen_ = -1;
    cameraError_ = QStringLiteral("The camera could not be opened");
    refresh();
    return;
  }
  // The name shows at once, while OK stays disabled until the session reports that it runs.
  refresh();
  QPointer<CameraDialog> self(this);
  // The callback only compares this pointer with session_ and never follows it, so an answer for a
  // camera that was replaced is dropped.
  CameraSession* opened = session_.get();
  opened->start([self, opened](std::optional<QString> error) {
    if (!self || self->session_.get() != opened) return;
    if (error) {
      self->closeCamera();
      self->cameraError_ = *error;
    } else {
      self->running_ = true;
    }
    self->refresh();
  });
}

void CameraDialog::takePhoto() {
  if (!session_ || !running_ || capturing_) return;
  // No refresh() follows, so the test above, not the button's look, is what drops a second click.
  capturing_ = true;
  QPointer<CameraDialog> self(this);
  CameraSession* opened = session_.get();
  opened->capture([self, opened](std::optional<QByteArray> photo, QString error) {
    if (!self || self->session_.get() != opened) return;
    self->capturing_ = false;
    // Empty bytes count as a failure just like a missing photo.
    if (!photo || photo->isEmpty()) {
      // The camera stays open for another try.
      self->cameraError_ = error.isEmpty() ? QStringLiteral("The photo could not be taken") : error;
      self->refresh();
      return;
    }
    // The photo must be stored before accept(), which ends in done() and closes the session.
    self->photo_ = std::move(*photo);
    self->accept();
  });
}

// accept() and reject() both come through here, so the camera is released before the base class
// finishes the dialog.
void CameraDialog::done(int result) {
  closeCamera();
  ResponsiveAlertDialog::done(result);
}

// An error wins over the chosen camera's name, and that over the two hints for an empty list and
// for no choice yet.
void CameraDialog::refresh() {
  if (!preview_) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  QString shown;
  if (cameraError_) {
    shown = *cameraError_;
  } else if (chosen_ >= 0) {
    shown = cameras_[std::size_t(chosen_)].name;
  } else if (cameras_.empty()) {
    shown = QStringLiteral("No camera found");
  } else {
    shown = texts.selectCamera();
  }
  preview_->setText(shown);
  const VireoTheme& theme = VireoTheme::of(this);
  for (int i = 0; i < int(buttons_.size()); ++i) {
    const QColor tint = i == chosen_ ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
    buttons_[std::size_t(i)]->setIcon(iconOf(cameraGlyph(cameras_[std::size_t(i)].facing), tint, 32, "C"));
  }
  ok_->setEnabled(running_ && !capturing_);
}

// The outer optional is the dialog's outcome and the inner one its photo; a missing value in
// either becomes none.
QCoro::Task<std::optional<QByteArray>> showCameraDialog(QWidget* parent, std::shared_ptr<CameraSource> source) {
  auto running = runDialogReading(new CameraDialog(parent, std::move(source)),
                                  [](CameraDialog& dialog) { return dialog.photo(); });
  const std::optional<std::optional<QByteArray>> photo = co_await running;
  co_return photo ? *photo : std::nullopt;
}

}  // namespace quillet
