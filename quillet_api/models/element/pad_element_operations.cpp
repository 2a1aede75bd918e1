#include <quillet_api/models/element/pad_element.h>

namespace quillet {

List<QString> PenElement::sources() const { return Property(property()).sources(); }

List<QString> PadElement::sources() const {
  return visit([](const auto& element) { return element.sources(); });
}

}  // namespace quillet
