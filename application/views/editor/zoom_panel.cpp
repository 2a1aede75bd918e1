/*
 * Shows the camera's zoom and rotation on a card and turns the user's input into camera changes.
 * State flows one way: the camera, settings, window, save, input, view and document holders all
 * lead to refresh(), which derives visibility, rows, values, locks and fading from their current
 * state. Input goes from a row's signals to zoomTo() or rotateTo(), and the camera's notification
 * then updates the rows. A finished change also calls the bake callback. The sources are optional,
 * and each missing one has a default, so the panel works with a camera alone.
 */
#include <application/views/editor/zoom_panel.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/transform_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/editor/display_calibration.h>
#include <application/views/editor/editor_body_layout.h>
#include <application/views/editor/zoom_control_row.h>
#include <application/widgets/fading_view.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/window/window_cubit.h>

#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <type_traits>

namespace quillet {
namespace {

// In radians, so rounding left over after turning back to 0 doesn't count as rotated.
constexpr double kRotationEpsilon = 0.000001;

// A half circle over the icon with an arrowhead at the end it turns to.
QIcon rotateIcon(bool right, QColor color) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The pixmap has 48 pixels a side, so the drawing below uses a grid of 24 units.
  p.scale(2, 2);
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
  // the upper half of the circle.
  p.drawArc(QRectF(5, 7, 14, 14), 0, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The arc ends at x = 5 and x = 19; the arrowhead sits on one of them and points down.
  const double end = right ? 19 : 5;
  p.drawPolygon(QPolygonF({QPointF(end - 3.5, 13), QPointF(end + 3.5, 13), QPointF(end, 18)}));
  return QIcon(pixmap);
}

}  // namespace

// The percentage is relative to the display: a camera zoom of 2 on a display zoom of 2 gives "100
// %". A display zoom of 0 or less is ignored.
QString zoomPercentText(double cameraZoom, double displayZoom) {
  const double scale = displayZoom > 0 ? cameraZoom / displayZoom : cameraZoom;
  return QStringLiteral("%1 %").arg(std::lround(scale * 100));
}

// A displayZoom of 0 or less becomes 1, as the percentages divide by it. The closing refresh()
// builds the rows, because no controls have been applied yet.
ZoomPanel::ZoomPanel(TransformCubit& transform, const EditorActions&, double displayZoom, QWidget* parent)
    : QWidget(parent), transform_(transform), fixedDisplayZoom_(displayZoom > 0 ? displayZoom : 1) {
  setObjectName(QStringLiteral("zoomPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  card_ = new QFrame;
  card_->setObjectName(QStringLiteral("zoomCard"));
  card_->setFrameShape(QFrame::StyledPanel);
  card_->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);
  column->setSizeConstraint(QLayout::SetMinimumSize);
  fading_ = new FadingView(card_, kHideDelayMs, kFadeMs, this);
  fading_->setFading(false, {});
  outer->addWidget(fading_);
  subscriptions_.push_back(transform_.subscribe([this](const CameraTransform&) { refresh(); }));
  refresh();
}

// A row can still emit while it is being destroyed, for instance when its field loses the focus,
// and the handlers use this class's members. That is why the rows are disconnected first.
ZoomPanel::~ZoomPanel() {
  // The rows go with the base class, when this part is gone already.
  for (ZoomControlRow* row : {rotationRow_, zoomRow_})
    if (row) row->disconnect(this);
  subscriptions_.clear();
}

void ZoomPanel::setSources(ZoomPanelSources sources) {
  // Drops the camera's subscription from the constructor as well, so the camera is followed again
  // below. The old subscriptions end before their sources are replaced.
  subscriptions_.clear();
  sources_ = std::move(sources);
  auto follow = [this](auto& holder) {
    using State = std::decay_t<decltype(holder.state())>;
    subscriptions_.push_back(holder.subscribe([this](const State&) { refresh(); }));
  };
  follow(transform_);
  if (sources_.settings) follow(*sources_.settings);
  if (sources_.window) follow(*sources_.window);
  if (sources_.save) follow(sources_.save->holder());
  if (sources_.input) follow(*sources_.input);
  if (sources_.view) follow(*sources_.view);
  if (sources_.bloc) subscriptions_.push_back(sources_.bloc->subscribe([this](const DocumentStatePtr&) { refresh(); }));
  refresh();
}

// Compactness matters just to fades(), so a refresh is enough and the rows stay.
void ZoomPanel::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  refresh();
}

void ZoomPanel::setFloating(bool floating) {
  if (floating == floating_) return;
  floating_ = floating;
  const int margin = floating ? 8 : 4;
  layout()->setContentsMargins(margin, margin, margin, margin);
  // The width in sizeHint() comes from a table, so wider margins add height and narrow the card
  // rather than widen the panel.
  updateGeometry();
}

// The body lays the corner out by the same table.
int ZoomPanel::panelWidth(ZoomPanelControls controls) { return zoomPanelWidth(controls); }

bool ZoomPanel::showsRotation(RotationDisplay display, double rotationRadians, bool focused, bool dragging) {
  switch (display) {
    case RotationDisplay::always: return true;
    case RotationDisplay::hidden: return false;
    // Focus and dragging count as well, or the row would vanish under the user's hand as the angle
    // passes 0.
    case RotationDisplay::whenRotated: return std::abs(rotationRadians) > kRotationEpsilon || focused || dragging;
  }
  return false;
}

double ZoomPanel::displayZoom() const {
  // The calibrated zoom needs both the settings and a view that is still open; otherwise the value
  // from the constructor holds. The qualified name reaches the free function that this method
  // hides.
  if (sources_.settings && sources_.view && !sources_.view->isClosed())
    return quillet::displayZoom(sources_.settings->state(), sources_.view->state());
  return fixedDisplayZoom_;
}

// Without a bloc the panel counts as loaded. With one, just the editing state does, so a
// presentation doesn't.
bool ZoomPanel::loaded() const {
  if (!sources_.bloc) return true;
  const DocumentStatePtr& state = sources_.bloc->state();
  return state && state->kind() == DocumentState::Kind::editing;
}

// The point that stays fixed when zooming or rotating: the middle of the viewport, not of the
// panel. A viewport of 800 by 600 gives (400, 300); without a viewport source the parent's size is
// used.
QPointF ZoomPanel::center() const {
  QSizeF size;
  if (sources_.viewportSize) {
    size = sources_.viewportSize();
  } else if (parentWidget()) {
    size = parentWidget()->size();
  }
  return QPointF(size.width() / 2, size.height() / 2);
}

CameraConstraints ZoomPanel::constraints() const {
  return sources_.constraints ? sources_.constraints() : CameraConstraints{};
}

void ZoomPanel::zoomTo(double percent) {
  if (transform_.isClosed()) return;
  const double zoom = displayZoom();
  double scale = percent / 100 * zoom;
  // At the ends of the range the scale is set outright, because percent / 100 * zoom can miss the
  // limit by a rounding error. With a display zoom of 2, 5 % or less gives 0.1 and 500 % or more
  // gives 10.
  if (percent <= 0.1 / zoom * 100) scale = 0.1;
  if (percent >= 10 / zoom * 100) scale = 10;
  transform_.sizeConstrained(center(), constraints(), scale);
}

void ZoomPanel::rotateTo(double degrees) {
  if (transform_.isClosed()) return;
  // The rows deal in absolute degrees but the camera takes a difference in radians: going to 0
  // from 30 degrees turns it by -30.
  const double delta = degrees * std::numbers::pi / 180 - transform_.state().rotation;
  transform_.rotateConstrained(center(), constraints(), delta);
}

void ZoomPanel::bake() {
  // Baking is left out unless the document is being edited.
  if (loaded() && sources_.bake) sources_.bake();
}

ZoomControlRow* ZoomPanel::rotationRow() const {
  // Asks for the row's own hidden flag rather than isVisible(), so the answer doesn't depend on
  // whether the panel itself is on screen.
  return rotationRow_ && !rotationRow_->isHidden() ? rotationRow_ : nullptr;
}

QToolButton* ZoomPanel::zoomOutButton() const { return zoomRow_ ? zoomRow_->decrementButton() : nullptr; }
QToolButton* ZoomPanel::zoomInButton() const { return zoomRow_ ? zoomRow_->incrementButton() : nullptr; }
QToolButton* ZoomPanel::valueButton() const { return zoomRow_ ? zoomRow_->resetButton() : nullptr; }

// Replaces both rows, since a row's parts can't change after construction. Pointers to the old
// rows or their widgets must not be kept across a change of controls.
void ZoomPanel::rebuildRows(ZoomPanelControls controls) {
  // A row may be asking for this from its own signal: it goes later.
  for (ZoomControlRow* row : {rotationRow_, zoomRow_}) {
    if (!row) continue;
    row->hide();
    // Leaving the card takes the old row out of its layout at once, ahead of the delayed deletion.
    row->setParent(nullptr);
    row->deleteLater();
  }
  controls_ = controls;
  hasControls_ = true;
  const AppLocalizations& l = AppLocalizations::of(this);
  const QColor iconColor = palette().color(QPalette::PlaceholderText);
  const ZoomPanelParts shown = partsOf(controls);
  const ZoomControlRow::Parts parts{.slider = shown.slider, .input = shown.input, .buttons = shown.buttons};
  const QIcon reset = KitIcons::icon(KitIcons::Glyph::reset, iconColor);
  const QIcon minus = KitIcons::icon(KitIcons::Glyph::minus, iconColor);
  const QIcon plus = KitIcons::icon(KitIcons::Glyph::plus, iconColor);

  // The step and value are left at their defaults here; refresh() fills them in right after the
  // rebuild.
  ZoomRowParams rotation{.key = QStringLiteral("camera-rotation"),
                         .accent = ZoomRowParams::Accent::secondary,
                         .defaultValue = 0,
                         .min = -180,
                         .max = 180,
                         .label = l.rotation() + QStringLiteral(" (\u00b0)"),
                         .unit = QStringLiteral("\u00b0"),
                         .decrementIcon = rotateIcon(false, iconColor),
                         .incrementIcon = rotateIcon(true, iconColor),
                         .resetIcon = reset,
                         .decrementTip = l.rotateLeft(),
                         .incrementTip = l.rotateRight(),
                         .resetTip = l.resetRotation()};
  rotationRow_ = new ZoomControlRow(parts, rotation, card_);
  connect(rotationRow_, &ZoomControlRow::changed, this, [this](double degrees) {
    // Set before the camera turns, so the refresh that the turn sets off already keeps the row
    // shown.
    rotationDragging_ = true;
    rotateTo(degrees);
  });
  connect(rotationRow_, &ZoomControlRow::changeEnded, this, [this](double) {
    bake();
    // With the flag cleared, the refresh can hide a row that ended at 0.
    rotationDragging_ = false;
    refresh();
  });
  connect(rotationRow_, &ZoomControlRow::focusChanged, this, [this](bool focused) {
    rotationFocused_ = focused;
    refresh();
  });

  // The range isn't given here because it depends on the display zoom; refresh() computes it with
  // the step and the value. The default of 100 means the display's own 100 %.
  ZoomRowParams zoom{.key = QStringLiteral("camera-zoom"),
                     .accent = ZoomRowParams::Accent::primary,
                     .defaultValue = 100,
                     .label = l.zoom() + QStringLiteral(" (%)"),
                     .unit = QStringLiteral("%"),
                     .decrementIcon = minus,
                     .incrementIcon = plus,
                     .resetIcon = reset,
                     .decrementTip = l.zoomOut(),
                     .incrementTip = l.zoomIn(),
                     .resetTip = l.resetZoom()};
  zoomRow_ = new ZoomControlRow(parts, zoom, card_);
  connect(zoomRow_, &ZoomControlRow::changed, this, [this](double percent) { zoomTo(percent); });
  connect(zoomRow_, &ZoomControlRow::changeEnded, this, [this](double) { bake(); });

  // The cast holds because the constructor gave the card a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(card_->layout());
  column->addWidget(rotationRow_);
  column->addWidget(zoomRow_);
}

// Brings the panel in line with its sources. Rows are rebuilt before their values are set, and
// layout changes are gathered in `resized` so that they are announced once at the end.
void ZoomPanel::refresh() {
  // Other holders can still notify after the camera has closed, and there is nothing to show then.
  if (transform_.isClosed()) return;
  const QuilletSettings* settings = sources_.settings ? &sources_.settings->state() : nullptr;
  Visibility v;
  v.loaded = loaded();
  if (settings) v.visibility = settings->cameraControlsVisibility();
  v.windowFullScreen = sources_.window && sources_.window->state().fullScreen;
  v.embeddedFullScreen = sources_.save && !sources_.save->isClosed() && sources_.save->state().fullScreen();
  // A missing or closed input holder counts as a visible interface.
  v.uiVisible = !sources_.input || sources_.input->isClosed() || sources_.input->state().hideUi() == HideState::visible;
  const bool shown = isShown(v);
  bool resized = false;
  if (shown != shown_) {
    shown_ = shown;
    fading_->setVisible(shown);
    resized = true;
  }
  const ZoomPanelControls controls = settings ? settings->zoomPanelControls() : ZoomPanelControls::full;
  // The flag forces the first build, when controls_ doesn't describe any rows yet.
  if (!hasControls_ || controls != controls_) {
    rebuildRows(controls);
    resized = true;
  }

  const CameraTransform& camera = transform_.state();
  const double zoom = displayZoom();
  // Starts from a copy of the row's parameters, so icons, tips and labels carry over and just the
  // changing numbers are replaced.
  ZoomRowParams zoomParams = zoomRow_->params();
  // The camera's limits 0.1 and 10 in percent of the display's zoom: 10 to 1000 for a zoom of 1,
  // and 5 to 500 for a zoom of 2.
  zoomParams.min = 0.1 / zoom * 100;
  zoomParams.max = 10 / zoom * 100;
  // The setting is a fraction: 0.1 becomes a step of 10 percentage points.
  zoomParams.step = (settings ? settings->zoomStep() : 0.1) * 100;
  zoomParams.value = camera.size / zoom * 100;
  zoomRow_->setParams(std::move(zoomParams));

  ZoomRowParams rotationParams = rotationRow_->params();
  rotationParams.step = settings ? settings->rotationStep() : 5;
  // The camera holds radians, the row shows degrees.
  rotationParams.value = camera.rotation * 180 / std::numbers::pi;
  rotationRow_->setParams(std::move(rotationParams));
  // What is locked refuses the panel as it refuses the keys and the wheel, and looks so.
  const PersistentLockState locks =
      sources_.view && !sources_.view->isClosed() ? sources_.view->state().locks : PersistentLockState();
  zoomRow_->setEnabled(!locks.lockZoom());
  rotationRow_->setEnabled(!locks.lockRotation());
  const RotationDisplay display = settings ? settings->rotationDisplay() : RotationDisplay::whenRotated;
  const bool rotationShown = showsRotation(display, camera.rotation, rotationFocused_, rotationDragging_);
  // True when the wanted and the actual state disagree: the row should show but is hidden, or the
  // other way round.
  if (rotationShown == rotationRow_->isHidden()) {
    rotationRow_->setVisible(rotationShown);
    resized = true;
  }

  fadingEnabled_ = fades(v.visibility, compact_);
  // Any zoom or rotation of the camera brings the card back.
  fading_->setFading(fadingEnabled_, QVariantList{camera.rotation, camera.size, zoom});
  // Moving the camera usually leaves the size alone, so the layout is bothered just when the card,
  // the rows or the rotation row changed.
  if (resized) {
    updateGeometry();
    Q_EMIT sizeChanged();
  }
}

// An empty size while hidden gives the panel's corner back to the layout. Otherwise the width
// follows the controls' table and the height follows the rows shown.
QSize ZoomPanel::sizeHint() const {
  if (!shown_) return {0, 0};
  const QSize content = QWidget::sizeHint();
  return {panelWidth(controls_), content.height()};
}

QSize ZoomPanel::minimumSizeHint() const {
  if (!shown_) return {0, 0};
  return QWidget::minimumSizeHint();
}

}  // namespace quillet
