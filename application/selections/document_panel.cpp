/*
 * Shows one of three tabs about the open document (file details, toolbars or camera) and sends
 * edits to the document bloc, the session and the camera. Subscriptions drive it: small changes go
 * through refreshDocument and refreshCamera, which update the present widgets in place, while a
 * new tab, new locks, a document that loads or goes, or a new zoom base make rebuild() drop the
 * content and build the chosen tab again. Widget pointers are null while their tab is not shown,
 * so the refresh methods test them first. The members that record what was last shown keep
 * unchanged values from causing work.
 */
#include <application/selections/document_panel.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_session.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/password_dialog.h>
#include <application/dialogs/thumbnail_capture_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/views/editor/display_calibration.h>
#include <application/views/settings/display_calibration_setting.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/offset_list_tile.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/protocol/document_event.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// Null stands for no bloc as well as for a bloc whose state is not an editable document, so
// callers need one test for both.
DocumentLoadSuccessPtr editingOf(DocumentBloc* bloc) { return bloc ? asEditing(bloc->state()) : nullptr; }

// The presence of a password is the only sign of encryption used here; without a document the
// answer is false.
bool isEncrypted(const DocumentLoadSuccessPtr& editing) {
  return editing && editing->data().state().password().has_value();
}

QString storedDescription(const DocumentLoadSuccessPtr& editing) {
  return editing ? editing->metadata().description() : QString();
}

}  // namespace

