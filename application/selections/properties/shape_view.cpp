/*
 * Edits a shape's kind, fill and corner radii in a widget that holds its own current shape, and
 * builds the stroke style and width controls as free functions without state. In the widget, a
 * picked kind and an edited row both go through change(), which stores the shape, rebuilds the
 * body from it and then reports it. The stroke controls work on values captured when they were
 * made, check a typed number before reporting it and put the slider back when it is refused. The
 * handlers keep references to the context, so it must outlive the widgets.
 */
#include <application/selections/properties/shape_view.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/selections/properties/paint_rows.h>
#include <application/selections/selection_controls.h>

#include <QComboBox>
#include <QLayout>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace quillet {

namespace {

// The four corners share one range: 0 to 100, reset to 0, in steps of 1.
ExactSliderOptions cornerRadiusOptions(const QString& header) { return panelSliderOptions(header, 0, 100, 0, 1); }

// Compares only which kind the variant holds, not its values, so a rectangle with a radius of 12
// still finds the default rectangle's entry.
int shapeKindIndex(const PathShape& shape) {
  const List<PathShape>& kinds = PathShape::defaultShapes();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i].variant().index() == shape.variant().index()) return int(i);
  // As a combo box index, -1 leaves no entry selected.
  return -1;
}


}  // namespace

// The finite test is there for infinity, which is above 0; NaN would fail the comparison anyway.
bool usableDashMultiplier(double value) { return std::isfinite(value) && value > 0; }
bool usableStrokeWidth(double value) { return std::isfinite(value) && value > 0; }

