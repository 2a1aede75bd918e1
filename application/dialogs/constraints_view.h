#pragma once

// The editors of the size rules of elements, for the element panels: the
// constraints of images and SVG graphics, and the box of labels. Neither
// touches the document: each change is reported as a whole new value.
// Text fields take effect on Enter; sliders when a change ends.

#include <quillet_api/models/element/element_constraint.h>
#include <quillet_api/models/element/element_constraints.h>

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QToolButton;

namespace quillet {

class ConstraintsView : public QWidget {
 public:
  ConstraintsView(std::optional<ElementConstraints> constraints, std::function<void(const ElementConstraints&)> onChanged,
                  QWidget* parent = nullptr);

  const std::optional<ElementConstraints>& constraints() const { return current_; }
  QComboBox* kindBox() const { return kinds_; }
  QToolButton* expandButton() const { return expand_; }
  QWidget* body() const { return body_; }
  // The preset of the kind at that index of the drop-down (fixed, scaled, dynamic).
  void pickKind(int index);

 private:
  void change(const ElementConstraints& next);
  void buildBody();

  std::optional<ElementConstraints> current_;
  std::function<void(const ElementConstraints&)> onChanged_;
  QComboBox* kinds_ = nullptr;
  QToolButton* expand_ = nullptr;
  QWidget* body_ = nullptr;
};

class ConstraintView : public QWidget {
 public:
  ConstraintView(ElementConstraint constraint, std::function<void(const ElementConstraint&)> onChanged,
                 QWidget* parent = nullptr);
  const ElementConstraint& constraint() const { return current_; }

 private:
  void change(const ElementConstraint& next);

  ElementConstraint current_;
  std::function<void(const ElementConstraint&)> onChanged_;
};

}  // namespace quillet
