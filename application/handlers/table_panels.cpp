/*
 * Builds the property panels for a placed table and for table tools as lists of controls, with the
 * values to show read once while a panel is built. The controls' callbacks own copies of what they
 * need, so they can run after the arguments are gone. For a placed table a callback passes on a
 * function from table to table, which works on whatever table it is later given; for tools it
 * passes on a whole new list. The shared colour and border builders report a complete new colour
 * or border, and their callers decide where it is written.
 */
#include <application/handlers/table_panels.h>

#include <application/i18n/app_localizations.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace quillet {

namespace {

// Clamping is off for these sliders, so a callback can't take min and max as a guarantee about its
// value; the alpha callback, for one, relies on tableChannel to hold it to a byte.
RuntimeSliderProperty tableSlider(QString header, double value, double min, double max, int digits, double defaultValue,
                             double step, std::function<void(double)> onChangeEnd) {
  return RuntimeSliderProperty{.header = std::move(header),
                               .value = value,
                               .min = min,
                               .max = max,
                               .fractionDigits = digits,
                               .defaultValue = defaultValue,
                               .step = step,
                               .fieldWidth = 80,
                               .clamp = false,
                               .onChangeEnd = std::move(onChangeEnd)};
}

std::uint32_t tableChannel(double v) {
  // Positive infinity becomes 255; negative infinity and NaN become 0, since NaN > 0 is false. NaN
  // has to be caught here because std::clamp would let it through to the cast.
  if (!std::isfinite(v)) return v > 0 ? 255 : 0;
  return std::uint32_t(std::clamp(std::trunc(v), 0.0, 255.0));
}

}  // namespace

// Replaces the top byte and keeps the other three: alpha 128 on 0xFF336699 gives 0x80336699. NaN
// leaves the colour unchanged and is tested first, as tableChannel would turn it into 0 and hide
// the colour.
SRGBColor tableColorWithAlpha(SRGBColor color, double alpha) {
  if (std::isnan(alpha)) return color;
  return SRGBColor((tableChannel(alpha) << 24) | (color.value() & 0x00FFFFFFu));
}

// Takes red, green and blue from the picked colour and the opacity from the current one:
// 0x80112233 with 0xFF445566 picked gives 0x80445566, whereas a current 0x00112233 gives
// 0xFF445566.
SRGBColor tableColorWithRgb(SRGBColor current, SRGBColor picked) {
  // A colour with no opacity at all shows nothing: picking one for it (an
  // empty cell) gives the picked colour opaque.
  if (current.a() == 0) return SRGBColor(picked.value() | 0xFF000000u);
  return SRGBColor((current.value() & 0xFF000000u) | (picked.value() & 0x00FFFFFFu));
}

// Grows or shrinks a table at its bottom and right ends, one row or column at a time, so the cells
// that stay keep their indices. Going from 3 rows to 5 inserts at index 3 and then at 4. A request
// for 0 ends at 1. A count left out means the table's own, but that is held to the limit too.
TableElement resizeTable(const TableElement& table, std::optional<std::int64_t> rows,
                         std::optional<std::int64_t> columns) {
  // Counts outside the limits are held to them, so no loop runs unbounded.
  const std::int64_t r = std::clamp<std::int64_t>(rows.value_or(table.rows()), 1, kMaxTableRows);
  const std::int64_t c = std::clamp<std::int64_t>(columns.value_or(table.columns()), 1, kMaxTableColumns);
  TableElement result = table;
  // Applies one change and tells whether it had any effect. The loops below need that answer: if
  // an insert or removal returned an equal table, the count would never reach its goal and the
  // loop would not end.
  auto step = [&](auto change) {
    TableElement next = change(result);
    const bool progressed = !(next == result);
    result = std::move(next);
    return progressed;
  };
  // At most one loop of each pair does anything, as the count is either below or above the goal.
  // The index is read from the current table at every step, so it follows the moving end.
  while (result.rows() < r && step([](const TableElement& t) { return t.insertRow(t.rows()); })) {}
  while (result.rows() > r && step([](const TableElement& t) { return t.removeRow(t.rows() - 1); })) {}
  while (result.columns() < c && step([](const TableElement& t) { return t.insertColumn(t.columns()); })) {}
  while (result.columns() > c && step([](const TableElement& t) { return t.removeColumn(t.columns() - 1); })) {}
  return result;
}

