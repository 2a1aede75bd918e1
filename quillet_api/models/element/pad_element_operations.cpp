#include <quillet_api/models/element/pad_element.h>

namespace quillet {

List<QString> PenElement::sources() const { return Property(property()).sources(); }

List<QString> PadElement::sources() const {
  return visit([](const auto& element) -> List<QString> {
    // Kinds that name no asset (text, markdown, table, texture) have no sources().
    if constexpr (requires { element.sources(); })
      return element.sources();
    else
      return {};
  });
}

}  // namespace quillet
