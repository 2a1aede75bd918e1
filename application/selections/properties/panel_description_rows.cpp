/*
 * Turns a list of described controls into widgets, one row for each control and in the same order.
 * The kind of each control picks the widget, and its callbacks are handed to that widget, so the
 * description needs to know nothing of widgets. The rows are then named by their position.
 */
#include <application/selections/properties/panel_description_rows.h>

#include <application/selections/properties/color_rows.h>
#include <application/selections/selection_controls.h>
#include <application/widgets/color/color_field.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// A row with a title and count on the left and the two buttons on the right. The label is not
// updated by a click; a new count shows when the tile is built again.
QWidget* countTile(QWidget* parent, const PanelCountTile& tile) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 4, 16, 4);
  auto* text = new QVBoxLayout();
  text->addWidget(new QLabel(tile.title, row));
  auto* count = new QLabel(QString::number(tile.count), row);
  count->setObjectName(QStringLiteral("count"));
  text->addWidget(count);
  // The stretch of 1 gives the texts the spare width and so pushes the buttons to the right edge.
  layout->addLayout(text, 1);
  auto button = [row, layout](const QString& name, const QString& glyph, const QString& tooltip, bool enabled,
                              std::function<void()> pressed) {
    auto* b = new QToolButton(row);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(tooltip);
    b->setEnabled(enabled);
    QObject::connect(b, &QToolButton::clicked, b, std::move(pressed));
    layout->addWidget(b);
  };
  // The callback and the count are copied, because the buttons outlive this call while the tile is
  // only borrowed.
  const auto changed = tile.onChanged;
  const std::int64_t n = tile.count;
  // The new count is worked out from the one the tile was built with: at 3, this button reports 2
  // and the other reports 4. Only removing has a condition; adding stays enabled at each count.
  button(QStringLiteral("remove"), QStringLiteral("−"), tile.removeTooltip, tile.canRemove(), [changed, n] {
    if (changed) changed(n - 1);
  });
  button(QStringLiteral("add"), QStringLiteral("+"), tile.addTooltip, true, [changed, n] {
    if (changed) changed(n + 1);
  });
  return row;
}

ExactSliderOptions sliderOptions(const RuntimeSliderProperty& slider) {
  ExactSliderOptions options = panelSliderOptions(slider.header, slider.min, slider.max, slider.defaultValue.value_or(0),
                                                  slider.step.value_or(1));
  options.defaultValue = slider.defaultValue;
  options.step = slider.step;
  options.fractionDigits = slider.fractionDigits;
  options.fieldWidth = slider.fieldWidth;
  options.clamp = slider.clamp;
  return options;
}

}  // namespace

std::vector<QWidget*> panelDescriptionRows(SelectionContext& context, const QString& prefix,
                                           const std::vector<PanelControl>& controls) {
  std::vector<QWidget*> rows;
  QWidget* parent = context.parent;
  for (const PanelControl& control : controls) {
    // Numbered by the rows made so far: the prefix "tableRow" gives "tableRow0", then "tableRow1".
    // Inserting a control therefore renames the rows after it.
    const QString name = prefix + QString::number(rows.size());
    QWidget* row = std::visit(
        [&](const auto& c) -> QWidget* {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, PanelCountTile>) {
            return countTile(parent, c);
          } else if constexpr (std::is_same_v<T, RuntimeSliderProperty>) {
            return panelSlider(parent, name, c.value, sliderOptions(c), c.onChangeEnd);
          } else if constexpr (std::is_same_v<T, PanelColorField>) {
            ColorFieldOptions options;
            options.value = c.color;
            options.title = c.title;
            options.onChanged = c.onPicked;
            return colorRow(context, name, std::move(options));
          } else if constexpr (std::is_same_v<T, PanelChoice>) {
            std::vector<PanelChoiceEntry> entries;
            for (const QString& option : c.options) entries.push_back({option, {}});
            // Copied out of the control, since the choice can be made long after the description
            // is gone.
            const auto chosen = c.onChosen;
            const int shown = c.selected;
            // Choosing what is shown changes nothing.
            return panelChoice(parent, name + QStringLiteral("Choice"), c.title, entries, c.selected,
                               [chosen, shown](int i) {
                                 // With entry 1 shown, picking 1 does nothing and picking 2
                                 // reports 2. A negative index stands for no entry and is dropped.
                                 if (chosen && i != shown && i >= 0) chosen(i);
                               });
          } else {
            // Each kind not named above lands here, so a new kind of control needs its own branch
            // unless it has a title, a value and onChanged like a check box.
            return panelCheck(parent, name + QStringLiteral("Check"), c.title, c.value, c.onChanged);
          }
        },
        control);
    // Set last, so the returned widget carries the plain numbered name whatever its builder called
    // it.
    row->setObjectName(name);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quillet