// Splits one colour over two controls: 0x80FF0000 appears as an opaque red field and an alpha
// slider at 128. Both callbacks start from the colour captured here, so a panel has to be built
// anew after a change for the next one to build on it.
void appendTableColorControls(std::vector<PanelControl>& controls, const AppLocalizations& texts, const QString& title,
                              SRGBColor color, std::function<void(SRGBColor)> onChanged) {
  controls.push_back(PanelColorField{.title = title,
                                     .color = SRGBColor(color.value() | 0xFF000000u),
                                     .onPicked = [color, onChanged](SRGBColor picked) {
                                       onChanged(tableColorWithRgb(color, picked));
                                     }});
  controls.push_back(tableSlider(texts.alpha(), color.a(), 0, 255, 0, 255, 1,
                            [color, onChanged](double v) { onChanged(tableColorWithAlpha(color, v)); }));
}

// Every callback changes one attribute of the border captured here and reports the whole border. A
// caller that writes it to several places therefore gives them all the other attributes of the
// shown border as well.
void appendTableBorderControls(std::vector<PanelControl>& controls, const AppLocalizations& texts, const QString& title,
                               const TableBorderProperty& border, std::function<void(TableBorderProperty)> onChanged) {
  appendTableColorControls(controls, texts, title, border.color(),
                           [border, onChanged](SRGBColor c) { onChanged(border.withColor(c)); });
  controls.push_back(tableSlider(texts.strokeWidth(), border.width(), 0, 20, 2, 1, 1,
                            [border, onChanged](double v) { onChanged(border.withWidth(v)); }));
  // The position in the options list is the value: 0 is solid and 1 is dotted, both here and in
  // the callback, so the order of the options must match the two mappings. Any other index is
  // ignored.
  controls.push_back(PanelChoice{.title = texts.strokeStyle(),
                                 .options = {texts.solid(), texts.dotted()},
                                 .selected = border.strokeStyle() == StrokeStyle::solid ? 0 : 1,
                                 .onChosen = [border, onChanged](int i) {
                                   if (i < 0 || i > 1) return;
                                   onChanged(border.withStrokeStyle(i == 0 ? StrokeStyle::solid : StrokeStyle::dotted));
                                 }});
  // Dash and gap lengths are offered for a border that isn't solid. The choice is made while
  // building, so switching the style brings them in or removes them once the panel is rebuilt.
  if (border.strokeStyle() == StrokeStyle::solid) return;
  controls.push_back(tableSlider(texts.dashLength(), border.dashMultiplier(), 0.1, 5, 2, 1, 0.1,
                            [border, onChanged](double v) { onChanged(border.withDashMultiplier(v)); }));
  controls.push_back(tableSlider(texts.gapLength(), border.gapMultiplier(), 0.1, 5, 2, 1, 0.1,
                            [border, onChanged](double v) { onChanged(border.withGapMultiplier(v)); }));
}

