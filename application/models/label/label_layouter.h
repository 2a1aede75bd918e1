#pragma once

#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/page/area.h>

#include <QPointF>

#include <optional>

namespace quillet {

// Where a label's laid-out text goes inside its box.
namespace LabelElementLayouter {

// The box's height for text laid out `height` high: never below the
// constraint's length.
double getHeight(const LabelElement& element, double height);
// The top-left corner of the text, by the box's vertical alignment.
QPointF getOffset(const LabelElement& element, double height);
// The wrap width: the constraint's size (unbounded when 0 or less), ending
// at the area's right edge at the latest when the constraint includes it.
double getMaxWidth(const LabelElement& element, const std::optional<Area>& area);

}  // namespace LabelElementLayouter

}  // namespace quillet