DocumentPanel::DocumentPanel(DocumentPanelContext context, PersistentLockState locks, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), locks_(std::move(locks)) {
  setObjectName(QStringLiteral("documentPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("documentTabs"));
  // The order of the three tabs must match the values of Tab, because selectTab and currentTab
  // cast between the enum and the tab index.
  tabs_->addTab(QIcon::fromTheme(QStringLiteral("text-x-generic")), texts.file());
  tabs_->addTab(QIcon::fromTheme(QStringLiteral("configure-toolbars")), texts.toolbars());
  tabs_->addTab(QIcon::fromTheme(QStringLiteral("camera-photo")), texts.camera());
  tabs_->setExpanding(false);
  layout->addWidget(tabs_);
  // Connected after the tabs are added: QTabBar makes its first tab current and signals that,
  // which would otherwise start a rebuild in the middle of the constructor.
  connect(tabs_, &QTabBar::currentChanged, this, [this] { rebuild(); });
  if (context_.bloc)
    documentSubscription_ = context_.bloc->subscribe([this](const DocumentStatePtr&) { refreshDocument(); });
  if (context_.controller) {
    cameraSubscription_ = context_.controller->transformCubit().subscribe([this](const CameraTransform&) {
      refreshCamera();
    });
    // New view locks rebuild the panel; the camera operations it calls honour them.
    locksSubscription_ = context_.controller->viewCubit().subscribe([this](const EditorViewState& view) {
      setLocks(view.locks);
    });
    if (EditorSessionCubit* session = context_.controller->editorSessionCubit())
      sessionSubscription_ = session->subscribe([this](const PersistedDocumentState&) { refreshDocument(); });
    settingsSubscription_ = context_.controller->settingsCubit().subscribe([this](const QuilletSettings& settings) {
      // The automatic-thumbnail switch comes and goes with its settings; any
      // other change (a save noting the recent files) leaves the field being
      // typed in where it is.
      const auto& persistence = settings.documentStatePersistence();
      const bool offersAutoThumbnail = persistence.enabled() && persistence.autoThumbnail();
      // The checkbox pointer tells whether the switch is on show now, so only a difference between
      // that and the settings rebuilds the tab. Otherwise the camera is refreshed, as the settings
      // also feed displayZoom().
      if (currentTab() == Tab::file && offersAutoThumbnail != (autoThumbnail_ != nullptr)) rebuild();
      else refreshCamera();
    });
  }
  rebuild();
}

DocumentPanel::~DocumentPanel() = default;

void DocumentPanel::setLocks(const PersistentLockState& locks) {
  // The view state reports more than locks, and a rebuild replaces every field, so equal locks
  // must not cause one.
  if (locks == locks_) return;
  locks_ = locks;
  rebuild();
}

// Changing the index makes the tab bar signal, and that signal rebuilds the content; choosing the
// tab already shown does nothing.
void DocumentPanel::selectTab(Tab tab) { tabs_->setCurrentIndex(int(tab)); }

// QTabBar gives -1 when no tab is current, which is read as the first tab.
DocumentPanel::Tab DocumentPanel::currentTab() const { return Tab(std::max(0, tabs_->currentIndex())); }

void DocumentPanel::rebuild() {
  if (content_) {
    // A rebuild can come from inside an event of the old content (a press
    // that stores the description, whose save changes the settings), so the
    // old content goes once that event is over, not under it.
    content_->removeEventFilter(this);
    if (description_) description_->removeEventFilter(this);
    content_->hide();
    static_cast<QVBoxLayout*>(layout())->removeWidget(content_);
    content_->deleteLater();
  }
  // All of these live under the old content, which is still waiting to be deleted. Clearing them
  // now keeps the refresh methods from touching widgets that are on their way out, and resetting
  // the remembered values makes the new widgets get filled even when the document has not changed.
  content_ = nullptr;
  description_ = nullptr;
  thumbnail_ = encryption_ = nullptr;
  autoThumbnail_ = nullptr;
  toolbars_ = nullptr;
  position_ = nullptr;
  zoom_ = rotation_ = nullptr;
  shownEncrypted_.reset();
  shownZoomBase_.reset();
  const bool loaded = editingOf(context_.bloc) != nullptr;
  // Nothing of a document that is not loaded.
  tabs_->setVisible(loaded);
  // Leaves content_ null, which is how refreshDocument later notices that a document has arrived.
  if (!loaded) return;
  content_ = new QWidget(this);
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(content_);
  switch (currentTab()) {
    case Tab::file:
      buildFileTab(layout);
      break;
    case Tab::toolbars:
      // Made anew each time the tab is chosen, so the list loads again.
      toolbars_ = new ToolbarsView(
          {.bloc = context_.bloc, .fileSystem = context_.fileSystem, .focusCanvas = context_.focusCanvas}, content_);
      layout->addWidget(toolbars_);
      break;
    case Tab::camera:
      buildCameraTab(layout);
      break;
  }
  // The stretch takes the spare height, so the controls stay together at the top.
  layout->addStretch(1);
  // Fills what the build functions leave open, such as the encryption tile with its empty title.
  // This cannot loop back into a rebuild: content_ now agrees with the loaded document, and the
  // zoom base has just been recorded.
  refreshDocument();
  refreshCamera();
}

void DocumentPanel::buildFileTab(QVBoxLayout* layout) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  description_ = new QPlainTextEdit(content_);
  description_->setObjectName(QStringLiteral("description"));
  description_->setPlaceholderText(texts.description());
  description_->setAccessibleName(texts.description());
  const int line = description_->fontMetrics().lineSpacing();
  // Room for the frame on both sides plus 8 pixels. With a line of 20 and a frame width of 1 this
  // is 10, so the field may be between 70 and 110 pixels high, three to five lines.
  const int frame = 2 * description_->frameWidth() + 8;
  description_->setMinimumHeight(3 * line + frame);
  description_->setMaximumHeight(5 * line + frame);
  description_->installEventFilter(this);
  // Remembered as the text already stored, so leaving the field without typing submits nothing.
  shownDescription_ = storedDescription(editingOf(context_.bloc));
  description_->setPlainText(shownDescription_);
  layout->addWidget(description_);
  // A press elsewhere in the panel stores the text but leaves the caret where it is.
  content_->installEventFilter(this);

  thumbnail_ = new VireoListTile(texts.captureThumbnail(), content_);
  thumbnail_->setObjectName(QStringLiteral("captureThumbnail"));
  thumbnail_->setLeadingIcon(QIcon::fromTheme(QStringLiteral("camera-photo")));
  thumbnail_->setTappable(true);
  connect(thumbnail_, &VireoListTile::tapped, this,
          [this] { detach(captureThumbnail(), QStringLiteral("capturing the thumbnail")); });
  layout->addWidget(thumbnail_);

  EditorSessionCubit* session = context_.controller ? context_.controller->editorSessionCubit() : nullptr;
  if (session && context_.controller) {
    const auto& persistence = context_.controller->settingsCubit().state().documentStatePersistence();
    if (persistence.enabled() && persistence.autoThumbnail()) {
      auto* row = new VireoListTile(texts.autoThumbnail(), content_);
      row->setObjectName(QStringLiteral("autoThumbnail"));
      row->setSubtitle(texts.autoThumbnailDescription());
      autoThumbnail_ = new QCheckBox(row);
      // Set before the signal is connected, so showing the present value does not write it back to
      // the session.
      autoThumbnail_->setChecked(session->state().autoThumbnail());
      row->setTrailing(autoThumbnail_);
      connect(autoThumbnail_, &QCheckBox::toggled, this, [session](bool on) { session->updateAutoThumbnail(on); });
      layout->addWidget(row);
    }
  }

  encryption_ = new VireoListTile(QString(), content_);
  encryption_->setObjectName(QStringLiteral("encryption"));
  encryption_->setTappable(true);
  connect(encryption_, &VireoListTile::tapped, this,
          [this] { detach(toggleEncryption(), QStringLiteral("changing the encryption")); });
  layout->addWidget(encryption_);
}

void DocumentPanel::buildCameraTab(QVBoxLayout* layout) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  if (!context_.controller) return;
  TransformCubit& camera = context_.controller->transformCubit();
  position_ = new OffsetListTile(camera.state().position,
                                 {.title = texts.position(), .fractionDigits = 2, .liveUpdate = false}, content_);
  position_->setObjectName(QStringLiteral("position"));
  connect(position_, &OffsetListTile::valueChanged, this, [this](QPointF value) {
    // The view locks do not bind a typed position.
    TransformCubit& camera = context_.controller->transformCubit();
    // Size and rotation are passed as they are now, so that only the position changes.
    camera.teleport(value, camera.state().size, camera.state().rotation);
  });
  layout->addWidget(position_);

  const double z = displayZoom();
  // Recorded so that refreshCamera can tell when the slider's range no longer fits and has to be
  // built again.
  shownZoomBase_ = z;
  ExactSliderOptions zoom{.fractionDigits = 2,
                          .header = texts.zoom(),
                          .min = 0.1 / z * 100,
                          .max = 10 / z * 100,
                          .defaultValue = 100,
                          .fieldWidth = 80};
  // Whole steps are set only for a base of 1, where the range is exactly 10 to 1000; other bases
  // can give fractional ends, for example 3.33 for z = 3.
  if (z == 1) zoom.step = 1;
  zoom_ = new ExactSlider(camera.state().size / z * 100, zoom, content_);
  zoom_->setObjectName(QStringLiteral("zoom"));
  connect(zoom_, &ExactSlider::changeEnded, this, [this](double v) {
    if (!context_.controller || !context_.bloc) return;
    // The display zoom is read again here rather than taken from the build, so the conversion uses
    // the value in force when the change ends.
    const double size = cameraSizeFor(v, displayZoom());
    CameraConstraints constraints;
    // The locks go along with the request, unlike for a typed position, so a locked zoom is
    // honoured by the camera operation.
    constraints.locks = locks_;
    context_.controller->transformCubit().sizeConstrained(viewCentre(), constraints, size);
    // The bake runs on its own; the slider does not wait for it.
    detach(context_.bloc->bake(), QStringLiteral("baking after a zoom"));
  });
  layout->addWidget(zoom_);

  rotation_ = new ExactSlider(camera.state().rotation * 180 / std::numbers::pi,
                              {.fractionDigits = 0,
                               .header = texts.rotation(),
                               .min = -180,
                               .max = 180,
                               .defaultValue = 0,
                               .step = 1,
                               .fieldWidth = 80},
                              content_);
  rotation_->setObjectName(QStringLiteral("rotation"));
  connect(rotation_, &ExactSlider::valueChanged, this, [this](double v) {
    if (!context_.controller) return;
    TransformCubit& camera = context_.controller->transformCubit();
    // The camera turns by a difference, so the slider's absolute degrees become radians less the
    // present rotation. With the camera at a quarter turn, moving from 90 to 180 gives a delta of
    // pi / 2. A zero delta stops here.
    const double delta = v * std::numbers::pi / 180 - camera.state().rotation;
    if (delta == 0) return;
    CameraConstraints constraints;
    constraints.locks = locks_;
    camera.rotateConstrained(viewCentre(), constraints, delta);
  });
  layout->addWidget(rotation_);
  // Shown only with the calibrated-zoom experiment.
  layout->addWidget(new DisplayCalibrationSetting(context_.controller->settingsCubit(), true, false, content_));
}