namespace {

using TableApply = std::function<void(const TableEdit&)>;

// Nothing hit: the table's size, its outer border and its fill.
void appendWholeTableControls(std::vector<PanelControl>& controls, const AppLocalizations& texts,
                              const TableElement& table, const TableApply& apply) {
  // The count is passed on unchecked because resizeTable holds it to the limits. The column tile
  // passes no row count, which keeps the rows of the table being edited.
  controls.push_back(PanelCountTile{
      .title = texts.rows(),
      .count = table.rows(),
      .removeTooltip = texts.remove(),
      .addTooltip = texts.add(),
      .onChanged = [apply](std::int64_t n) { apply([n](const TableElement& t) { return resizeTable(t, n); }); }});
  controls.push_back(PanelCountTile{.title = texts.columns(),
                                    .count = table.columns(),
                                    .removeTooltip = texts.remove(),
                                    .addTooltip = texts.add(),
                                    .onChanged = [apply](std::int64_t n) {
                                      apply([n](const TableElement& t) { return resizeTable(t, std::nullopt, n); });
                                    }});
  // The edit copies the border instead of referring to the callback's parameter, so it stays valid
  // if apply keeps it beyond this call.
  appendTableBorderControls(controls, texts, texts.border(), table.border(), [apply](const TableBorderProperty& b) {
    apply([b](const TableElement& t) { return t.withBorder(b); });
  });
  appendTableColorControls(controls, texts, texts.fill(), table.fillColor(),
                           [apply](SRGBColor c) { apply([c](const TableElement& t) { return t.withFillColor(c); }); });
}

// A cell hit (with the range it spans to): the height of its rows, the width
// of its columns, and its fill and borders, each set over the whole range.
void appendCellControls(std::vector<PanelControl>& controls, const AppLocalizations& texts, const TableElement& table,
                        const QRectF& r, const TableCellTarget& cell, const std::vector<TableCellTarget>& range,
                        const TableApply& apply) {
  // Each row (column) of the range once, in the order first met.
  auto extentSlider = [&](TableAxis axis, QString header, double value, double defaultValue) {
    // The outer lambda works by reference and is used during this call alone, while the slider's
    // callback copies the range, apply and the axis because it outlives the call.
    return tableSlider(std::move(header), value, 10, 1000, 2, defaultValue, 1, [range, apply, axis](double v) {
      apply([range, axis, v](const TableElement& table) {
        TableElement result = table;
        std::set<std::int64_t> done;
        for (const TableCellTarget& c : range) {
          const std::int64_t index = axis == TableAxis::horizontal ? c.row : c.column;
          // insert reports false for an index already seen. A range over rows 2 and 3 and three
          // columns has six cells but leads to two setRowExtent calls.
          if (!done.insert(index).second) continue;
          result = axis == TableAxis::horizontal ? result.setRowExtent(index, v) : result.setColumnExtent(index, v);
        }
        return result;
      });
    });
  };
  // Both sliders start from the hit cell's rectangle, whatever the other rows and columns of the
  // range measure; moving one gives them all the same extent.
  controls.push_back(extentSlider(TableAxis::horizontal, texts.rowHeight(), r.height(), 60));
  controls.push_back(extentSlider(TableAxis::vertical, texts.columnWidth(), r.width(), 120));
  appendTableColorControls(controls, texts, texts.cellColor(), table.cellAt(cell.row, cell.column).fillColor(),
                           [range, apply](SRGBColor k) {
                             // The inner table parameter hides the outer one on purpose of scope:
                             // the edit runs on the table handed to it, not on the one the panel
                             // was built from. The opacity kept by a colour pick is the hit
                             // cell's, and it goes to the whole range.
                             apply([range, k](const TableElement& table) {
                               TableElement result = table;
                               for (const TableCellTarget& c : range)
                                 result = result.setCell(c.row, c.column, TableCellProperty({.fillColor = k}));
                               return result;
                             });
                           });
  // The border on the horizontal line with the cell's own row index stands for all its borders in
  // the controls. A change to its width alone still writes its colour and style to the borders of
  // every cell in the range.
  appendTableBorderControls(controls, texts, texts.cellBorders(),
                            table.borderAt(TableAxis::horizontal, cell.row, cell.column),
                            [range, apply](const TableBorderProperty& p) {
                              apply([range, p](const TableElement& table) {
                                TableElement result = table;
                                for (const TableCellTarget& c : range) result = result.setCellBorders(c.row, c.column, p);
                                return result;
                              });
                            });
}

}  // namespace

