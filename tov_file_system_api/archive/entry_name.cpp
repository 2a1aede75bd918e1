/*
 * Checks entry names before they are used as paths in an archive, either whole or as a piece that
 * goes into one segment. The bool functions decide, and the check functions turn a refusal into an
 * InvalidEntryNameError that quotes the name.
 */
#include <tov_file_system_api/archive/entry_name.h>

#include <string>

namespace quillet {

namespace {

bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }

bool isDriveLetter(QStringView segment) { return segment.size() == 2 && segment[1] == u':' && segment[0].isLetter(); }

std::string quoted(QStringView text) { return "\"" + text.toString().toStdString() + "\""; }

}  // namespace

bool isSafeEntryPath(QStringView path, bool allowFolder) {
  if (path.isEmpty() || path.contains(QChar(0))) return false;
  if (allowFolder && path.endsWith(u'/')) path.chop(1);
  if (path.isEmpty()) return false;
  qsizetype start = 0;
  bool first = true;
  // Runs one step past the end so that the last segment is checked too. That is why "a/" fails
  // without allowFolder: its last segment, at i = 2, is empty.
  for (qsizetype i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i])) continue;
    const QStringView segment = path.mid(start, i - start);
    if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    if (first && isDriveLetter(segment)) return false;
    first = false;
    start = i + 1;
  }
  return true;
}

void checkEntryPath(QStringView path) {
  if (!isSafeEntryPath(path)) throw InvalidEntryNameError("Invalid entry name " + quoted(path));
}

// An empty name, "." and ".." pass here.
bool isSafeEntryNamePart(QStringView name) {
  for (QChar c : name)
    if (isSeparator(c) || c.isNull()) return false;
  return true;
}

void checkEntryNamePart(QStringView name, const char* what) {
  if (!isSafeEntryNamePart(name))
    throw InvalidEntryNameError(std::string("Invalid ") + what + " " + quoted(name) +
                                ": it must not contain \"/\" or \"\\\"");
}

}  // namespace quillet
