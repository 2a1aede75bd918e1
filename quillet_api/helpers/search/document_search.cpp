/*
 * Searches a document lazily through nested coroutines. The global search runs a page search for
 * each readable page and then a tool search for the document info, pulling one result at a time
 * and handing it on. The page search does not know which page it is given, so the global search
 * puts the stem on each of its results. Parameters are taken by value because a coroutine outlives
 * the call that creates it: the copies live in its frame for as long as results are pulled.
 */
#include <quillet_api/helpers/search/document_search.h>

#include <quillet_api/models/element/label_element.h>

namespace quillet {

namespace {

bool matches(const QRegularExpression& pattern, const QString& value) { return pattern.match(value).hasMatch(); }

}  // namespace

QRegularExpression literalSearchPattern(const QString& text) {
  return QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption);
}

SearchSequence GlobalSearchHelper::search(NoteData note, QRegularExpression pattern, QString currentPageName,
                                          std::optional<DocumentPage> currentPage) {
  const std::vector<PageName> pages = note.getPagesWithNames();
  for (const PageName& entry : pages) {
    std::optional<DocumentPage> page;
    if (currentPage && (currentPageName == entry.stem || currentPageName == entry.name))
      page = currentPage;
    else
      page = note.getPage(entry.stem);
    // Comes before the name test, so a page that cannot be read gives no result for a matching
    // name either.
    if (!page) continue;
    if (matches(pattern, entry.name)) {
      SearchResult found = PageResult({.name = entry.stem});
      co_yield found;
    }
    auto results = PageSearchHelper::search(std::move(*page), pattern);
    while (auto result = results.next()) {
      SearchResult found = result->withPage(entry.stem);
      co_yield found;
    }
  }
  if (auto info = note.getInfo()) {
    auto tools = DocumentInfoSearchHelper::search(std::move(*info), pattern);
    while (auto result = tools.next()) co_yield *result;
  }
}

SearchSequence PageSearchHelper::search(DocumentPage page, QRegularExpression pattern) {
  for (const Area& area : page.areas()) {
    if (!matches(pattern, area.name())) continue;
    SearchResult found = AreaResult({.area = area});
    co_yield found;
  }
  for (const Waypoint& waypoint : page.waypoints()) {
    // A waypoint without a name is skipped even by an empty pattern, while one whose name is the
    // empty string can match.
    if (!waypoint.name() || !matches(pattern, *waypoint.name())) continue;
    SearchResult found = WaypointResult({.waypoint = waypoint});
    co_yield found;
  }
  for (const DocumentLayer& layer : page.layers()) {
    for (const PadElement& element : layer.content()) {
      const auto label = LabelElement::of(element);
      if (!label) continue;
      const QString text = label->text();
      if (!matches(pattern, text)) continue;
      SearchResult found = ElementResult({.text = text, .position = label->position(), .element = element});
      co_yield found;
    }
  }
}

SearchSequence DocumentInfoSearchHelper::search(DocumentInfo info, QRegularExpression pattern) {
  std::int64_t index = 0;
  for (const Tool& tool : info.tools()) {
    if (matches(pattern, tool.name())) {
      SearchResult found = ToolResult({.name = tool.name(), .tool = tool, .index = index});
      co_yield found;
    }
    // Counts the tools that do not match too: hits on the first and third tool carry 0 and 2.
    ++index;
  }
}

}  // namespace quillet
