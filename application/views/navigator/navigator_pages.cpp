/*
 * Maps between the stored navigator page, its position in the switcher and its texts. Positions
 * refer to the list from visibleNavigatorPages(), so an index is meaningful only with the same
 * embedded flag that built that list.
 */
#include <application/views/navigator/navigator_pages.h>

#include <application/i18n/app_localizations.h>

namespace quillet {

std::vector<NavigatorPage> visibleNavigatorPages(bool embedded) {
  std::vector<NavigatorPage> pages{NavigatorPage::waypoints, NavigatorPage::areas,      NavigatorPage::layers,
                                   NavigatorPage::pages,     NavigatorPage::components, NavigatorPage::files};
  // Removes the files page by position, so it must stay last in the list above.
  if (embedded) pages.pop_back();
  return pages;
}

// Stored on layers, this gives 2; stored on files while embedded, the loop finds nothing and gives
// -1.
int currentNavigatorIndex(NavigatorPage stored, bool embedded) {
  const auto pages = visibleNavigatorPages(embedded);
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i] == stored) return int(i);
  return -1;
}

NavigatorPage shownNavigatorPage(NavigatorPage stored, bool embedded) {
  return embedded && stored == NavigatorPage::files ? NavigatorPage::waypoints : stored;
}

QString navigatorPageLabel(NavigatorPage page, const AppLocalizations& l) {
  switch (page) {
    case NavigatorPage::waypoints: return l.waypoints();
    case NavigatorPage::areas: return l.areas();
    case NavigatorPage::layers: return l.layers();
    case NavigatorPage::pages: return l.pages();
    case NavigatorPage::components: return l.components();
    case NavigatorPage::files: return l.files();
  }
  // Reached only by a value outside the listed pages; a new page needs its own case above to get a
  // label.
  return {};
}

NavigatorHelp navigatorPageHelp(NavigatorPage page) {
  switch (page) {
    case NavigatorPage::waypoints: return {{QStringLiteral("waypoints")}, std::nullopt};
    case NavigatorPage::areas: return {{QStringLiteral("areas")}, std::nullopt};
    case NavigatorPage::layers: return {{QStringLiteral("layers")}, std::nullopt};
    case NavigatorPage::pages: return {{QStringLiteral("pages")}, std::nullopt};
    case NavigatorPage::components: return {{QStringLiteral("pack")}, QStringLiteral("components")};
    case NavigatorPage::files: return {{QStringLiteral("storage")}, std::nullopt};
  }
  return {};
}

// An index outside the visible list is ignored: 5 is the files page normally, but out of range
// when embedded, where the list has five entries.
void selectNavigatorPage(EditorViewCubit& view, bool embedded, int index) {
  const auto pages = visibleNavigatorPages(embedded);
  if (index < 0 || index >= int(pages.size())) return;
  const EditorViewState& state = view.state();
  // The comparison uses the stored page. When that page is not visible its index is -1, which no
  // valid index equals, so the choice opens a page instead of toggling.
  if (index == currentNavigatorIndex(state.navigatorPage, embedded)) {
    view.setNavigator(!state.navigatorEnabled);
    return;
  }
  view.setNavigator(true, pages[std::size_t(index)]);
}

}  // namespace quillet
