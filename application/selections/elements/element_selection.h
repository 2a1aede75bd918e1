#pragma once

#include <application/renderers/renderer.h>
#include <application/selections/selection.h>
#include <quillet_api/models/element/pad_element.h>

#include <QRectF>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// The selection of elements on the canvas, by their renderers. Its panel
// starts with position, rotation and shear; each kind adds its own rows.
class ElementSelection : public SelectionPanel {
 public:
  using SelectionPanel::SelectionPanel;

  std::vector<std::shared_ptr<RendererBase>> renderers() const;
  // The element of every selected renderer, in order.
  std::vector<PadElement> elements() const;

  // Writes the changed records (one per item, in item order) back as one
  // ElementsChanged; records equal to the old ones are left out, and
  // nothing at all is sent when none changed.
  void updateElements(SelectionContext& context, const std::vector<PadElement>& records);
  void onDelete(SelectionContext& context) override;
  // The union of the expanded rectangles; none when no item has one.
  std::optional<QRectF> expandedRect() const;

  std::vector<QWidget*> buildProperties(SelectionContext& context) override;
  QString getLocalizedName(const SelectionContext& context) const override;
  IconGlyph icon() const override;

  // The edits of the generic rows, as the panel applies them.
  // The mean of the top-left corners (an item without a rectangle adds the origin).
  QPointF meanPosition() const;
  std::vector<PadElement> moved(QPointF position) const;
  std::vector<PadElement> rotated(double degrees) const;
  std::vector<PadElement> sheared(double degrees) const;
};

// The selected elements of one kind T, for the kinds' panels.
template <class T>
class ElementKindSelection : public ElementSelection {
 public:
  using ElementSelection::ElementSelection;

  // The first element when it is of the kind.
  std::optional<T> first() const {
    const std::vector<PadElement> records = elements();
    if (records.empty() || !records.front().is<T>()) return std::nullopt;
    return *records.front().as<T>();
  }
  // Every element of the kind mapped by the edit, in order (others pass
  // unchanged), through `updateElements`.
  void updateKind(SelectionContext& context, const std::function<T(const T&)>& edit) {
    std::vector<PadElement> changed;
    for (const PadElement& element : elements())
      changed.push_back(element.is<T>() ? PadElement(edit(*element.as<T>())) : element);
    updateElements(context, changed);
  }
};

// Folds the rectangles into their union; none for none.
std::optional<QRectF> unionOfRects(const std::vector<QRectF>& rects);

}  // namespace quillet
