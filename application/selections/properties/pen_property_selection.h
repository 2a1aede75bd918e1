#pragma once

#include <application/selections/properties/property_selection.h>
#include <quillet_api/models/property/property.h>

namespace quillet {

// Stroke width, thinning, smoothing, streamline, stroke and fill paint.
class PenPropertySelection : public PropertySelection<PenProperty> {
 public:
  std::vector<QWidget*> build(SelectionContext& context, const PenProperty& property,
                              Changed onChanged) const override;
};

}  // namespace quillet
