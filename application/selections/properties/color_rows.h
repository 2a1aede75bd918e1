#pragma once

#include <application/selections/selection_context.h>
#include <application/widgets/color/color_field.h>

#include <functional>
#include <optional>

namespace quillet {

// A colour row of a panel, named for tests and the real window.
ColorField* colorRow(SelectionContext& context, const QString& objectName, ColorFieldOptions options);

// A colour that may be unset: the swatch shows it opaque, or transparent
// with "Not set"; while set, a leading button (named objectName + "Remove")
// removes it. A picked colour is reported as the dialog returned it.
ColorField* optionalColorRow(SelectionContext& context, const QString& objectName, const QString& title,
                             std::optional<SRGBColor> value, std::function<void(SRGBColor)> onPicked,
                             std::function<void()> onRemoved);

// The colour made opaque, as the panels show colours whose alpha has a
// slider of its own.
SRGBColor opaque(SRGBColor color);

}  // namespace quillet