// Turns the slider's percent back into a camera size, with z above zero. The two ends return the
// limits themselves, so division and rounding cannot push the size past them. With z = 2, 5 gives
// 0.1, 150 gives 3 and 500 gives 10.
double DocumentPanel::cameraSizeFor(double v, double z) {
  if (v <= 0.1 / z * 100) return 0.1;
  if (v >= 10 / z * 100) return 10;
  return v / 100 * z;
}

double DocumentPanel::displayZoom() const {
  if (!context_.controller) return 1;
  const double z = quillet::displayZoom(context_.controller->settingsCubit().state(),
                                        context_.controller->viewCubit().state());
  // Callers divide by this value, so zero, negative and NaN results all become 1; NaN fails the
  // comparison as well.
  return z > 0 ? z : 1;
}

// The point around which zooming and rotating take place, in viewport coordinates: 400, 300 for a
// viewport of 800 by 600. The size is asked for each time, so a resized window needs no update
// here.
QPointF DocumentPanel::viewCentre() const {
  const QSizeF size = context_.viewportSize ? context_.viewportSize() : QSizeF();
  return QPointF(size.width() / 2, size.height() / 2);
}

void DocumentPanel::refreshDocument() {
  const DocumentLoadSuccessPtr editing = editingOf(context_.bloc);
  // Content exists exactly while a document is loaded. When the two disagree the panel is rebuilt,
  // and rebuild() calls back here once they match.
  if ((editing != nullptr) != (content_ != nullptr)) {
    rebuild();
    return;
  }
  if (!editing) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  if (description_) {
    // Typed text is left alone while the field has the keyboard.
    const QString stored = storedDescription(editing);
    // Updated even while the field has the keyboard, so that submitDescription compares the typed
    // text with what the document holds now.
    shownDescription_ = stored;
    if (!description_->hasFocus() && description_->toPlainText() != stored) description_->setPlainText(stored);
  }
  if (encryption_) {
    const bool encrypted = isEncrypted(editing);
    // After a rebuild the remembered value is empty and differs from both true and false, so a new
    // tile is always filled. The title names what a tap will do, the subtitle the present state.
    if (shownEncrypted_ != encrypted) {
      shownEncrypted_ = encrypted;
      encryption_->setTitle(encrypted ? texts.unencrypt() : texts.encrypt());
      encryption_->setSubtitle(encrypted ? texts.encrypted() : texts.unencrypted());
      encryption_->setLeadingIcon(QIcon::fromTheme(encrypted ? QStringLiteral("object-locked")
                                                             : QStringLiteral("object-unlocked")));
    }
  }
  if (autoThumbnail_ && context_.controller && context_.controller->editorSessionCubit()) {
    const bool on = context_.controller->editorSessionCubit()->state().autoThumbnail();
    if (autoThumbnail_->isChecked() != on) {
      // Without the blocker, setChecked would fire toggled and send the session's own value back
      // to it.
      const QSignalBlocker quiet(autoThumbnail_);
      autoThumbnail_->setChecked(on);
    }
  }
}

