/*
 * Builds addresses of documentation pages and opens them through the product link functions, which
 * also deal with a build that has no web site.
 */
#include <application/api/open/help_links.h>

#include <application/api/open/launch_links.h>

namespace quillet {

std::optional<QUrl> helpUrl(const QStringList& segments, const std::optional<QString>& fragment) {
  QStringList path{QStringLiteral("docs"), QStringLiteral("v2")};
  // The segments {"migrating"} give the path "docs/v2/migrating".
  path += segments;
  std::optional<QUrl> url = productUrl(ProductSite::website, path.join(QLatin1Char('/')));
  if (url && fragment) url->setFragment(*fragment);
  return url;
}

void openHelp(QWidget* context, const QStringList& segments, const std::optional<QString>& fragment) {
  // QDesktopServices reaches the host's URL handler, or the desktop's browser.
  openProductPage(context, helpUrl(segments, fragment));
}

}  // namespace quillet
