/*
 * Treats paths purely as text and never asks the file system. The splitting functions first trim
 * trailing separators and then cut at the last one left; both extension functions build on
 * basename(), so they agree on what the last segment is. join() and normalize() know only "/",
 * whatever the host.
 */
#include <tov_file_system_api/location/universal_path.h>

namespace quillet::upath {
namespace {

bool isSeparator(QChar c, Rules rules) { return c == u'/' || (rules.backslashSeparates && c == u'\\'); }

// The path without trailing separators; a path made only of them stays as its first one.
QString stripTrailing(const QString& path, Rules rules) {
  qsizetype end = path.size();
  while (end > 1 && isSeparator(path[end - 1], rules)) --end;
  return path.left(end);
}

qsizetype lastSeparator(const QString& path, Rules rules) {
  for (qsizetype i = path.size() - 1; i >= 0; --i)
    if (isSeparator(path[i], rules)) return i;
  return -1;
}

}  // namespace

QString join(const QStringList& parts) {
  QString out;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    // An absolute part starts the result afresh, so "a", "/b" gives "/b" and not "a/b".
    if (part.startsWith(u'/')) {
      out = part;
    } else if (out.isEmpty() || out.endsWith(u'/')) {
      out += part;
    } else {
      out += u'/';
      out += part;
    }
  }
  return out;
}

QString normalize(const QString& path) {
  const bool absolute = path.startsWith(u'/');
  QStringList kept;
  for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
    if (segment == u".") continue;
    if (segment == u"..") {
      // A ".." already kept can't be taken back by another one: "a/../../b" becomes "../b", while
      // "/../b" becomes "/b" because nothing lies above the root.
      if (!kept.isEmpty() && kept.last() != u"..") {
        kept.removeLast();
      } else if (!absolute) {
        kept.append(segment);
      }
      continue;
    }
    kept.append(segment);
  }
  QString out = kept.join(u'/');
  if (absolute) return u'/' + out;
  return out.isEmpty() ? QStringLiteral(".") : out;
}

bool isWithin(const QString& parent, const QString& child) {
  if (child.size() <= parent.size() || !child.startsWith(parent)) return false;
  // The character after the prefix must be a separator, or "a/bc" would count as inside "a/b". The
  // size check above keeps this index in range; a parent such as "/" brings its own separator.
  return parent.endsWith(u'/') || child[parent.size()] == u'/';
}

QString dirname(const QString& path, Rules rules) {
  const QString trimmed = stripTrailing(path, rules);
  const qsizetype at = lastSeparator(trimmed, rules);
  if (at < 0) return QStringLiteral(".");
  // Trims again because separators may be doubled: "a//b" is cut to "a/" and then to "a".
  QString head = stripTrailing(trimmed.left(at), rules);
  if (head.isEmpty() || (head.size() == 1 && isSeparator(head[0], rules))) return trimmed.left(1);
  // A Windows drive keeps its root: "C:\a" lies in "C:\".
  if (rules.backslashSeparates && head.size() == 2 && head[1] == u':') head += trimmed[at];
  return head;
}

QString basename(const QString& path, Rules rules) {
  const QString trimmed = stripTrailing(path, rules);
  if (trimmed.size() == 1 && isSeparator(trimmed[0], rules)) return {};
  return trimmed.mid(lastSeparator(trimmed, rules) + 1);
}

QString extension(const QString& path, Rules rules) {
  const QString name = basename(path, rules);
  const qsizetype dot = name.lastIndexOf(u'.');
  // A dot at index 0 marks a hidden name such as ".profile", not an extension. ".." needs its own
  // test, as its last dot is at index 1.
  if (dot <= 0 || name == u"..") return {};
  return name.mid(dot);
}

QString basenameWithoutExtension(const QString& path, Rules rules) {
  const QString name = basename(path, rules);
  return name.left(name.size() - extension(path, rules).size());
}

}  // namespace quillet::upath