void DocumentPanel::refreshCamera() {
  // The test of zoom_ covers the position and rotation fields too, as buildCameraTab creates all
  // three together.
  if (!context_.controller || currentTab() != Tab::camera || !zoom_) return;
  // The range of the slider depends on the display zoom, so a new base needs a new slider. The
  // rebuild records that base and then calls this method again, which passes this test and sets
  // the values.
  if (shownZoomBase_ != displayZoom()) {
    rebuild();
    return;
  }
  const CameraTransform& camera = context_.controller->transformCubit().state();
  // The fields are blocked while they take the camera's values, so a movement of the camera does
  // not come back as an edit of the user's.
  const QSignalBlocker quietPosition(position_);
  position_->setValue(camera.position);
  const QSignalBlocker quietZoom(zoom_);
  zoom_->setValue(camera.size / displayZoom() * 100);
  const QSignalBlocker quietRotation(rotation_);
  rotation_->setValue(camera.rotation * 180 / std::numbers::pi);
}

// Stores the given text, or what the field holds if none is given. Several events can lead here
// for one edit, such as Ctrl+Enter and then the loss of focus, and the comparison with the last
// shown text lets only the first of them through.
void DocumentPanel::submitDescription(std::optional<QString> text) {
  if (!context_.bloc || !description_) return;
  const QString value = text.value_or(description_->toPlainText());
  if (value == shownDescription_) return;
  // When the bloc does not take the event, nothing is saved and the remembered text stays old, so
  // the next submission tries again.
  if (!context_.bloc->add(DocumentDescriptionChanged({.name = std::nullopt, .description = value}))) return;
  // Noted before the save starts, so that anything the save sets off finds the text already
  // submitted.
  shownDescription_ = value;
  detach(context_.bloc->save(), QStringLiteral("saving the description"));
}

