/*
 * Treats the slashes in area names as a folder tree and works out what one folder shows, where its
 * parent and children lie and what name a rename gives. Nothing is stored: the functions read the
 * page passed in. Paths carry no trailing slash, and an empty path is the top level.
 */
#include <application/views/navigator/area_folders.h>

#include <QSet>

namespace quillet {

QStringList areaSubfolders(const DocumentPage& page, const QString& folder) {
  const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
  QSet<QString> seen;
  QStringList folders;
  for (const auto& area : page.areas()) {
    const QString group = area.group();
    // The added slashes keep group "ab" out of folder "a". For folder "a" the prefix "a/" has size
    // 2: group "a" is dropped by its size 1, while "a/b/c" goes on and yields "b".
    if (group.isEmpty() || !(group + u'/').startsWith(prefix) || group.size() <= prefix.size()) continue;
    const QString segment = group.mid(prefix.size()).section(u'/', 0, 0);
    if (segment.isEmpty() || seen.contains(segment)) continue;
    seen.insert(segment);
    folders.push_back(segment);
  }
  folders.sort();
  return folders;
}

std::vector<Area> areasInFolder(const DocumentPage& page, const QString& folder) {
  std::vector<Area> areas;
  for (const auto& area : page.areas())
    if (area.group() == folder) areas.push_back(area);
  return areas;
}

QString areaFolderUp(const QString& folder) {
  const qsizetype slash = folder.lastIndexOf(u'/');
  return slash < 0 ? QString() : folder.left(slash);
}

QString areaSubfolderPath(const QString& folder, const QString& segment) {
  return folder.isEmpty() ? segment : folder + u'/' + segment;
}

AreaRename resolveAreaRename(const DocumentPage& page, const QString& folder, const QString& oldName,
                             const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {{}, AreaRenameProblem::empty};
  const QString name = !trimmed.contains(u'/') && !folder.isEmpty() ? folder + u'/' + trimmed : trimmed;
  // Keeping the old name is no clash, although the page already holds it.
  if (name != oldName && page.getAreaByName(name)) return {name, AreaRenameProblem::taken};
  return {name, AreaRenameProblem::none};
}

}  // namespace quillet
