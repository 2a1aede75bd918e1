#pragma once

#include <quillet_api/models/page/document_page.h>

namespace quillet::test_support {

// Page equality for pages read back from storage: backgrounds compare by
// identity, so theirs are compared field by field instead.
inline bool samePage(const DocumentPage& a, const DocumentPage& b) {
  if (a.backgrounds().size() != b.backgrounds().size()) return false;
  for (std::size_t i = 0; i < a.backgrounds().size(); ++i)
    if (!a.backgrounds()[i].sameFields(b.backgrounds()[i])) return false;
  return a.withBackgrounds({}) == b.withBackgrounds({});
}

}  // namespace quillet::test_support
