#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace quillet {

// The release notes of this release line on the maker's site.
QUrl releaseNotesUrl();
// Logs "Opening release notes" and asks the browser to open them; false
// when no handler took the link.
bool openReleaseNotes();

// Invitation links: "https" on the launch host.
QUrl getLaunchUri(const QStringList& pathSegments, const QMap<QString, QString>& query = {});
// The link that invites to the server at `address`: "connect?url=<address>".
QUrl getConnectUri(const QString& address);
// The server address of an invitation link; any other text (a bare address,
// a link on another host) as it is.
QString parseConnectUri(const QString& link);

// The command that shows a file or folder selected in the system's file
// explorer; none where no explorer is known.
struct RevealCommand {
  QString program;
  QStringList arguments;
};
std::optional<RevealCommand> buildRevealCommand(const QString& absolutePath, bool isDirectory);
// Starts the explorer detached; false when it could not start or no command exists.
bool revealPath(const QString& absolutePath, bool isDirectory);

}  // namespace quillet
