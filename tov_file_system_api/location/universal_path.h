#pragma once

// Path arithmetic on "/"-separated text. The universal rules never depend on
// the host, so stores behave alike everywhere; the host rules also split at
// "\" on Windows, for local paths that the user or the platform hands us.

#include <QString>
#include <QStringList>

namespace quillet::upath {

struct Rules {
  bool backslashSeparates = false;
};

// "/" only.
inline constexpr Rules kUniversal{};
// "/" and, on Windows, "\".
#ifdef Q_OS_WIN
inline constexpr Rules kHost{true};
#else
inline constexpr Rules kHost{};
#endif

// Joins parts with single separators. Empty parts are skipped and a part that
// begins with "/" discards the parts before it.
QString join(const QStringList& parts);
inline QString join(const QString& a, const QString& b) { return join(QStringList{a, b}); }

// "." and empty segments removed, ".." taking the segment before it where
// there is one (above "/" it is dropped), no trailing "/"; "" gives ".".
QString normalize(const QString& path);

// True when child lies strictly inside parent; both must be normalised.
bool isWithin(const QString& parent, const QString& child);

// Everything before the last segment, trailing separators ignored: "/" for a
// path directly under the root, "." for a bare name or an empty path.
QString dirname(const QString& path, Rules rules = kUniversal);
// The last segment, trailing separators ignored.
QString basename(const QString& path, Rules rules = kUniversal);
// From the last "." of the last segment, "." included; "" when the segment has
// none or its only "." is its first character.
QString extension(const QString& path, Rules rules = kUniversal);
QString basenameWithoutExtension(const QString& path, Rules rules = kUniversal);

}  // namespace quillet::upath
