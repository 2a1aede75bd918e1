#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace quillet {

// The page of the online documentation on the product's web site, under
// "docs/v2/" followed by `segments`, with `fragment` when given; none when
// the build names no web site.
std::optional<QUrl> helpUrl(const QStringList& segments, const std::optional<QString>& fragment = std::nullopt);

// Asks the system's browser to open that page; says over `context` when the
// build names no web site.
void openHelp(QWidget* context, const QStringList& segments, const std::optional<QString>& fragment = std::nullopt);

}  // namespace quillet
