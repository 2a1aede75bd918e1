#pragma once

#include <QString>

// The fixed entry names of a document archive.
namespace quillet::notePaths {

inline const QString metadata = QStringLiteral("META-INF/quillet.json");
inline const QString info = QStringLiteral("QLET/info.json");
inline const QString thumbnail = QStringLiteral("QLET/thumbnail.png");
// The folder of the page entries "<n>.<name>.json".
inline const QString pages = QStringLiteral("QLET/pages/");

}  // namespace quillet::notePaths
