#include <application/api/open/launch_links.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

#ifndef QUILLET_WEBSITE_HOST
#define QUILLET_WEBSITE_HOST "tovari.dev"
#endif
#ifndef QUILLET_LAUNCH_HOST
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

QUrl releaseNotesUrl() {
  return httpsUrl(QStringLiteral(QUILLET_WEBSITE_HOST), {QStringLiteral("quillet"), QStringLiteral("2.6")});
}

bool openReleaseNotes() {
  qCInfo(launchLinksLog) << "Opening release notes";
  return QDesktopServices::openUrl(releaseNotesUrl());
}

QUrl getLaunchUri(const QStringList& pathSegments, const QMap<QString, QString>& query) {
  QUrl url = httpsUrl(QStringLiteral(QUILLET_LAUNCH_HOST), pathSegments);
  if (!query.isEmpty()) {
    QUrlQuery items;
    for (auto it = query.begin(); it != query.end(); ++it)
      items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                         QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
    url.setQuery(items);
  }
  return url;
}

QUrl getConnectUri(const QString& address) { return getLaunchUri({QStringLiteral("connect")}, {{"url", address}}); }

QString parseConnectUri(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  if (url.isValid() && url.host() == QStringLiteral(QUILLET_LAUNCH_HOST)) {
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
  return RevealCommand{opener, {isDirectory ? absolutePath : QFileInfo(absolutePath).absolutePath()}};
#endif
}

bool revealPath(const QString& absolutePath, bool isDirectory) {
  const auto command = buildRevealCommand(absolutePath, isDirectory);
  if (!command) return false;
  // Arguments go to the program as they are, never through a shell.
  return QProcess::startDetached(command->program, command->arguments);
}

}  // namespace quillet
