#pragma once

// The shape editors the shape tool and shape element panels share: the
// shape's kind with its fill and corner radii, and the stroke's pattern.
// Neither writes to the document: each reports a complete new value.

#include <application/selections/selection_context.h>
#include <quillet_api/models/property/property.h>

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace quillet {

// The kind drop-down in the header of a section (open at first) whose body
// holds the kind's fill and, for a rectangle, its corner radii. A picked
// kind shows at once, before the panel hands in the changed shape.
class ShapeView : public QWidget {
 public:
  ShapeView(SelectionContext& context, PathShape shape, std::function<void(const PathShape&)> onChanged,
            QWidget* parent);

  const PathShape& currentShape() const { return current_; }
  QComboBox* kindBox() const { return kinds_; }
  // Picks the kind's default shape (also the kind already shown).
  void pickKind(int index);

 private:
  void change(const PathShape& shape);
  void buildBody();

  SelectionContext& context_;
  PathShape current_;
  std::function<void(const PathShape&)> onChanged_;
  QComboBox* kinds_ = nullptr;
  QWidget* body_ = nullptr;
};

// A dash or gap multiplier the stroke can walk: finite and above 0.
bool usableDashMultiplier(double value);
// A stroke width the panels store: finite and above 0 (a width of 0 leaves
// a dotted shape with a pattern of no length).
bool usableStrokeWidth(double value);

// The stroke style section: closed at first, the style drop-down in its
// header, the dash and gap sliders in its body. With `slidersWhenSolid`
// the sliders also show for a solid stroke, where they change nothing.
// Multipliers of 0 or less are refused with a message.
QWidget* strokeStyleSection(SelectionContext& context, const QString& objectName, const ShapeProperty& property,
                            bool slidersWhenSolid, std::function<void(const ShapeProperty&)> onChanged);

// The stroke width slider of the shape panels (0 to 70, reset to 5); a
// width of 0 or less is refused with a message.
QWidget* strokeWidthSlider(SelectionContext& context, const QString& objectName, double value,
                           std::function<void(double)> onChanged);

}  // namespace quillet
