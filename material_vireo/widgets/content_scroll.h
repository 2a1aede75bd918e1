#pragma once

#include <QScrollArea>

namespace quillet {

// A vertical scroll area that asks for its content's whole size, where a
// plain one asks for a few lines: a dialog holding it opens as large as its
// content where the window has the room, and scrolls the content where it
// has not (its buttons below stay in view). Its content keeps the width.
class ContentScrollArea : public QScrollArea {
 public:
  explicit ContentScrollArea(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QSize leastContent() const;
};

}  // namespace quillet
