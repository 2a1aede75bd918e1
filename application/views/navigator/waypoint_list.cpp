/*
 * Works out which waypoints of a page the list shows and turns edits made there into terms of the
 * page's stored list. Each function reads the page passed in and keeps nothing between calls. The
 * index mapping goes through the same search filter as the display, so both agree on which rows
 * exist.
 */
#include <application/views/navigator/waypoint_list.h>

namespace quillet {

Waypoint pageOrigin(const DocumentPage& page) {
  if (auto origin = page.getWaypointByName(std::nullopt)) return *origin;
  return Waypoint({.name = std::nullopt, .position = QPointF(0, 0), .scale = 1.0});
}

bool isDefaultOrigin(const Waypoint& origin) {
  return origin.position() == QPointF(0, 0) && origin.scale() == std::optional<double>(1.0);
}

std::vector<Waypoint> shownWaypoints(const DocumentPage& page, const QString& search) {
  std::vector<Waypoint> shown;
  const QString needle = search.toLower();
  for (const auto& waypoint : page.waypoints())
    if (waypoint.name() && waypoint.name()->toLower().contains(needle)) shown.push_back(waypoint);
  return shown;
}

WaypointNameProblem waypointNameProblem(const DocumentPage& page, const QString& name,
                                        const std::optional<QString>& renaming) {
  if (name.trimmed().isEmpty()) return WaypointNameProblem::empty;
  // Tested before the scan, where the waypoint would otherwise collide with its own name.
  if (renaming && *renaming == name) return WaypointNameProblem::none;
  for (const auto& waypoint : page.waypoints())
    if (waypoint.name() == name) return WaypointNameProblem::taken;
  return WaypointNameProblem::none;
}

std::optional<int> fullWaypointIndex(const DocumentPage& page, const QString& search, const QString& name,
                                     int shownIndex) {
  // The shown list and the full one without the dragged waypoint.
  std::vector<QString> shown;
  for (const auto& waypoint : shownWaypoints(page, search))
    if (*waypoint.name() != name) shown.push_back(*waypoint.name());
  std::vector<std::optional<QString>> others;
  bool found = false;
  for (const auto& waypoint : page.waypoints()) {
    // Only the first bearer of the name is taken out.
    if (waypoint.name() == name && !found) {
      found = true;
      continue;
    }
    others.push_back(waypoint.name());
  }
  if (!found) return std::nullopt;
  auto fullIndexOf = [&](const QString& other) {
    for (std::size_t i = 0; i < others.size(); ++i)
      if (others[i] == other) return int(i);
    return int(others.size());
  };
  // Stored [origin, A, Xb, Ab], search "a", dragging A: shown is [Ab], others is [origin, Xb, Ab].
  // Index 0 gives 2, right before Ab; index 1 gives 3, right after it.
  shownIndex = std::clamp(shownIndex, 0, int(shown.size()));
  if (shownIndex < int(shown.size())) return fullIndexOf(shown[std::size_t(shownIndex)]);
  if (shown.empty()) return int(others.size());
  return fullIndexOf(shown.back()) + 1;
}

}  // namespace quillet