// Chooses the controls by the kind of target and always returns a panel. A line or cell index
// outside the table, as can remain after rows were removed, gives a panel with a title and no
// controls. The range end matters for a cell target alone.
std::shared_ptr<PropertyPanel> tableElementPanel(const AppLocalizations& texts, const TableElement& table,
                                                 std::optional<TableHitTarget> target,
                                                 std::optional<TableCellTarget> rangeEnd,
                                                 std::function<void(const TableEdit&)> apply) {
  auto panel = std::make_shared<PropertyPanel>();
  panel->title = texts.table();
  auto& controls = panel->controls;
  if (!target) {
    appendWholeTableControls(controls, texts, table, apply);
    return panel;
  }
  const TableRenderer geometry(table);
  if (const auto* line = std::get_if<TableLineTarget>(&*target)) {
    const TableLineTarget l = *line;
    if (l.line < 0 || l.line > (l.axis == TableAxis::horizontal ? geometry.rowCount() : geometry.columnCount()))
      return panel;
    // The line's first segment supplies the shown values, while a change is written along the
    // whole line.
    appendTableBorderControls(controls, texts,
                              l.axis == TableAxis::horizontal ? texts.horizontalBorder() : texts.verticalBorder(),
                              table.borderAt(l.axis, l.line, 0), [apply, l](const TableBorderProperty& b) {
                                apply([l, b](const TableElement& t) { return t.setBorderLine(l.axis, l.line, b); });
                              });
    return panel;
  }
  if (const auto* border = std::get_if<TableBorderTarget>(&*target)) {
    const TableBorderTarget b = *border;
    appendTableBorderControls(
        controls, texts, texts.cellBorder(), table.borderAt(b.axis, b.line, b.segment),
        [apply, b](const TableBorderProperty& p) {
          apply([b, p](const TableElement& t) { return t.setBorder(b.axis, b.line, b.segment, p); });
        });
    return panel;
  }
  // The line and border cases have returned by now. A further kind of target would need its own
  // branch above, since std::get throws when the variant holds something else.
  const TableCellTarget cell = std::get<TableCellTarget>(*target);
  if (cell.row < 0 || cell.row >= geometry.rowCount() || cell.column < 0 || cell.column >= geometry.columnCount())
    return panel;
  appendCellControls(controls, texts, table, geometry.cellRect(cell.row, cell.column), cell,
                     tableCellRange(cell, rangeEnd), apply);
  return panel;
}

// Edits a set of tools together: the first one supplies the shown values, and a change goes to all
// of them.
std::shared_ptr<PropertyPanel> tableToolPanel(const AppLocalizations& texts, const std::vector<TableTool>& tools,
                                              std::function<void(const std::vector<TableTool>&)> apply) {
  auto panel = std::make_shared<PropertyPanel>();
  panel->title = texts.table();
  // This return must precede front(), which is undefined on an empty vector.
  if (tools.empty()) return panel;
  const TableTool& first = tools.front();
  // Applies a change to each tool of the list copied at build time and hands over the complete
  // list in the same order, including tools the change left as they were.
  auto each = [tools, apply](auto change) {
    std::vector<TableTool> changed;
    for (const TableTool& t : tools) changed.push_back(change(t));
    apply(changed);
  };
  auto& controls = panel->controls;
  controls.push_back(PanelCountTile{.title = texts.rows(),
                                    .count = first.rows(),
                                    .removeTooltip = texts.remove(),
                                    .addTooltip = texts.add(),
                                    .onChanged = [each](std::int64_t n) {
                                      // The new row count is tested against each tool's own column
                                      // count. A tool that may not have that size keeps its old
                                      // one while the others change; nothing is clamped as in
                                      // resizeTable.
                                      each([n](const TableTool& t) { return tableSizeAllowed(n, t.columns()) ? t.withRows(n) : t; });
                                    }});
  controls.push_back(PanelCountTile{.title = texts.columns(),
                                    .count = first.columns(),
                                    .removeTooltip = texts.remove(),
                                    .addTooltip = texts.add(),
                                    .onChanged = [each](std::int64_t n) {
                                      each([n](const TableTool& t) { return tableSizeAllowed(t.rows(), n) ? t.withColumns(n) : t; });
                                    }});
  controls.push_back(tableSlider(texts.width(), first.constrainedWidth(), 0, 1000, 2, 0, 1, [each](double v) {
    each([v](const TableTool& t) { return t.withConstrainedWidth(v); });
  }));
  controls.push_back(tableSlider(texts.height(), first.constrainedHeight(), 0, 1000, 2, 0, 1, [each](double v) {
    each([v](const TableTool& t) { return t.withConstrainedHeight(v); });
  }));
  // Capturing b by reference is enough here because each runs the change on all tools before it
  // returns. The tools receive the first tool's border with one attribute changed, not just that
  // attribute.
  appendTableBorderControls(controls, texts, texts.border(), first.border(), [each](const TableBorderProperty& b) {
    each([&b](const TableTool& t) { return t.withBorder(b); });
  });
  appendTableColorControls(controls, texts, texts.fill(), first.fillColor(), [each](SRGBColor c) {
    each([c](const TableTool& t) { return t.withFillColor(c); });
  });
  controls.push_back(PanelCheck{.title = texts.zoomDependent(), .value = first.zoomDependent(), .onChanged = [each](bool v) {
                                  each([v](const TableTool& t) { return t.withZoomDependent(v); });
                                }});
  return panel;
}

}  // namespace quillet
