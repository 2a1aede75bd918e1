/*
 * Draws and drives a round checkable button whose look follows three sources: the document, the
 * editor's input state and the stored settings. A change in one of them leads to refresh, which
 * works out visibility and the on state afresh instead of keeping its own copy of the mode. A
 * click goes through press, which hands the opposite mode to the session or the settings and then
 * refreshes.
 */
#include <application/views/chrome/pen_only_toggle.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>

#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {

// A pen in a 24 by 24 box, solid while on with a badge over its lower right
// corner, outlined while off.
QIcon penIcon(bool on, QColor ink, QColor badge) {
  // 48 real pixels at a ratio of 2 give a 24 by 24 logical box, so the coordinates below are in
  // that box.
  QPixmap pixmap(48, 48);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath pen;
  pen.moveTo(16, 3);
  pen.lineTo(21, 8);
  pen.lineTo(9, 20);
  pen.lineTo(3, 21);
  pen.lineTo(4, 15);
  pen.closeSubpath();
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(on ? QBrush(ink) : Qt::NoBrush);
  p.drawPath(pen);
  if (on) {
    // A 12-pixel symbol with a padding of 2, overlapping the corner by 4.
    const QRectF circle(24 + 4 - 16, 24 + 4 - 16, 16, 16);
    // The circle spans 12 to 28 in both directions, so the pixmap's edge at 24 cuts off its last 4
    // units.
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawEllipse(circle);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QRectF symbol = circle.adjusted(2, 2, -2, -2);
    p.drawLine(QPointF(symbol.left() + 3, symbol.center().y()),
               QPointF(symbol.center().x() - 0.5, symbol.bottom() - 3));
    p.drawLine(QPointF(symbol.center().x() - 0.5, symbol.bottom() - 3), QPointF(symbol.right() - 2, symbol.top() + 3));
  }
  p.end();
  return QIcon(pixmap);
}

}  // namespace

PenOnlyToggle::PenOnlyToggle(DocumentBloc& bloc, EditorInputCubit& input, SettingsCubit& settings, QWidget* parent)
    : QToolButton(parent), bloc_(bloc), input_(input), settings_(settings) {
  setObjectName(QStringLiteral("penOnlyToggle"));
  setCheckable(true);
  setAutoRaise(false);
  setIconSize(QSize(24, 24));
  setToolTip(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).penOnlyInput());
  setAccessibleName(toolTip());
  connect(this, &QToolButton::clicked, this, [this] { press(); });
  documentSubscription_ = bloc_.subscribe([this](const DocumentStatePtr&) { refresh(); });
  inputSubscription_ = input_.subscribe([this](const EditorInputState&) { refresh(); });
  settingsSubscription_ = settings_.subscribe([this](const QuilletSettings&) { refresh(); });
  refresh();
}

PenOnlyToggle::~PenOnlyToggle() = default;

// A hidden toggle asks for no space; refresh calls updateGeometry so that a layout reads this
// again.
QSize PenOnlyToggle::sizeHint() const { return shown_ ? QSize(40, 40) : QSize(0, 0); }

void PenOnlyToggle::refresh() {
  const EditorInputState& in = input_.state();
  const bool loaded = asEditing(bloc_.state()) != nullptr;
  shown_ = loaded && in.penDetected() && in.hideUi() == HideState::visible && settings_.state().showPenOnlyToggle();
  setVisible(shown_);
  updateGeometry();
  const bool on = input_.effectivePenOnlyInput();
  // A click has already flipped the check mark by itself, so this sets it to the mode really in
  // force.
  setChecked(on);
  // drawnOn_ starts empty, so the first pass draws in either mode; later ones rebuild icon and
  // style sheet only when the mode flips.
  if (drawnOn_ != on) {
    drawnOn_ = on;
    setIcon(penIcon(on, palette().color(on ? QPalette::HighlightedText : QPalette::ButtonText),
                    palette().color(QPalette::Highlight)));
    // Primary container colours while on, neutral surface colours while off.
    setStyleSheet(on ? QStringLiteral("QToolButton { border-radius: 20px; background: palette(highlight); }")
                     : QStringLiteral("QToolButton { border-radius: 20px; background: palette(button); }"));
  }
}

void PenOnlyToggle::press() {
  const bool next = !input_.effectivePenOnlyInput();
  if (!settings_.state().penOnlyInput().has_value()) {
    // Automatic: only this editor's own mode changes, nothing is stored.
    input_.setSessionPenOnlyInput(next);
  } else {
    // Finished saves are dropped first, so the list does not grow with every click.
    std::erase_if(saving_, [](const QCoro::Task<>& task) { return task.isReady(); });
    saving_.push_back(settings_.changePenOnlyInput(next));
  }
  refresh();
}

}  // namespace quillet
