#pragma once

#include <QDialog>
#include <QList>

#include <functional>

namespace quillet {

// The kit's modal bottom sheet: a header and the given controls in a column
// that shrinks to its content, at the bottom of the parent window; it may take
// the full height.
class BottomSheet : public QDialog {
  Q_OBJECT

 public:
  BottomSheet(QWidget* parent, const QString& title, QList<QWidget*> children, QWidget* leading = nullptr,
              int leadingWidth = 56);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace quillet
