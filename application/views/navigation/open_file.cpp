/*
 * Builds the route once and hands it, with `extra` moved along, to `go` or `push`, whichever
 * `replace` selects.
 */
#include <application/views/navigation/open_file.h>

#include <application/views/navigation/route_table.h>

namespace quillet {

void openFile(PageNavigator& navigator, bool replace, const AssetLocation& location, std::any extra) {
  const QString route = openFileRoute(location);
  if (replace) {
    navigator.go(route, std::move(extra));
  } else {
    navigator.push(route, std::move(extra));
  }
}

}  // namespace quillet
