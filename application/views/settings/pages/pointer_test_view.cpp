/*
 * Shows live readings of mouse, tablet, touch and trackpad gesture input over a test area. The
 * area handles no input itself: the view is its event filter, and each event kind handled there is
 * reduced to a kind, a button mask, a pressure with its range and an optional colour. That reading
 * goes to record, which stores it, starts a colour fade on the area and calls refresh to rewrite
 * the three rows. The fade writes the area's fill, and the next fade starts from that same fill.
 */
#include <application/views/settings/pages/pointer_test_view.h>

#include <application/i18n/app_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/list_tile.h>

#include <QLocale>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Releases have no colour here: they pass no colour to record, which fades the area back to the
// surface.
const QColor kDown(0x4C, 0xAF, 0x50);
const QColor kMove(0x21, 0x96, 0xF3);
const QColor kCancel(0xF4, 0x43, 0x36);
const QColor kPanZoomStart(0x9C, 0x27, 0xB0);
const QColor kPanZoomUpdate(0x7B, 0x1F, 0xA2);
const QColor kPanZoomEnd(0x4A, 0x14, 0x8C);

// Reals in their shortest exact form with at least one fraction digit.
QString real(std::optional<double> value) {
  // A missing reading is shown as a question mark, which keeps it apart from a real 0.0.
  if (!value) return QStringLiteral("?");
  QString text = QString::number(*value, 'g', QLocale::FloatingPointShortest);
  // 1 becomes "1.0" and 0.25 stays as it is. The tests for 'e' and 'n' keep the suffix off texts
  // such as "1e+20", "inf" and "nan".
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
    text += QStringLiteral(".0");
  return text;
}

// The area paints the colour it is given, the surface's own without one.
class TestArea final : public QWidget {
 public:
  using QWidget::QWidget;
  // Assigning this does not repaint; whoever changes it must call update() as well.
  QColor fill;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), fill);
  }
};

}  // namespace

PointerTestView::PointerTestView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pointerTest"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new TestArea(this);
  area->setObjectName(QStringLiteral("pointerTestArea"));
  area->setFixedHeight(150);
  // Without this attribute Qt sends the area no touch events, only mouse events made from them,
  // and eventFilter drops those.
  area->setAttribute(Qt::WA_AcceptTouchEvents);
  area->installEventFilter(this);
  const QColor surface = VireoTheme::of(parent ? parent : this).scheme.surfaceContainerHighest;
  area->fill = surface;
  area_ = area;
  layout->addWidget(area);

  // One animation serves every event, so a new reading replaces a running fade instead of
  // competing with it.
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(200);
  connect(fade_, &QVariantAnimation::valueChanged, this, [area](const QVariant& value) {
    area->fill = value.value<QColor>();
    area->update();
  });

  type_ = new VireoListTile(texts.type(), this);
  input_ = new VireoListTile(texts.input(), this);
  pressure_ = new VireoListTile(texts.pressure(), this);
  for (VireoListTile* row : {type_, input_, pressure_}) {
    row->setTappable(false);
    layout->addWidget(row);
  }
  // Fills the rows before any event arrives: the kind is none, the buttons read "0 (0)" and the
  // pressure reads "? (? - ?)".
  refresh();
}

