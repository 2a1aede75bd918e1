#pragma once

// The navigator's pages as its switcher lists them, and what choosing one
// does to the view holder.

#include <application/cubits/editor_view.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;

// Every page in switcher order; the files page is left out while the editor
// is embedded (a preview has no files of its own to browse).
std::vector<NavigatorPage> visibleNavigatorPages(bool embedded);
// The position of the stored page among the visible ones; -1 when absent.
int currentNavigatorIndex(NavigatorPage stored, bool embedded);
// The page the frame shows: an embedded editor stored on files shows the waypoints.
NavigatorPage shownNavigatorPage(NavigatorPage stored, bool embedded);

QString navigatorPageLabel(NavigatorPage page, const AppLocalizations& l);
struct NavigatorHelp {
  QStringList segments;
  std::optional<QString> fragment;
};
NavigatorHelp navigatorPageHelp(NavigatorPage page);

// Choosing the current page toggles the panel; another page opens the panel on it.
void selectNavigatorPage(EditorViewCubit& view, bool embedded, int index);

}  // namespace quillet
