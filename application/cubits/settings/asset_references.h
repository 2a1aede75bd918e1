#pragma once

#include <record_kit/core/list.h>
#include <record_kit/core/map.h>

#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace quillet {

// Whether a path is the given one or lies below it. Whole segments only:
// "/notes2/plan" is not below "/notes".
bool isPathAtOrBelow(const QString& path, const QString& prefix);

// Where a reference to a moved file or folder now points, in normalised form,
// or none when the move does not touch it. Only a folder (directory) carries
// the paths below it along.
std::optional<QString> movedReferencePath(const QString& path, const QString& from, const QString& to, bool directory);

// The paths moved; none when none of them was touched.
std::optional<List<QString>> movedReferencePaths(const List<QString>& paths, const QString& from, const QString& to,
                                                 bool directory);
// The same over every list of a map, keys and order kept.
std::optional<Map<List<QString>>> movedReferencePaths(const Map<List<QString>>& paths, const QString& from,
                                                      const QString& to, bool directory);

// The list without its first item equal to the given one, or with it appended
// when there is none.
template <class T>
List<T> toggledItem(const List<T>& items, const T& item) {
  std::vector<T> out = items.toVector();
  if (const auto it = std::find(out.begin(), out.end(), item); it != out.end())
    out.erase(it);
  else
    out.push_back(item);
  return List<T>(std::move(out));
}

}  // namespace quillet
