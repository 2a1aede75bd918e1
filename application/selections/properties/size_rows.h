#pragma once

// The area size and ratio fields of the panels. Their text fields report
// while the user types; the panel is rebuilt by every edit it sends, so they
// send once a field is left or Enter is pressed (and a preset or the swap
// button at once): one edit, one undo step.

#include <QSizeF>

#include <functional>

class QWidget;

namespace quillet {

class AreaSizePicker;
class AspectRatioInput;

AreaSizePicker* committedAreaSizePicker(QWidget* parent, const QString& objectName, QSizeF size, bool allowZero,
                                        std::function<void(QSizeF)> onCommitted);
AspectRatioInput* committedAspectRatioInput(QWidget* parent, const QString& objectName, double ratio,
                                            std::function<void(double)> onCommitted);

// The content in a box with the given side padding.
QWidget* paddedRow(QWidget* parent, QWidget* content, int horizontal);
// Empty space of that height.
QWidget* gapRow(QWidget* parent, int height);

}  // namespace quillet
