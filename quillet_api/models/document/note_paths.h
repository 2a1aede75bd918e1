#pragma once

#include <QString>

// The fixed entry names of a document archive.
namespace quillet::notePaths {

inline const QString metadata = QStringLiteral("META-INF/quillet.json");
inline const QString info = QStringLiteral("QLET/info.json");
inline const QString thumbnail = QStringLiteral("QLET/thumbnail.png");
// The folder of the page entries "<n>.<name>.json".
inline const QString pages = QStringLiteral("QLET/pages/");
// The entry of the page with that stem, made in one allocation: a renumbering
// names thousands of them.
inline QString pageEntry(const QString& stem) {
  QString out;
  out.reserve(pages.size() + stem.size() + 5);
  out.append(pages).append(stem).append(QLatin1String(".json"));
  return out;
}

}  // namespace quillet::notePaths
