#pragma once

// The rules of the add-connection dialog that need no window: the record
// its fields make, the checks before a test or a create, the fingerprint's
// text and the search for a server's icon.

#include <tov_file_system_api/storage/external_storage.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace quillet {

// What the user typed, as typed.
struct ConnectionForm {
  QString name;
  QString url;
  QString username;
  QString password;
  QString encryptionPassword;
  QString baseFolder;
  QString documentsFolder = QStringLiteral("Documents");
  QString templatesFolder = QStringLiteral("Templates");
  QString packsFolder = QStringLiteral("Packs");
  bool syncRoot = false;
  std::optional<QString> acceptedFingerprint;
};

// The URL the connection is tested with and stored as: the trimmed text,
// parsed and written back; none when it is empty or no URL. Blanks pass and
// make an empty URL, which no server answers.
std::optional<QString> connectionTestUrl(const QString& typed);

// The folders of the form, trimmed, under "", "documents", "templates", "packs".
Map<QString> connectionFormPaths(const ConnectionForm& form);
// Whether any of the four folders holds more than blanks: Create needs one.
bool hasConnectionFolder(const ConnectionForm& form);

// The WebDAV record of the form for the given URL. Throws StorageFormatError
// for a URL with user information.
DavRemoteStorage buildDavRemoteStorage(const ConnectionForm& form, const QString& url);
LocalStorage buildLocalStorage(const ConnectionForm& form);

// A path that starts with "content://" or that this platform calls absolute.
bool isAbsoluteConnectionPath(const QString& path);
// A local folder needs an absolute base folder, or, without one, absolute
// paths for every kind it keeps.
bool hasAbsoluteLocalPaths(const ConnectionForm& form);

// Plain http to a host other than this machine: a password would travel
// readable by everyone on the way.
bool isPlainHttpToOtherHost(const QUrl& url);

// "0A:FF:..." from the fingerprint text (one character per digest byte).
QString formatSha1Fingerprint(const QString& fingerprint);
// "0A:FF:..." from the digest bytes, as `openssl x509 -fingerprint -sha1` shows it.
QString formatSha1Digest(const QByteArray& digest);

// The largest number of a "16x16 32x32" sizes attribute; 0 without one.
int largestIconSize(const std::optional<QString>& sizes);
// favicon.ico at the server's root, when the URL has a scheme.
std::optional<QUrl> faviconCandidate(const QUrl& connection);
// The pages searched for icon links: the connection URL, then the server's
// root when it differs.
std::vector<QUrl> iconPagesOf(const QUrl& connection);
// The icon links of an HTML page (rel holding the token "icon"), largest
// first, resolved against the connection URL, without duplicates of `known`.
std::vector<QUrl> iconLinksOf(const QString& html, const QUrl& connection, const std::vector<QUrl>& known);

}  // namespace quillet