bool DocumentPanel::eventFilter(QObject* watched, QEvent* event) {
  if (description_ && watched == description_ && event->type() == QEvent::KeyPress) {
    // Enter starts a new line; Ctrl+Enter submits, keeping the keyboard in the field.
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ControlModifier) {
      submitDescription();
      // Consumes the key, so the text field does not act on it as well.
      return true;
    }
  }
  // Focus loss and presses fall through to the base class, so the widgets still handle them in the
  // usual way.
  if (description_ && watched == description_ && event->type() == QEvent::FocusOut) submitDescription();
  if (description_ && watched == content_ && event->type() == QEvent::MouseButtonPress && description_->hasFocus())
    submitDescription();
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> DocumentPanel::captureThumbnail() {
  if (!context_.bloc || !context_.controller) co_return;
  auto capturing = showThumbnailCaptureDialog(window(), context_.bloc, context_.controller);
  co_await capturing;
}

QCoro::Task<> DocumentPanel::toggleEncryption() {
  if (!context_.bloc) co_return;
  // The panel can be destroyed while a dialog is open. The guarded pointer becomes null then, and
  // both branches test it after waiting and before they send anything.
  QPointer<DocumentPanel> self(this);
  DocumentBloc* bloc = context_.bloc;
  const AppLocalizations& texts = AppLocalizations::of(this);
  if (isEncrypted(editingOf(bloc))) {
    auto* question = new QMessageBox(QMessageBox::Warning, texts.unencrypt(), texts.unencryptWarning(),
                                     QMessageBox::Cancel | QMessageBox::Ok, window());
    question->setObjectName(QStringLiteral("unencrypt"));
    auto asking = runDialog(question);
    const int answer = co_await asking;
    // Cancelling or closing the question leaves the encryption as it is; only Ok goes on.
    if (!self || answer != QMessageBox::Ok) co_return;
    // Fields with nothing set carry no password, and a document without a password is what
    // isEncrypted reads as not encrypted.
    bloc->add(EncryptionChanged(EncryptionChanged::Fields{}));
    co_return;
  }
  auto asking = showPasswordDialog(
      window(), {.title = texts.encrypt(), .label = texts.password(), .confirm = true, .warning = texts.encryptWarning()});
  const std::optional<QString> password = co_await asking;
  // No password means that the dialog ended without one, and the document then stays unencrypted.
  if (!self || !password) co_return;
  bloc->add(EncryptionChanged({.password = Secret(*password)}));
}

}  // namespace quillet
