/*
 * Collects a background's source; the compile-time branch lets kinds without source() compile and
 * give an empty list.
 */
#include <quillet_api/models/background/background.h>

namespace quillet {

List<QString> Background::sources() const {
  return visit([](const auto& background) -> List<QString> {
    if constexpr (SourcedElement<std::decay_t<decltype(background)>>)
      return List<QString>({background.source()});
    else
      return {};
  });
}

}  // namespace quillet
