/*
 * Builds a column of rows from a panel's controls and sends each edit back through the callbacks
 * the controls carry. Showing a panel finds or makes the one view on the canvas, stores the panel,
 * rebuilds the rows, then places and raises the view. The widgets hold no model of their own: an
 * edit is queued to its callback, and the rows show a new state only when a panel is set again.
 * The layout's last item is a stretch that the rebuild never removes, so new rows go in before it.
 */
#include <application/views/canvas/property_panel_view.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace quillet {

namespace {

// The palette a colour field offers, opaque.
constexpr std::uint32_t kPanelPalette[] = {0xFF000000, 0xFF9E9E9E, 0xFFFFFFFF, 0xFFF44336, 0xFFFF9800,
                                           0xFFFFEB3B, 0xFF4CAF50, 0xFF2196F3, 0xFF3F51B5, 0xFF9C27B0};

// The mask drops the alpha byte, so a translucent colour is shown opaque. Padding to six digits
// keeps dark colours valid: 0xFF000000 becomes #000000, where the bare number would give #0.
QString swatchStyle(std::uint32_t argb) {
  // Only the button itself: its menu keeps the style's look.
  return QStringLiteral("QPushButton { background-color: #%1; border: 1px solid #808080; }")
      .arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

// Takes over a control made without a parent: the returned widget owns both label and control, so
// deleting the row deletes them. The label takes the spare width and the control stays at the
// right.
QWidget* row(QWidget* parent, const QString& title, QWidget* control) {
  auto* widget = new QWidget(parent);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 2, 0, 2);
  auto* label = new QLabel(title, widget);
  layout->addWidget(label, 1);
  control->setParent(widget);
  layout->addWidget(control);
  return widget;
}

}  // namespace

PropertyPanelView::PropertyPanelView(QWidget* canvas) : QFrame(canvas) {
  // showOn looks the view up by this name, so the two strings must stay the same.
  setObjectName(QStringLiteral("propertyPanelView"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  auto* header = new QHBoxLayout();
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("propertyPanelTitle"));
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("propertyPanelClose"));
  close->setText(QStringLiteral("×"));
  // Closing only hides the view; the panel and its rows stay, and the next showOn with a panel
  // brings the same view back.
  connect(close, &QToolButton::clicked, this, &QWidget::hide);
  header->addWidget(title, 1);
  header->addWidget(close);
  outer->addLayout(header);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  body_ = new QWidget(scroll);
  rows_ = new QVBoxLayout(body_);
  rows_->setContentsMargins(0, 0, 0, 0);
  // The stretch pushes the rows to the top. rebuild counts on it being the last item and stops
  // clearing when it alone is left.
  rows_->addStretch(1);
  scroll->setWidget(body_);
  outer->addWidget(scroll);
  setFixedWidth(320);
}

// Returns null without a canvas, and also when there is no panel and no view was ever made. A null
// panel hides an existing view but leaves its stored panel and rows as they were.
PropertyPanelView* PropertyPanelView::showOn(QWidget* canvas, std::shared_ptr<const PropertyPanel> panel) {
  if (!canvas) return nullptr;
  auto* view = canvas->findChild<PropertyPanelView*>(QStringLiteral("propertyPanelView"), Qt::FindDirectChildrenOnly);
  if (!panel) {
    if (view) view->hide();
    return view;
  }
  // The canvas becomes the parent and so the owner; later calls find this same view among its
  // direct children.
  if (!view) view = new PropertyPanelView(canvas);
  view->setPanel(std::move(panel));
  view->place();
  view->show();
  view->raise();
  return view;
}

void PropertyPanelView::setPanel(std::shared_ptr<const PropertyPanel> panel) {
  panel_ = std::move(panel);
  rebuild();
}

void PropertyPanelView::place() {
  const QWidget* canvas = parentWidget();
  if (!canvas) return;
  // Below the tool's option bar.
  constexpr int top = 64;
  // Leaves 8 pixels below, within 120 to 560: a canvas 400 high gives 400 - 64 - 8 = 328, one 800
  // high gives 560, and one 150 high gives 120 rather than 78.
  setFixedHeight(std::max(std::min(canvas->height() - top - 8, 560), 120));
  // The fixed width of 320 puts the left edge at 672 on a canvas 1000 wide. A canvas narrower than
  // 328 gets 0, so the left side of the panel stays visible.
  move(std::max(canvas->width() - width() - 8, 0), top);
}

