#include <material_vireo/widgets/content_scroll.h>

#include <QScrollBar>

#include <algorithm>

namespace quillet {

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize ContentScrollArea::sizeHint() const {
  if (!widget()) return QScrollArea::sizeHint();
  const QMargins frame = contentsMargins();
  const QSize content = widget()->sizeHint().expandedTo(leastContent());
  return QSize(content.width() + frame.left() + frame.right() + verticalScrollBar()->sizeHint().width(),
               content.height() + frame.top() + frame.bottom());
}

QSize ContentScrollArea::minimumSizeHint() const {
  if (!widget()) return QScrollArea::minimumSizeHint();
  // As wide as the content (a scroll bar beside it), as low as a few lines.
  const QMargins frame = contentsMargins();
  return QSize(leastContent().width() + frame.left() + frame.right() + verticalScrollBar()->sizeHint().width(),
               std::min(leastContent().height(), 4 * fontMetrics().height()));
}

// What the content's layout asks at least, or a size it was given to keep.
QSize ContentScrollArea::leastContent() const {
  return widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
}

}  // namespace quillet
