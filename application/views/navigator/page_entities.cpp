/*
 * Treats page display names as slash-separated paths and derives folder rows, rename targets and
 * reorder positions from them. Folders exist only as prefixes of page names, so an empty folder
 * cannot appear.
 */
#include <application/views/navigator/page_entities.h>

#include <QSet>
#include <QStringList>

namespace quillet {

QString normalizePagePath(const QString& path) {
  return path.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// Works through the input part by part on top of base: "a/b" with "../c" gives "a/c", and surplus
// ".." parts at the top level do nothing.
QString normalizeRelativePagePath(const QString& base, const QString& input) {
  QStringList parts = normalizePagePath(base).split(u'/', Qt::SkipEmptyParts);
  for (const QString& part : input.split(u'/')) {
    if (part.isEmpty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.push_back(part);
  }
  return parts.join(u'/');
}

QString resolvePageRename(const QString& location, const QString& input) {
  if (input.startsWith(u'/')) return normalizePagePath(input);
  return normalizeRelativePagePath(location, input);
}

// "a/b/c" gives "a/b"; a single part or an empty location gives the top level, an empty string.
QString pageLocationUp(const QString& location) {
  QStringList parts = location.split(u'/');
  if (parts.size() <= 1) return {};
  parts.removeLast();
  return parts.join(u'/');
}

std::vector<PageEntity> buildPageEntitiesForLocation(const std::vector<PageName>& pages, const QString& location) {
  const QString normalized = normalizePagePath(location);
  // The trailing slash keeps location "note" from matching a page named "notes/x". At the top
  // level the prefix is empty and every page matches.
  const QString prefix = normalized.isEmpty() ? QString() : normalized + u'/';
  std::vector<PageEntity> folders;
  std::vector<PageEntity> files;
  QSet<QString> seen;
  for (const auto& page : pages) {
    if (!page.name.startsWith(prefix)) continue;
    const QString name = page.name.mid(prefix.size());
    // At location "a", page "a/x" is a file row "x", while "a/b/y" and "a/b/z" together give one
    // folder row "b" with path "a/b".
    const qsizetype slash = name.indexOf(u'/');
    if (slash < 0) {
      files.push_back({true, name, page.stem});
      continue;
    }
    const QString folder = name.left(slash);
    if (seen.contains(folder)) continue;
    seen.insert(folder);
    folders.push_back({false, folder, normalized.isEmpty() ? folder : normalized + u'/' + folder});
  }
  // Within each group the rows keep the order in which the pages came in.
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

std::optional<std::int64_t> pageReorderIndex(const NoteData& data, const std::vector<PageEntity>& rows, int from,
                                             int to) {
  const int count = int(rows.size());
  if (from < 0 || from >= count || to < 0 || to >= count || !rows[std::size_t(from)].isFile) return std::nullopt;
  // The rows as they stood before the move; the target is the row that is to follow.
  const int target = from < to ? to + 1 : to;
  // With four rows, moving 1 to 2 makes row 3 the follower, and moving 2 to 1 makes it row 1. A
  // folder has no page index, so a drop right before one is refused.
  if (target < count) {
    const PageEntity& next = rows[std::size_t(target)];
    if (!next.isFile) return std::nullopt;
    return data.getPageIndex(next.path);
  }
  // Looks at all pages of the document, not just these rows, so a page dropped last goes behind
  // every other page. Starting at -1 gives index 0 when no page has one.
  std::int64_t largest = -1;
  for (const auto& page : data.getPagesWithNames())
    if (auto index = data.getPageIndex(page.stem)) largest = std::max(largest, *index);
  return largest + 1;
}

}  // namespace quillet
