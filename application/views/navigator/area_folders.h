#pragma once

// The areas page's folders: "/" in an area's name groups it, and every
// prefix of a group is a folder, so an area deep in a group is reachable
// even when no area sits in the folders above it.

#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillet {

// The sorted folder names directly below `folder` ("" for the top level).
QStringList areaSubfolders(const DocumentPage& page, const QString& folder);
// The areas whose group is exactly `folder`, in stored order.
std::vector<Area> areasInFolder(const DocumentPage& page, const QString& folder);
QString areaFolderUp(const QString& folder);
QString areaSubfolderPath(const QString& folder, const QString& segment);

enum class AreaRenameProblem { none, empty, taken };
struct AreaRename {
  QString name;
  AreaRenameProblem problem = AreaRenameProblem::none;
};
// The full name a rename of `oldName` inside `folder` gives: a text without
// "/" stays in the folder. Trimmed; it must be non-empty and free on the page.
AreaRename resolveAreaRename(const DocumentPage& page, const QString& folder, const QString& oldName,
                             const QString& text);

}  // namespace quillet