void PropertyPanelView::rebuild() {
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    // Taking an item out of the layout does not delete its widget, so the two are released
    // separately. The widget goes later, from the event loop, in case one of its own signals is
    // still running.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (auto* title = findChild<QLabel*>(QStringLiteral("propertyPanelTitle")))
    title->setText(panel_ ? panel_->title : QString());
  if (!panel_) return;
  // The callbacks run after the click returns, since they rebuild this view.
  auto later = [this](std::function<void()> act) {
    // With this view as the receiver, Qt drops a queued call if the view is destroyed first.
    QMetaObject::invokeMethod(this, std::move(act), Qt::QueuedConnection);
  };
  const auto panel = panel_;
  int index = 0;
  for (const PanelControl& control : panel->controls) {
    // Each branch makes its control without a parent and lets row adopt it. A control type that no
    // earlier branch names falls to the last one, which needs a title, a value and an onChanged
    // callback.
    QWidget* widget = std::visit(
        [&](const auto& c) -> QWidget* {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, PanelCountTile>) {
            auto* box = new QWidget();
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* minus = new QToolButton(box);
            minus->setText(QStringLiteral("−"));
            minus->setToolTip(c.removeTooltip);
            minus->setEnabled(c.canRemove());
            auto* count = new QLabel(QString::number(c.count), box);
            auto* plus = new QToolButton(box);
            plus->setText(QStringLiteral("+"));
            plus->setToolTip(c.addTooltip);
            // The count and callback are copied because the panel may be replaced before a click.
            // With a count of 3, minus asks for 2 and plus for 4; the label itself changes only at
            // the next rebuild.
            const auto n = c.count;
            const auto changed = c.onChanged;
            connect(minus, &QToolButton::clicked, box, [later, changed, n] { later([changed, n] { changed(n - 1); }); });
            connect(plus, &QToolButton::clicked, box, [later, changed, n] { later([changed, n] { changed(n + 1); }); });
            layout->addWidget(minus);
            layout->addWidget(count);
            layout->addWidget(plus);
            return row(body_, c.title, box);
          } else if constexpr (std::is_same_v<T, RuntimeSliderProperty>) {
            auto* spin = new QDoubleSpinBox();
            spin->setDecimals(c.fractionDigits);
            // The field does not clamp unless the control says so.
            const double lowest = c.clamp ? c.min : -1e9, highest = c.clamp ? c.max : 1e9;
            // The range and decimals are set before the value. A new spin box spans 0 to 99.99, so
            // a value of 150 set first would be cut to 99.99.
            spin->setRange(lowest, highest);
            spin->setSingleStep(c.step.value_or(1));
            spin->setValue(c.value);
            spin->setKeyboardTracking(false);
            spin->setFixedWidth(int(c.fieldWidth) + 30);
            const auto end = c.onChangeEnd;
            const double shown = c.value;
            // This signal also comes when the field merely loses focus, so a value equal to the
            // one first shown is not reported. The callback may be unset.
            connect(spin, &QDoubleSpinBox::editingFinished, spin, [later, end, spin, shown] {
              const double v = spin->value();
              if (end && v != shown) later([end, v] { end(v); });
            });
            return row(body_, c.header, spin);
          } else if constexpr (std::is_same_v<T, PanelColorField>) {
            auto* button = new QPushButton();
            button->setFixedSize(48, 24);
            button->setStyleSheet(swatchStyle(c.color.value()));
            auto* menu = new QMenu(button);
            const auto picked = c.onPicked;
            for (std::uint32_t argb : kPanelPalette) {
              QAction* action = menu->addAction(QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
              QPixmap swatch(16, 16);
              swatch.fill(QColor::fromRgba(argb));
              action->setIcon(QIcon(swatch));
              // The colour is captured by value and handed on with its full alpha byte.
              connect(action, &QAction::triggered, button, [later, picked, argb] {
                later([picked, argb] { picked(SRGBColor(argb)); });
              });
            }
            button->setMenu(menu);
            return row(body_, c.title, button);
          } else if constexpr (std::is_same_v<T, PanelChoice>) {
            auto* combo = new QComboBox();
            combo->addItems(c.options);
            combo->setCurrentIndex(c.selected);
            const auto chosen = c.onChosen;
            const int shown = c.selected;
            // Sent only for a user's choice, so setting the index above reports nothing. It also
            // comes when the same entry is picked again, hence the comparison.
            connect(combo, &QComboBox::activated, combo, [later, chosen, shown](int i) {
              if (i != shown) later([chosen, i] { chosen(i); });
            });
            return row(body_, c.title, combo);
          } else {
            auto* check = new QCheckBox();
            check->setChecked(c.value);
            const auto changed = c.onChanged;
            // Connected after setChecked, because toggled also fires for changes made in code: a
            // box built as checked would otherwise report an edit at every rebuild.
            connect(check, &QCheckBox::toggled, check, [later, changed](bool v) { later([changed, v] { changed(v); }); });
            return row(body_, c.title, check);
          }
        },
        control);
    widget->setObjectName(QStringLiteral("propertyRow%1").arg(index++));
    // Inserts just before the stretch, which keeps the controls in panel order: the first row goes
    // in at 0, the second at 1.
    rows_->insertWidget(rows_->count() - 1, widget);
  }
}

}  // namespace quillet
