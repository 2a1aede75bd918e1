#pragma once

#include <application/selections/selection_context.h>
#include <quillet_api/models/paint/element_paint.h>

#include <functional>

class QWidget;

namespace quillet {

// A paint row of the property editors, reporting each new paint at once.
QWidget* paintRow(SelectionContext& context, const QString& objectName, const QString& title,
                  const ElementPaint& paint, std::function<void(const ElementPaint&)> onChanged);

}  // namespace quillet
