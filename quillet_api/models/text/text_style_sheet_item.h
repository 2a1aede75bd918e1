#pragma once

#include <quillet_api/models/pack/named_item.h>
#include <quillet_api/models/text/text_style_sheet.h>

namespace quillet {

// A style sheet together with its name in the pack it was taken from; text
// elements and the label tool carry a full copy of the sheet this way.
using TextStyleSheetItem = NamedItem<TextStyleSheet>;

}  // namespace quillet
