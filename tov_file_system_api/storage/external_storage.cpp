/*
 * Derives identifiers, labels, paths and URLs from storage records, and compares, hashes and
 * prints them. A record holds its fields behind a shared pointer to const, so a change goes
 * through modified(), which copies the fields and runs the constructor again. Local directories
 * are resolved by storageFullPath(); server addresses come from buildVariantPath() followed by
 * buildUri(). ExternalStorage holds one of the two kinds and forwards to it through visit().
 */
#include <tov_file_system_api/storage/external_storage.h>

#include <record_kit/core/value_ops.h>
#include <tov_file_system_api/location/universal_path.h>
#include <tov_file_system_api/mapping/uint8_list_mapper.h>
#include <tov_file_system_api/storage/storage_format_error.h>

namespace quillet {
namespace {

QString slashes(QString text) { return text.replace(u'\\', u'/'); }

// Expects "/" separators, so callers run slashes() first. A letter and a colon are enough, on
// every host: "C:/a" and "C:" both count as absolute.
bool isAbsoluteLocal(const QString& path) {
  return path.startsWith(u'/') || (path.size() >= 2 && path[0].isLetter() && path[1] == u':');
}

// The authority of a URL text ("user:pw@host:port"), found without a URL
// parser so that no parsing leniency lets user information through.
QString authorityOf(const QString& url) {
  const qsizetype scheme = url.indexOf(u"//");
  if (scheme < 0) return {};
  qsizetype end = scheme + 2;
  while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') ++end;
  return url.mid(scheme + 2, end - scheme - 2);
}

void refuseUserInfo(const QString& url) {
  // Either finding is enough to refuse: the plain text scan or what Qt's tolerant parser makes of
  // the URL.
  if (authorityOf(url).contains(u'@') || !QUrl(url, QUrl::TolerantMode).userInfo().isEmpty()) {
    // The URL itself is not repeated here: it holds the secret.
    throw StorageFormatError(
        "The server URL must not contain a user name or password; enter the user name in its own field");
  }
}

QUrl parseUrl(const QString& url) {
  QUrl parsed(url, QUrl::StrictMode);
  // An empty QUrl is invalid too, so the empty text is let through explicitly and gives an empty
  // URL.
  if (!url.isEmpty() && !parsed.isValid())
    throw StorageFormatError("The server URL \"" + url.toStdString() + "\" is not a valid URI");
  return parsed;
}

QString encodeSegment(const QString& segment) {
  // The listed characters may stand unescaped in a path segment. "/" and "%" aren't among them, so
  // a slash inside a segment becomes "%2F" and the input must be decoded text: "%20" would become
  // "%2520".
  return QString::fromLatin1(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
}

// The common fields, for the readable forms.
template <class Fields>
void appendCommon(QString& out, const Fields& f) {
  out += u"name: ";
  appendValue(out, f.name);
  out += u", paths: ";
  appendValue(out, f.paths);
  out += u", extra: ";
  appendValue(out, f.extra);
  out += u", starred: ";
  appendValue(out, f.starred);
  out += u", defaults: ";
  appendValue(out, f.defaults);
  out += u", icon: ";
  out += f.icon ? Uint8ListMapper::toString(*f.icon) : QStringLiteral("null");
}

template <class Fields>
bool equalCommon(const Fields& a, const Fields& b) {
  // Compares the same six fields that hashCommon() mixes. A field added to the hash must be added
  // here too, or equal records could hash differently.
  return a.name == b.name && equalValues(a.paths, b.paths) && equalValues(a.extra, b.extra) &&
         equalValues(a.starred, b.starred) && equalValues(a.defaults, b.defaults) && a.icon == b.icon;
}

template <class Fields>
std::size_t hashCommon(const Fields& f) {
  std::size_t seed = hashValue(f.name);
  seed = hashCombine(seed, hashValue(f.paths));
  seed = hashCombine(seed, hashValue(f.extra));
  seed = hashCombine(seed, hashValue(f.starred));
  seed = hashCombine(seed, hashValue(f.defaults));
  return hashCombine(seed, hashValue(f.icon));
}

}  // namespace

QString withoutLeadingSlash(const QString& text) { return text.startsWith(u'/') ? text.mid(1) : text; }

QString storageFullPath(const Map<QString>& paths, const QString& key) {
  const QString* entry = paths.find(key);
  if (!entry) return {};
  const QString value = slashes(*entry);
  // An absolute entry ignores the base path and is returned without normalising.
  if (value.startsWith(u"content://") || isAbsoluteLocal(value)) return value;
  const QString* basePath = paths.find(QString());
  const QString base = basePath ? slashes(*basePath) : QString();
  if (base.startsWith(u"content://")) {
    if (value.isEmpty() || value == u".") return base;
    return base.endsWith(u'/') ? base + value : base + u'/' + value;
  }
  const QString joined = upath::join(base, value);
  // normalize() turns an empty text into ".", so the empty case is answered first. Base "/data"
  // with entry "docs/../packs" gives "/data/packs".
  return joined.isEmpty() ? QString() : upath::normalize(joined);
}

// --- LocalStorage -------------------------------------------------------------

LocalStorage::LocalStorage() : LocalStorage(Fields{}) {}
LocalStorage::LocalStorage(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {}

QString LocalStorage::identifier() const {
  // An unnamed record is identified by its base path, so changing that path, like renaming a
  // record, changes its identifier and whatever is keyed by it.
  return name().isEmpty() ? QStringLiteral("local:") + getBasePath() : name();
}

QString LocalStorage::label() const {
  if (!name().isEmpty()) return name();
  const QString base = getBasePath();
  // Without a "/" lastIndexOf() gives -1, and mid(0) returns the whole base path.
  return base.mid(base.lastIndexOf(u'/') + 1);
}

// Copies share their fields, so equal pointers settle the answer without comparing the maps.
bool LocalStorage::operator==(const LocalStorage& other) const { return d_ == other.d_ || equalCommon(*d_, *other.d_); }

std::size_t LocalStorage::hash() const { return hashCommon(*d_); }

QString LocalStorage::toString() const {
  QString out = QStringLiteral("LocalStorage(");
  appendCommon(out, *d_);
  out += u')';
  return out;
}

// --- DavRemoteStorage ---------------------------------------------------------

DavRemoteStorage::DavRemoteStorage(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {
  // Reads the stored URL because the parameter has been moved from. Since modified() ends in this
  // constructor, withUrl() and the other copies are checked as well.
  refuseUserInfo(d_->url);
}

DavRemoteStorage DavRemoteStorage::withUsername(QString v) const {
  return modified([&](Fields& f) { f.username = std::move(v); });
}
DavRemoteStorage DavRemoteStorage::withCertificateSha1(std::optional<QString> v) const {
  return modified([&](Fields& f) { f.certificateSha1 = std::move(v); });
}
DavRemoteStorage DavRemoteStorage::withUrl(QString v) const {
  return modified([&](Fields& f) { f.url = std::move(v); });
}
DavRemoteStorage DavRemoteStorage::withLastSynced(std::optional<QDateTime> v) const {
  return modified([&](Fields& f) { f.lastSynced = std::move(v); });
}
DavRemoteStorage DavRemoteStorage::withPinnedPaths(Map<List<QString>> v) const {
  return modified([&](Fields& f) { f.pinnedPaths = std::move(v); });
}
DavRemoteStorage DavRemoteStorage::withPinnedPathsOf(const QString& key, std::optional<List<QString>> paths) const {
  return modified([&](Fields& f) {
    // An empty list still stores an entry for the key; only a missing list removes it.
    f.pinnedPaths = paths ? f.pinnedPaths.inserted(key, std::move(*paths)) : f.pinnedPaths.removed(key);
  });
}

QString DavRemoteStorage::identifier() const {
  return name().isEmpty() ? QStringLiteral("dav:") + username() + u'@' + url() : name();
}

// Only an unnamed record parses its URL here, so only then can label() throw StorageFormatError.
QString DavRemoteStorage::label() const { return name().isEmpty() ? uri().host() : name(); }

// The constructor looks for user information but not for validity, so a malformed URL first shows
// up here, and in the methods that call this one.
QUrl DavRemoteStorage::uri() const { return parseUrl(url()); }

QString DavRemoteStorage::displayName() const { return username() + u'@' + uri().host(); }

List<QString> DavRemoteStorage::getPinnedPaths(const QString& key) const {
  const List<QString>* list = pinnedPaths().find(key);
  return list ? *list : List<QString>();
}

bool DavRemoteStorage::isPathPinned(const QString& path, const QString& key) const {
  const List<QString>* list = pinnedPaths().find(key);
  if (!list) return false;
  const QString p = withoutLeadingSlash(path);
  for (const QString& entry : *list) {
    const QString q = withoutLeadingSlash(entry);
    // The added "/" keeps the match on whole segments: "docs/a" covers "docs/a/b" but not
    // "docs/ab". An entry of "" or "/" pins the whole kind.
    if (q.isEmpty() || q == p || p.startsWith(q + u'/')) return true;
  }
  return false;
}

QUrl DavRemoteStorage::buildUri(const QStringList& segments) const {
  const QUrl base = uri();
  QStringList all;
  // The path is split while still encoded and only then decoded, so a "%2F" inside a segment
  // doesn't act as a separator. Decoding is needed because every segment is encoded again below:
  // "/my%20dav/" plus "a b" gives "/my%20dav/a%20b".
  QString basePath = base.path(QUrl::FullyEncoded);
  if (basePath.startsWith(u'/')) basePath.remove(0, 1);
  if (!basePath.isEmpty()) {
    for (const QString& segment : basePath.split(u'/')) all.append(QUrl::fromPercentEncoding(segment.toLatin1()));
    // A trailing "/" leaves an empty last segment, which would put "//" before the appended
    // segments.
    if (all.last().isEmpty()) all.removeLast();
  }
  all += segments;
  QStringList encoded;
  for (const QString& segment : all) encoded.append(encodeSegment(segment));
  QUrl result;
  result.setScheme(base.scheme());
  result.setHost(base.host());
  // port() is -1 when the URL names none, and setPort() takes -1 as no port.
  result.setPort(base.port());
  // Tolerant mode keeps the escapes made above; the default decoded mode would escape their "%"
  // once more.
  if (!encoded.isEmpty()) result.setPath(u'/' + encoded.join(u'/'), QUrl::TolerantMode);
  if (base.hasQuery()) result.setQuery(base.query(QUrl::FullyEncoded), QUrl::TolerantMode);
  return result;
}

QString DavRemoteStorage::buildVariantPath(const QStringList& segments, const QString& variant) const {
  QStringList parts{getBasePath()};
  if (!variant.isEmpty()) {
    const QString* entry = paths().find(variant);
    // A variant without an entry adds an empty part, which join() skips. An entry beginning with
    // "/" replaces the base path, by join()'s rule.
    parts.append(entry ? *entry : QString());
  }
  parts += segments;
  return withoutLeadingSlash(upath::join(parts));
}

QUrl DavRemoteStorage::buildVariantUri(const QString& variant, const QStringList& path) const {
  // Splitting makes each folder its own segment, so buildUri() doesn't escape the slashes between
  // them. An empty variant path splits into one empty segment, and the URL then ends in "/".
  return buildUri(buildVariantPath(path, variant).split(u'/'));
}

bool DavRemoteStorage::operator==(const DavRemoteStorage& other) const {
  if (d_ == other.d_) return true;
  const Fields& a = *d_;
  const Fields& b = *other.d_;
  // Continues with the five fields that only this kind has; hash() below must stay within the
  // fields compared here.
  return equalCommon(a, b) && a.username.get() == b.username.get() && a.certificateSha1 == b.certificateSha1 &&
         a.url.get() == b.url.get() && a.lastSynced == b.lastSynced && equalValues(a.pinnedPaths, b.pinnedPaths);
}

std::size_t DavRemoteStorage::hash() const {
  std::size_t seed = hashCommon(*d_);
  seed = hashCombine(seed, hashValue(username()));
  seed = hashCombine(seed, hashValue(certificateSha1()));
  seed = hashCombine(seed, hashValue(url()));
  seed = hashCombine(seed, hashValue(lastSynced()));
  return hashCombine(seed, hashValue(pinnedPaths()));
}

QString DavRemoteStorage::toString() const {
  QString out = QStringLiteral("DavRemoteStorage(");
  appendCommon(out, *d_);
  out += u", username: ";
  appendValue(out, username());
  out += u", certificateSha1: ";
  appendValue(out, certificateSha1());
  out += u", url: ";
  appendValue(out, url());
  out += u", lastSynced: ";
  appendValue(out, lastSynced());
  out += u", pinnedPaths: ";
  appendValue(out, pinnedPaths());
  out += u')';
  return out;
}

// --- ExternalStorage ----------------------------------------------------------

std::string_view ExternalStorage::typeValue() const {
  // The two kinds share no common base class, so the generic lambda relies on both offering the
  // same member names. That holds for the forwarding methods below as well.
  return visit([](const auto& s) { return s.kTypeValue; });
}

const QString& ExternalStorage::name() const {
  // The explicit reference type is essential: a plain lambda would return a copy, and this method
  // a reference to a destroyed temporary. The reference stays valid while some record still shares
  // these fields.
  return visit([](const auto& s) -> const QString& { return s.name(); });
}
const Map<QString>& ExternalStorage::paths() const {
  return visit([](const auto& s) -> const Map<QString>& { return s.paths(); });
}
const JsonObject& ExternalStorage::extra() const {
  return visit([](const auto& s) -> const JsonObject& { return s.extra(); });
}
const Map<List<QString>>& ExternalStorage::starred() const {
  return visit([](const auto& s) -> const Map<List<QString>>& { return s.starred(); });
}
const Map<QString>& ExternalStorage::defaults() const {
  return visit([](const auto& s) -> const Map<QString>& { return s.defaults(); });
}
const std::optional<QByteArray>& ExternalStorage::icon() const {
  return visit([](const auto& s) -> const std::optional<QByteArray>& { return s.icon(); });
}

ExternalStorage ExternalStorage::withName(QString v) const {
  // std::visit needs one result type for both kinds, hence the wrapping into ExternalStorage.
  // Moving v is fine, as only the lambda call for the held kind runs.
  return visit([&](const auto& s) { return ExternalStorage(s.withName(std::move(v))); });
}
ExternalStorage ExternalStorage::withPaths(Map<QString> v) const {
  return visit([&](const auto& s) { return ExternalStorage(s.withPaths(std::move(v))); });
}
ExternalStorage ExternalStorage::withExtra(JsonObject v) const {
  return visit([&](const auto& s) { return ExternalStorage(s.withExtra(std::move(v))); });
}
ExternalStorage ExternalStorage::withStarred(Map<List<QString>> v) const {
  return visit([&](const auto& s) { return ExternalStorage(s.withStarred(std::move(v))); });
}
ExternalStorage ExternalStorage::withDefaults(Map<QString> v) const {
  return visit([&](const auto& s) { return ExternalStorage(s.withDefaults(std::move(v))); });
}
ExternalStorage ExternalStorage::withIcon(std::optional<QByteArray> v) const {
  return visit([&](const auto& s) { return ExternalStorage(s.withIcon(std::move(v))); });
}

QString ExternalStorage::getBasePath() const {
  return visit([](const auto& s) { return s.getBasePath(); });
}
QString ExternalStorage::getFullPath(const QString& key) const { return storageFullPath(paths(), key); }
QString ExternalStorage::identifier() const {
  return visit([](const auto& s) { return s.identifier(); });
}
QString ExternalStorage::encodeIdentifier() const { return QString::fromLatin1(identifier().toUtf8().toBase64()); }
QString ExternalStorage::directoryName() const {
  // Differs from encodeIdentifier() only in the alphabet, "-" and "_" for "+" and "/"; the two
  // texts aren't interchangeable as keys.
  return QString::fromLatin1(identifier().toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}
QString ExternalStorage::label() const {
  return visit([](const auto& s) { return s.label(); });
}

std::size_t ExternalStorage::hash() const {
  // Mixing in the index lets the kind count in the hash, as it does when the variants are
  // compared.
  return hashCombine(v_.index(), visit([](const auto& s) { return s.hash(); }));
}
QString ExternalStorage::toString() const {
  return visit([](const auto& s) { return s.toString(); });
}

}  // namespace quillet
