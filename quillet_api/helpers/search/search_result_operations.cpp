/*
 * Moves a result to a page by its kind: a page result takes the stem as its name, a tool result
 * stays unchanged, and the others store it as their page.
 */
#include <quillet_api/helpers/search/search_result.h>

namespace quillet {

SearchResult SearchResult::withPage(const QString& page) const {
  return visit([&](const auto& result) -> SearchResult {
    using T = std::decay_t<decltype(result)>;
    if constexpr (std::is_same_v<T, PageResult>)
      return result.withName(page);
    else if constexpr (std::is_same_v<T, ToolResult>)
      return result;
    else
      return result.withPage(page);
  });
}

}  // namespace quillet