// The steps depend on each other: the drop-down is made first because the section takes it into
// its header, and buildBody() needs body_ with its layout in place.
ShapeView::ShapeView(SelectionContext& context, PathShape shape, std::function<void(const PathShape&)> onChanged,
                     QWidget* parent)
    : QWidget(parent), context_(context), current_(std::move(shape)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("shapeView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<PanelChoiceEntry> entries;
  for (const PathShape& kind : PathShape::defaultShapes())
    entries.push_back({pathShapeLocalizedName(kind, parent),
                       iconGlyph(std::string("tool.shape.") + pathShapeKey(kind))});
  // Entries follow the order of defaultShapes(), and pickKind() reads the index back against the
  // same list, so the two must stay in step. The box starts without a parent; the section header
  // adopts it.
  kinds_ = panelChoiceBox(nullptr, QStringLiteral("shapeKind"), entries, shapeKindIndex(current_),
                          [this](int index) { pickKind(index); });
  const Collapsible section =
      panelCollapsible(context_, this, QStringLiteral("shapeSection"), context_.texts().shape(), kinds_, true);
  column->addWidget(section.section);
  // The rows get a widget of their own inside the section body, so that buildBody() can empty it
  // without touching the section's header or the drop-down.
  body_ = new QWidget(section.body);
  body_->setObjectName(QStringLiteral("shapeBody"));
  new QVBoxLayout(body_);
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  section.body->layout()->addWidget(body_);
  buildBody();
}

void ShapeView::pickKind(int index) {
  const List<PathShape>& kinds = PathShape::defaultShapes();
  if (index < 0 || std::size_t(index) >= kinds.size()) return;
  // The kind's default shape, also for the kind already shown: its fill and
  // radii start over.
  change(kinds[std::size_t(index)]);
}

// The index and the body are both read from current_, so it is set first. The callback runs last,
// when the controls and currentShape() already show the new shape. Setting the index does not lead
// back to pickKind(), because the box listens to activated, which Qt sends only for a user's
// choice.
void ShapeView::change(const PathShape& shape) {
  current_ = shape;
  kinds_->setCurrentIndex(shapeKindIndex(current_));
  buildBody();
  if (onChanged_) onChanged_(current_);
}

void ShapeView::buildBody() {
  QLayout* layout = body_->layout();
  // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
  // widgets go through deleteLater() because this can run inside a signal of one of them, as when
  // a corner slider reports through change().
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const AppLocalizations& texts = context_.texts();
  // `with` puts the picked paint into a copy of the shape the row was built for; change() then
  // rebuilds the row around the result.
  const auto fillRow = [this, &texts](const ElementPaint& paint, std::function<PathShape(const ElementPaint&)> with) {
    return paintRow(context_, QStringLiteral("shapeFill"), texts.fill(), paint,
                    [this, with = std::move(with)](const ElementPaint& next) { change(with(next)); });
  };
  if (const auto* circle = current_.as<CircleShape>()) {
    // The handlers capture this copy, not the pointer, which points into current_ and would no
    // longer be valid once change() assigns another kind.
    const CircleShape shape = *circle;
    layout->addWidget(fillRow(shape.fillPaint(), [shape](const ElementPaint& p) { return shape.withFillPaint(p); }));
  } else if (const auto* triangle = current_.as<TriangleShape>()) {
    const TriangleShape shape = *triangle;
    layout->addWidget(fillRow(shape.fillPaint(), [shape](const ElementPaint& p) { return shape.withFillPaint(p); }));
  } else if (const auto* rectangle = current_.as<RectangleShape>()) {
    const RectangleShape shape = *rectangle;
    layout->addWidget(fillRow(shape.fillPaint(), [shape](const ElementPaint& p) { return shape.withFillPaint(p); }));
    // Its open state is kept in the context by name, so moving a corner slider, which rebuilds the
    // body, does not close the section again.
    const Collapsible corners = panelCollapsible(context_, body_, QStringLiteral("shapeCornerRadius"),
                                                 texts.cornerRadius(), nullptr, false);
    struct Corner {
      const char* name;
      QString header;
      double value;
      RectangleShape (RectangleShape::*with)(double) const;
    };
    // Pairs each corner's value with the member function that replaces it. With radii 4, 4, 0, 0,
    // setting the top left to 10 calls withTopLeftCornerRadius(10) and reports 10, 4, 0, 0.
    const Corner cornerRows[] = {
        {"shapeTopLeft", texts.topLeft(), shape.topLeftCornerRadius(), &RectangleShape::withTopLeftCornerRadius},
        {"shapeTopRight", texts.topRight(), shape.topRightCornerRadius(), &RectangleShape::withTopRightCornerRadius},
        {"shapeBottomLeft", texts.bottomLeft(), shape.bottomLeftCornerRadius(),
         &RectangleShape::withBottomLeftCornerRadius},
        {"shapeBottomRight", texts.bottomRight(), shape.bottomRightCornerRadius(),
         &RectangleShape::withBottomRightCornerRadius},
    };
    for (const Corner& corner : cornerRows) {
      // Copied out so that the handler holds the member pointer itself; the table is gone when the
      // slider reports.
      const auto with = corner.with;
      corners.body->layout()->addWidget(panelSlider(
          corners.body, QString::fromUtf8(corner.name), corner.value, cornerRadiusOptions(corner.header),
          [this, shape, with](double v) { change((shape.*with)(v)); }));
    }
    layout->addWidget(corners.section);
  }
  // A line has no fill and no radii: an empty body.
}

// The reports are made from the property passed in, so the panel has to build the section again
// after an edit. Otherwise a gap edit after a dash edit would carry the old dash. The callback
// must be set.
QWidget* strokeStyleSection(SelectionContext& context, const QString& objectName, const ShapeProperty& property,
                            bool slidersWhenSolid, std::function<void(const ShapeProperty&)> onChanged) {
  const AppLocalizations& texts = context.texts();
  // The entries below and the selected index (0 solid, 1 dotted) rely on this order.
  const std::vector<StrokeStyle> styles = {StrokeStyle::solid, StrokeStyle::dotted};
  const std::vector<PanelChoiceEntry> entries = {
      {localizedName(StrokeStyle::solid, context.parent), iconGlyph("strokeStyle.solid")},
      {localizedName(StrokeStyle::dotted, context.parent), iconGlyph("strokeStyle.dotted")},
  };
  // The drop-down and both sliders report through the one callback, and they outlive this call.
  auto shared = std::make_shared<std::function<void(const ShapeProperty&)>>(std::move(onChanged));
  QComboBox* box = panelChoiceBox(nullptr, objectName + QStringLiteral("Style"), entries,
                                  property.strokeStyle() == StrokeStyle::dotted ? 1 : 0,
                                  [shared, property, styles](int index) {
                                    const StrokeStyle style =
                                        index >= 0 && std::size_t(index) < styles.size() ? styles[std::size_t(index)]
                                                                                       : StrokeStyle::solid;
                                    (*shared)(property.withStrokeStyle(style));
                                  });
  const Collapsible section = panelCollapsible(context, context.parent, objectName, texts.strokeStyle(), box, false);
  const bool dotted = property.strokeStyle() == StrokeStyle::dotted;
  // Without sliders the body stays empty, but the section still carries the drop-down, so the user
  // can switch to dotted.
  if (!dotted && !slidersWhenSolid) return section.section;
  struct Multiplier {
    const char* name;
    QString header;
    double value;
    ShapeProperty (ShapeProperty::*with)(double) const;
  };
  const Multiplier rows[] = {
      {"Dash", texts.dashLength(), property.dashMultiplier(), &ShapeProperty::withDashMultiplier},
      {"Gap", texts.gapLength(), property.gapMultiplier(), &ShapeProperty::withGapMultiplier},
  };
  for (const Multiplier& row : rows) {
    const auto with = row.with;
    // The value the slider returns to when an entry is refused.
    const double stored = row.value;
    // Made without a callback, since the handler below needs the slider's own pointer to reset it.
    // The range of 0.1 to 5 does not replace the check there, because panelSliderOptions() turns
    // clamping off.
    auto* slider = panelSlider(section.body, objectName + QString::fromUtf8(row.name), row.value,
                               panelSliderOptions(row.header, 0.1, 5, 1, 0.1), nullptr);
    // A solid stroke shows the sliders, but they reach nothing.
    if (dotted)
      QObject::connect(slider, &ExactSlider::changeEnded, slider,
                       [&context, slider, shared, property, with, stored](double v) {
                         // A step of 0 or less would never move along the outline.
                         if (!usableDashMultiplier(v))
                           return refuseValue(context, slider, stored, context.texts().numberAbove("0"));
                         (*shared)((property.*with)(v));
                       });
    section.body->layout()->addWidget(slider);
  }
  return section.section;
}

// The range starts at 0 although 0 is refused: with a stored width of 5, ending at 0 fails
// usableStrokeWidth(), the slider goes back to 5 and onChanged is not called. onChanged must be
// set.
QWidget* strokeWidthSlider(SelectionContext& context, const QString& objectName, double value,
                           std::function<void(double)> onChanged) {
  auto* slider = panelSlider(context.parent, objectName, value,
                             panelSliderOptions(context.texts().strokeWidth(), 0, 70, 5, 1), nullptr);
  QObject::connect(slider, &ExactSlider::changeEnded, slider,
                   [&context, slider, value, onChanged = std::move(onChanged)](double v) {
                     if (!usableStrokeWidth(v))
                       return refuseValue(context, slider, value, context.texts().numberAbove("0"));
                     onChanged(v);
                   });
  return slider;
}

}  // namespace quillet
