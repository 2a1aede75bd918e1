/*
 * Holds the rules of the connection form as functions without shared state: they check the typed
 * address and folders, build the storage records from a ConnectionForm, format certificate
 * fingerprints and work out where a server's icon may be. The dialog calls the checks first and
 * the builders after them. For icons, iconPagesOf names the pages to read, iconLinksOf ranks the
 * links found in their HTML, and faviconCandidate gives the conventional address.
 */
#include <application/views/settings/connection/connection_form.h>

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace quillet {

std::optional<QString> connectionTestUrl(const QString& typed) {
  if (typed.isEmpty()) return std::nullopt;
  // Only spaces give an empty string that counts as a value, whereas a field left empty gives
  // none.
  if (typed.trimmed().isEmpty()) return QString();
  // Strict parsing refuses a malformed address where the default mode would try to repair it.
  const QUrl parsed(typed.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toString();
}

// The base folder has the empty key. A folder left blank is still entered, with an empty path.
Map<QString> connectionFormPaths(const ConnectionForm& form) {
  return Map<QString>({{QString(), form.baseFolder.trimmed()},
                       {QStringLiteral("documents"), form.documentsFolder.trimmed()},
                       {QStringLiteral("templates"), form.templatesFolder.trimmed()},
                       {QStringLiteral("packs"), form.packsFolder.trimmed()}});
}

bool hasConnectionFolder(const ConnectionForm& form) {
  for (const QString* folder : {&form.baseFolder, &form.documentsFolder, &form.templatesFolder, &form.packsFolder}) {
    if (!folder->trimmed().isEmpty()) return true;
  }
  return false;
}

// The record only notes that encryption is on; the encryption password itself is not put into it.
// With syncRoot the documents are pinned at "/", otherwise the list of pinned paths is empty.
DavRemoteStorage buildDavRemoteStorage(const ConnectionForm& form, const QString& url) {
  // Built whole rather than inserted into an empty map: gcc 12 at -O2 took
  // the moved-from value for an uninitialised string.
  const JsonObject extra = form.encryptionPassword.isEmpty()
                               ? JsonObject()
                               : JsonObject({{QStringLiteral("quillet:encryptionEnabled"), JsonValue(true)}});
  return DavRemoteStorage({.name = form.name.trimmed(),
                           .paths = connectionFormPaths(form),
                           .extra = extra,
                           .username = form.username,
                           .certificateSha1 = form.acceptedFingerprint,
                           .url = url,
                           .pinnedPaths = Map<List<QString>>(
                               {{QStringLiteral("documents"),
                                 form.syncRoot ? List<QString>({QStringLiteral("/")}) : List<QString>()}})});
}

LocalStorage buildLocalStorage(const ConnectionForm& form) {
  return LocalStorage({.name = form.name.trimmed(), .paths = connectionFormPaths(form)});
}

bool isAbsoluteConnectionPath(const QString& path) {
  // Android's document URIs are complete in themselves, but QDir would take them for relative
  // paths.
  return path.startsWith(QLatin1String("content://")) || QDir::isAbsolutePath(path);
}

// An absolute base folder is enough, whatever the others contain. Without a base each folder that
// is filled in must be absolute itself. With all four empty the answer is true;
// hasConnectionFolder covers that case.
bool hasAbsoluteLocalPaths(const ConnectionForm& form) {
  const QString base = form.baseFolder.trimmed();
  if (!base.isEmpty()) return isAbsoluteConnectionPath(base);
  for (const QString* folder : {&form.documentsFolder, &form.templatesFolder, &form.packsFolder}) {
    const QString trimmed = folder->trimmed();
    if (!trimmed.isEmpty() && !isAbsoluteConnectionPath(trimmed)) return false;
  }
  return true;
}

bool isPlainHttpToOtherHost(const QUrl& url) {
  if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return false;
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return false;
  const QHostAddress address(host);
  // A host name does not parse as an address and gives a null one, so it counts as another host; a
  // loopback address does not.
  return address.isNull() || !address.isLoopback();
}

QString formatSha1Digest(const QByteArray& digest) {
  QStringList bytes;
  // The cast to quint8 keeps bytes from 0x80 up from turning negative where char is signed. The
  // bytes 0x0A and 0xFF give "0A:FF".
  for (const char byte : digest) bytes << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
  return bytes.join(QLatin1Char(':'));
}

QString formatSha1Fingerprint(const QString& fingerprint) {
  QByteArray digest;
  // The text holds one byte of the digest per character, not hex digits.
  for (const QChar c : fingerprint) digest.append(char(c.unicode() & 0xff));
  return formatSha1Digest(digest);
}

// The largest single side counts: "16x16 48x32" gives 48. A text without such a pair gives 0.
int largestIconSize(const std::optional<QString>& sizes) {
  if (!sizes) return 0;
  static const QRegularExpression pair(QStringLiteral("(\\d+)x(\\d+)"));
  int largest = 0;
  for (auto it = pair.globalMatch(*sizes); it.hasNext();) {
    const auto match = it.next();
    largest = std::max({largest, match.captured(1).toInt(), match.captured(2).toInt()});
  }
  return largest;
}

// Keeps the scheme, host and port, and drops a login written into the address.
std::optional<QUrl> faviconCandidate(const QUrl& connection) {
  if (connection.scheme().isEmpty()) return std::nullopt;
  QUrl icon = connection;
  icon.setPath(QStringLiteral("/favicon.ico"));
  icon.setQuery(QString());
  icon.setFragment(QString());
  icon.setUserInfo(QString());
  return icon;
}

// The connection's own page comes first. An address whose path is already "/" and that has no
// query gives one page instead of two.
std::vector<QUrl> iconPagesOf(const QUrl& connection) {
  std::vector<QUrl> pages{connection};
  QUrl root = connection;
  root.setPath(QStringLiteral("/"));
  root.setQuery(QString());
  if (root != connection) pages.push_back(root);
  return pages;
}

namespace {

// The value of one attribute of a tag's text, quoted or not; none when absent.
std::optional<QString> attributeOf(const QString& tag, const QString& name) {
  // The name must follow a space or the start of the text, so "data-rel" is not taken for "rel".
  const QRegularExpression attribute(
      QStringLiteral("(?:^|\\s)") + QRegularExpression::escape(name) +
          QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
      QRegularExpression::CaseInsensitiveOption);
  const auto match = attribute.match(tag);
  if (!match.hasMatch()) return std::nullopt;
  for (int group = 1; group <= 3; ++group) {
    // Tests whether the group took part and not whether it is empty, so that a quoted empty value
    // is returned as an empty string.
    if (match.capturedStart(group) >= 0) return match.captured(group);
  }
  return QString();
}

}  // namespace

std::vector<QUrl> iconLinksOf(const QString& html, const QUrl& connection, const std::vector<QUrl>& known) {
  static const QRegularExpression linkTag(QStringLiteral("<link\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
  struct Link {
    QUrl url;
    int size;
  };
  std::vector<Link> links;
  for (auto it = linkTag.globalMatch(html); it.hasNext();) {
    const QString attributes = it.next().captured(1);
    const std::optional<QString> rel = attributeOf(attributes, QStringLiteral("rel"));
    const std::optional<QString> href = attributeOf(attributes, QStringLiteral("href"));
    if (!rel || !href) continue;
    // Compares whole words: "shortcut icon" counts, "apple-touch-icon" does not.
    if (!rel->toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).contains(u"icon"))
      continue;
    links.push_back({connection.resolved(QUrl(href->trimmed())), largestIconSize(attributeOf(attributes, QStringLiteral("sizes")))});
  }
  // Largest first; links of equal size keep their order in the page, and those without a size come
  // last.
  std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.size > b.size; });
  std::vector<QUrl> found;
  for (const Link& link : links) {
    if (link.url.scheme().isEmpty()) continue;
    if (std::find(known.begin(), known.end(), link.url) != known.end()) continue;
    // The list is sorted by now, so of several links to one address the largest entry keeps its
    // place.
    if (std::find(found.begin(), found.end(), link.url) != found.end()) continue;
    found.push_back(link.url);
  }
  return found;
}

}  // namespace quillet
