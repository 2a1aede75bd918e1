#include <application/api/open/help_links.h>

#include <QDesktopServices>

#ifndef QUILLET_DOCUMENTATION_HOST
#define QUILLET_DOCUMENTATION_HOST "quillet.tovari.dev"
#endif

namespace quillet {

QUrl helpUrl(const QStringList& segments, const std::optional<QString>& fragment) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(QStringLiteral(QUILLET_DOCUMENTATION_HOST));
  QString path = QStringLiteral("/docs/v2");
  for (const QString& segment : segments) path += QLatin1Char('/') + segment;
  url.setPath(path);
  if (fragment) url.setFragment(*fragment);
  return url;
}

bool openHelp(const QStringList& segments, const std::optional<QString>& fragment) {
  // QDesktopServices reaches the host's URL handler, or the desktop's browser.
  return QDesktopServices::openUrl(helpUrl(segments, fragment));
}

}  // namespace quillet
