#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillet {

// The page of the online documentation under "docs/v2/" followed by
// `segments`, with `fragment` when given.
QUrl helpUrl(const QStringList& segments, const std::optional<QString>& fragment = std::nullopt);

// Asks the system's browser to open that page; false when no handler took it.
bool openHelp(const QStringList& segments, const std::optional<QString>& fragment = std::nullopt);

}  // namespace quillet
