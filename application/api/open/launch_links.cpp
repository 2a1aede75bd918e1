/*
 * Builds product, launch and connect links, opens web pages and shows files in the file manager. A
 * product base address may be empty; that case travels as an empty optional to openProductUrl,
 * becomes LinkOpening::notSetUp and ends as a snack bar in tellLinkOpening. getConnectUri and
 * parseConnectUri are a pair: one puts an address into a link, the other takes it out.
 */
#include <application/api/open/launch_links.h>

#include <application/api/open/product_links.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

#ifndef QUILLET_LAUNCH_HOST
// The build may define another host. Links made with one host are not unpacked by a build that
// uses a different one.
#define QUILLET_LAUNCH_HOST "launch.quillet.tovari.dev"
#endif

namespace quillet {

namespace {

Q_LOGGING_CATEGORY(launchLinksLog, "quillet.links")

QUrl httpsUrl(const QString& host, const QStringList& segments) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(host);
  QString path;
  for (const QString& segment : segments) path += QLatin1Char('/') + segment;
  url.setPath(path.isEmpty() ? QStringLiteral("/") : path);
  return url;
}

}  // namespace

std::optional<QUrl> productUrlUnder(const QString& base, const QString& path) {
  if (base.isEmpty()) return std::nullopt;
  // Puts one slash between the parts: "a" and "b" as well as "a/" and "b" give "a/b", and an empty
  // path leaves the base as it is. A path should not start with a slash, or it is doubled.
  return QUrl(base.endsWith(QLatin1Char('/')) || path.isEmpty() ? base + path : base + QLatin1Char('/') + path);
}

std::optional<QUrl> productUrl(ProductSite site, const QString& path) {
  const char* base = site == ProductSite::website ? product_links::website : product_links::linkHost;
  return productUrlUnder(QString::fromUtf8(base), path);
}

LinkOpening openProductUrl(const std::optional<QUrl>& url) {
  if (!url) return LinkOpening::notSetUp;
  return QDesktopServices::openUrl(*url) ? LinkOpening::opened : LinkOpening::notOpened;
}

QString linkNotSetUpText() { return QStringLiteral("This link is not set up in this build."); }

void tellLinkOpening(QWidget* context, LinkOpening opening) {
  if (opening == LinkOpening::notSetUp) SnackBarHost::ensureFor(context).show({.text = linkNotSetUpText()});
}

void openProductPage(QWidget* context, const std::optional<QUrl>& url) { tellLinkOpening(context, openProductUrl(url)); }

std::optional<QUrl> releaseNotesUrl() { return productUrl(ProductSite::website, QStringLiteral("quillet/2.6")); }

LinkOpening openReleaseNotes() {
  qCInfo(launchLinksLog) << "Opening release notes";
  return openProductUrl(releaseNotesUrl());
}

QUrl getLaunchUri(const QStringList& pathSegments, const QMap<QString, QString>& query) {
  QUrl url = httpsUrl(QStringLiteral(QUILLET_LAUNCH_HOST), pathSegments);
  if (!query.isEmpty()) {
    QUrlQuery items;
    // Encoding first keeps separators inside a value from splitting it: "a&b" becomes "a%26b".
    // QMap iterates in key order, so equal queries give equal links.
    for (auto it = query.begin(); it != query.end(); ++it)
      items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                         QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
    url.setQuery(items);
  }
  return url;
}

// The address goes into the fragment, which browsers do not send to the server.
QUrl getConnectUri(const QString& address) {
  QUrl url = getLaunchUri({QStringLiteral("connect")});
  QUrlQuery fragment;
  fragment.addQueryItem(QStringLiteral("url"), QString::fromUtf8(QUrl::toPercentEncoding(address)));
  url.setFragment(fragment.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

// Text that is no connect link comes back unchanged, so a plainly typed address works too. The
// fragment is tried before the query.
QString parseConnectUri(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  if (url.isValid() && url.host() == QStringLiteral(QUILLET_LAUNCH_HOST)) {
    // Taken in encoded form so that an encoded "&" in the address does not act as a separator;
    // decoding waits until the item is picked.
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    if (fragment.hasQueryItem(QStringLiteral("url")))
      return fragment.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("url")))
      return query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
  }
  return link;
}

std::optional<RevealCommand> buildRevealCommand(const QString& absolutePath, bool isDirectory) {
#ifdef Q_OS_WIN
  (void)isDirectory;
  return RevealCommand{QStringLiteral("explorer.exe"), {QStringLiteral("/select,") + absolutePath}};
#else
  // Desktops on Linux share no "select this file" request: the folder opens,
  // the containing one for a file.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return std::nullopt;
  // For the file "/home/me/a.txt" this opens "/home/me".
  return RevealCommand{opener, {isDirectory ? absolutePath : QFileInfo(absolutePath).absolutePath()}};
#endif
}

// True means that the program was started, not that a window appeared.
bool revealPath(const QString& absolutePath, bool isDirectory) {
  const auto command = buildRevealCommand(absolutePath, isDirectory);
  if (!command) return false;
  // Arguments go to the program as they are, never through a shell.
  return QProcess::startDetached(command->program, command->arguments);
}

}  // namespace quillet