// Returning true ends the event here, so the area's own handlers do not see it. Other events, such
// as paint and resize, go to the base filter and reach the area as usual.
bool PointerTestView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != area_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Qt reports a finger that it turned into a mouse as a mouse too.
      if (mouse->source() != Qt::MouseEventNotSynthesized) return true;
      const std::optional<QColor> color = event->type() == QEvent::MouseButtonPress ? std::optional(kDown)
                                          : event->type() == QEvent::MouseMove      ? std::optional(kMove)
                                                                                    : std::nullopt;
      // A mouse presses fully while a button is down.
      const double pressure = mouse->buttons() != Qt::NoButton ? 1.0 : 0.0;
      // On a release buttons() no longer holds the released button, so letting go of the only one
      // records 0 and 0.0. With a second button still down the pressure stays 1.0.
      record(Kind::mouse, int(mouse->buttons()), pressure, 0.0, 1.0, color);
      return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
      auto* tablet = static_cast<QTabletEvent*>(event);
      // The eraser end is the same device with another pointer type, so only the recorded kind
      // differs.
      const bool eraser = tablet->pointerType() == QPointingDevice::PointerType::Eraser;
      const std::optional<QColor> color = event->type() == QEvent::TabletPress ? std::optional(kDown)
                                          : event->type() == QEvent::TabletMove  ? std::optional(kMove)
                                                                                 : std::nullopt;
      record(eraser ? Kind::invertedStylus : Kind::stylus, int(tablet->buttons()), tablet->pressure(), 0.0, 1.0,
             color);
      // Qt makes mouse events out of tablet events that nobody accepts.
      event->accept();
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(event);
      // Only the first finger is read. An event without points gives no pressure, and the row then
      // shows "?".
      const std::optional<double> pressure =
          touch->points().isEmpty() ? std::nullopt : std::optional<double>(touch->points().first().pressure());
      const std::optional<QColor> color = event->type() == QEvent::TouchBegin    ? std::optional(kDown)
                                          : event->type() == QEvent::TouchUpdate ? std::optional(kMove)
                                          : event->type() == QEvent::TouchCancel ? std::optional(kCancel)
                                                                                 : std::nullopt;
      // Touch has no buttons, so contact is recorded as button mask 1, and TouchEnd sets it to 0.
      record(Kind::touch, touch->type() == QEvent::TouchEnd ? 0 : 1, pressure, 0.0, 1.0, color);
      // Qt sends the updates and the end of a touch only to a widget that accepted its begin.
      event->accept();
      return true;
    }
    case QEvent::NativeGesture: {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      const Qt::NativeGestureType type = gesture->gestureType();
      // Every gesture type other than begin and end, such as zoom, rotate or pan, counts as an
      // update.
      const QColor color = type == Qt::BeginNativeGesture ? kPanZoomStart
                           : type == Qt::EndNativeGesture ? kPanZoomEnd
                                                          : kPanZoomUpdate;
      // A trackpad gesture has no device kind of its own.
      record(Kind::none, 0, 0.0, 0.0, 0.0, color);
      return true;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

void PointerTestView::record(Kind kind, int buttons, std::optional<double> pressure, std::optional<double> minimum,
                             std::optional<double> maximum, std::optional<QColor> color) {
  kind_ = kind;
  buttons_ = buttons;
  pressureValue_ = pressure;
  minimum_ = minimum;
  maximum_ = maximum;
  color_ = color;
  // The cast holds because the constructor stores nothing but a TestArea in area_.
  auto* area = static_cast<TestArea*>(area_);
  fade_->stop();
  // Starts from the colour painted now, not from the last target, so an event in the middle of a
  // fade causes no jump.
  fade_->setStartValue(area->fill);
  // The surface colour is looked up anew for each event, so a theme changed since construction is
  // followed.
  fade_->setEndValue(color.value_or(VireoTheme::of(this).scheme.surfaceContainerHighest));
  fade_->start();
  refresh();
}

void PointerTestView::refresh() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QString kind;
  switch (kind_) {
    case Kind::touch: kind = texts.touch(); break;
    case Kind::mouse: kind = texts.mouse(); break;
    case Kind::stylus: kind = texts.stylus(); break;
    case Kind::invertedStylus: kind = texts.invert(); break;
    case Kind::unknown: kind = texts.error(); break;
    case Kind::none: kind = texts.none(); break;
  }
  type_->setSubtitle(kind);
  // The mask is shown in decimal and then in binary, one digit per button: left (1) and right (2)
  // together read "3 (11)".
  input_->setSubtitle(QStringLiteral("%1 (%2)").arg(buttons_).arg(QString::number(buttons_, 2)));
  pressure_->setSubtitle(QStringLiteral("%1 (%2 - %3)").arg(real(pressureValue_), real(minimum_), real(maximum_)));
}

}  // namespace quillet
