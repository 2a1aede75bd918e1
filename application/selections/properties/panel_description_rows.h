#pragma once

#include <application/handlers/property_panel.h>
#include <application/selections/selection_context.h>

#include <QString>

#include <vector>

class QWidget;

namespace quillet {

// The rows of a panel description (count tiles, exact sliders, colour
// fields, drop-downs, check boxes) as widgets under the context's widget,
// named `prefix` and their index ("tableRow0", "tableRow1", ...).
std::vector<QWidget*> panelDescriptionRows(SelectionContext& context, const QString& prefix,
                                           const std::vector<PanelControl>& controls);

}  // namespace quillet
