#pragma once

// The pages page's folder tree: a "/" in a page's display name separates
// folders, so the rows of one location are its folders, then its pages.

#include <quillet_api/models/document/note_data.h>

#include <QString>

#include <optional>
#include <vector>

namespace quillet {

struct PageEntity {
  bool isFile = false;
  // A page: its display name below the location; a folder: its own name.
  QString name;
  // A page: its key; a folder: its full display path.
  QString path;
  bool operator==(const PageEntity&) const = default;
};

// Leading, trailing and doubled slashes vanish.
QString normalizePagePath(const QString& path);
// Input below base: "." stays, ".." goes up (not above the top level).
QString normalizeRelativePagePath(const QString& base, const QString& input);
// The display name a rename at the location gives: "/..." from the top level, else below the location.
QString resolvePageRename(const QString& location, const QString& input);
// The location one folder up.
QString pageLocationUp(const QString& location);

std::vector<PageEntity> buildPageEntitiesForLocation(const std::vector<PageName>& pages, const QString& location);

// A drag of the row at `from` to `to` (the row's position after the move) as
// the page order index of PageReordered; none when the drop is refused. The
// index is that of the page which is to follow the moved one, or one past
// the largest when it goes last.
std::optional<std::int64_t> pageReorderIndex(const NoteData& data, const std::vector<PageEntity>& rows, int from,
                                             int to);

}  // namespace quillet
