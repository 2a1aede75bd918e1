#pragma once

#include <QString>
#include <QStringView>

#include <stdexcept>

namespace quillet {

// A name that would place an archive entry outside its folder, or that no
// archive should hold ("..", absolute paths, empty segments).
class InvalidEntryNameError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Whether path is a safe entry name: relative, its segments (split at "/"
// and at "\", which Windows tools treat as a separator too) neither empty
// nor "." nor "..", no NUL, no drive letter. A folder entry may end in one
// "/" when allowFolder is set.
bool isSafeEntryPath(QStringView path, bool allowFolder = false);

// Throws InvalidEntryNameError unless isSafeEntryPath(path).
void checkEntryPath(QStringView path);

// Whether name can stand inside one segment of an entry name (a page name,
// a pack or item name, a file name): no separator and no NUL. The segment
// that it forms is checked with the whole path.
bool isSafeEntryNamePart(QStringView name);

// Throws InvalidEntryNameError, naming what, unless isSafeEntryNamePart(name).
void checkEntryNamePart(QStringView name, const char* what);

}  // namespace quillet
