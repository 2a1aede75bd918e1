#pragma once

#include <application/selections/selection_context.h>
#include <application/widgets/color/color_field.h>

#include <functional>
#include <optional>

namespace quillet {

// A colour row of a panel, named for tests and the real window. Unless the
// options say otherwise, a tap opens the palette picker over the packs (in
// the editor; the free colour dialog where the panel has no document).
ColorField* colorRow(SelectionContext& context, const QString& objectName, ColorFieldOptions options);
// The palette picker of the panel's document, none outside an editor.
ColorPaletteChooser panelPaletteChooser(const SelectionContext& context);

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
