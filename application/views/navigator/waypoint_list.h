#pragma once

// What the waypoints page shows of a page's waypoints and how its edits map
// back onto the page's full list.

#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/page/waypoint.h>

#include <QString>

#include <optional>
#include <vector>

namespace quillet {

// The page's origin waypoint, else the default origin (0, 0) at zoom 1.
Waypoint pageOrigin(const DocumentPage& page);
bool isDefaultOrigin(const Waypoint& origin);
// The named waypoints whose name contains the search text (case ignored), in stored order.
std::vector<Waypoint> shownWaypoints(const DocumentPage& page, const QString& search);

enum class WaypointNameProblem { none, empty, taken };
// Names address waypoints, so a new name must be non-empty and borne by no
// other waypoint; `renaming` is the waypoint's present name, which it may keep.
WaypointNameProblem waypointNameProblem(const DocumentPage& page, const QString& name,
                                        const std::optional<QString>& renaming = std::nullopt);

// A drop at `shownIndex` of the shown list (after the dragged row left it)
// as an index of the page's full list: the waypoint lands right before the
// shown waypoint that follows it there, or right after the shown one before
// it when it goes last. None when the name is not on the page.
std::optional<int> fullWaypointIndex(const DocumentPage& page, const QString& search, const QString& name,
                                     int shownIndex);

}  // namespace quillet
