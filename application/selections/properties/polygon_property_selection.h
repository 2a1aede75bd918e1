#pragma once

#include <application/selections/properties/property_selection.h>
#include <quillet_api/models/property/property.h>

namespace quillet {

// Stroke width, stroke paint and fill paint.
class PolygonPropertySelection : public PropertySelection<PolygonProperty> {
 public:
  std::vector<QWidget*> build(SelectionContext& context, const PolygonProperty& property,
                              Changed onChanged) const override;
};

}  // namespace quillet
