#pragma once

// Storage connection records: where the application keeps its documents,
// templates, packs, view states and backups. A local folder (LocalStorage) or
// a WebDAV server (DavRemoteStorage). Passwords are never part of a record;
// they live in a password store keyed by the record's identifier.

#include <record_kit/core/list.h>
#include <record_kit/core/map.h>
#include <record_kit/core/required.h>
#include <record_kit/json/json_value.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillet {

// Removes one leading "/".
QString withoutLeadingSlash(const QString& text);

// What both kinds share: the common fields' getters and copy-with, and the
// paths derived from them.
template <class Self>
class StorageRecordBase {
 public:
  // User-given name; when not empty also the identifier.
  const QString& name() const { return fields().name; }
  // "" is the base path; "documents", "templates", "packs", "documentstates"
  // and "backups" a kind's directory, relative to the base or absolute.
  const Map<QString>& paths() const { return fields().paths; }
  // Further settings, written as top-level members of the JSON object.
  const JsonObject& extra() const { return fields().extra; }
  const Map<List<QString>>& starred() const { return fields().starred; }
  const Map<QString>& defaults() const { return fields().defaults; }
  const std::optional<QByteArray>& icon() const { return fields().icon; }

  Self withName(QString v) const {
    return with([&](auto& f) { f.name = std::move(v); });
  }
  Self withPaths(Map<QString> v) const {
    return with([&](auto& f) { f.paths = std::move(v); });
  }
  Self withExtra(JsonObject v) const {
    return with([&](auto& f) { f.extra = std::move(v); });
  }
  Self withStarred(Map<List<QString>> v) const {
    return with([&](auto& f) { f.starred = std::move(v); });
  }
  Self withDefaults(Map<QString> v) const {
    return with([&](auto& f) { f.defaults = std::move(v); });
  }
  // None clears the icon.
  Self withIcon(std::optional<QByteArray> v) const {
    return with([&](auto& f) { f.icon = std::move(v); });
  }

  // The entry of paths under "", or "".
  QString getBasePath() const {
    const QString* base = paths().find(QString());
    return base ? *base : QString();
  }
  // The full local directory of a kind; "" when the kind has no entry.
  QString getFullPath(const QString& key) const;

 private:
  const auto& fields() const { return static_cast<const Self&>(*this).fields(); }
  template <class Fn>
  Self with(Fn&& fn) const {
    return static_cast<const Self&>(*this).modified(std::forward<Fn>(fn));
  }
};

QString storageFullPath(const Map<QString>& paths, const QString& key);
template <class Self>
QString StorageRecordBase<Self>::getFullPath(const QString& key) const {
  return storageFullPath(paths(), key);
}

class LocalStorage : public StorageRecordBase<LocalStorage> {
 public:
  struct Fields {
    QString name;
    Map<QString> paths;
    JsonObject extra;
    Map<List<QString>> starred;
    Map<QString> defaults;
    std::optional<QByteArray> icon;
  };

  static constexpr std::string_view kTypeValue = "local";

  LocalStorage();
  LocalStorage(Fields fields);  // NOLINT: implicit, so {.field = value} builds one

  const Fields& fields() const { return *d_; }
  template <class Fn>
  LocalStorage modified(Fn&& fn) const {
    Fields copy = *d_;
    fn(copy);
    return LocalStorage(std::move(copy));
  }

  // name, or "local:" + the base path.
  QString identifier() const;
  // name, or the base path's last segment.
  QString label() const;

  bool operator==(const LocalStorage& other) const;
  std::size_t hash() const;
  QString toString() const;

 private:
  std::shared_ptr<const Fields> d_;
};

class DavRemoteStorage : public StorageRecordBase<DavRemoteStorage> {
 public:
  struct Fields {
    QString name;
    Map<QString> paths;
    JsonObject extra;
    Map<List<QString>> starred;
    Map<QString> defaults;
    std::optional<QByteArray> icon;
    // Login user of the server.
    Required<QString> username;
    // SHA-1 of the server certificate the user accepted.
    std::optional<QString> certificateSha1;
    // Base URL of the server; it may not carry user information.
    Required<QString> url;
    // End of the last completed synchronisation.
    std::optional<QDateTime> lastSynced;
    // Paths kept available offline, per kind key; each covers what lies below it.
    Map<List<QString>> pinnedPaths;
  };

  static constexpr std::string_view kTypeValue = "dav";

  // Throws StorageFormatError when the URL carries user information: it would
  // put a secret into the identifier, the settings and the cache paths.
  DavRemoteStorage(Fields fields);  // NOLINT: implicit, so {.field = value} builds one

  const Fields& fields() const { return *d_; }
  template <class Fn>
  DavRemoteStorage modified(Fn&& fn) const {
    Fields copy = *d_;
    fn(copy);
    return DavRemoteStorage(std::move(copy));
  }

  const QString& username() const { return d_->username; }
  const std::optional<QString>& certificateSha1() const { return d_->certificateSha1; }
  const QString& url() const { return d_->url; }
  const std::optional<QDateTime>& lastSynced() const { return d_->lastSynced; }
  const Map<List<QString>>& pinnedPaths() const { return d_->pinnedPaths; }

  DavRemoteStorage withUsername(QString v) const;
  DavRemoteStorage withCertificateSha1(std::optional<QString> v) const;
  DavRemoteStorage withUrl(QString v) const;
  DavRemoteStorage withLastSynced(std::optional<QDateTime> v) const;
  DavRemoteStorage withPinnedPaths(Map<List<QString>> v) const;
  // Changes one entry of pinnedPaths; none removes it.
  DavRemoteStorage withPinnedPathsOf(const QString& key, std::optional<List<QString>> paths) const;

  // name, or "dav:" + username + "@" + url.
  QString identifier() const;
  // name, or the host of url.
  QString label() const;

  // The URL parsed; StorageFormatError when it is not a valid URI.
  QUrl uri() const;
  // username + "@" + the host of url.
  QString displayName() const;
  // The pinned paths of a kind, or an empty list.
  List<QString> getPinnedPaths(const QString& key) const;
  // Whether a path of a kind lies at or below one of its pinned paths.
  bool isPathPinned(const QString& path, const QString& key) const;

  // The URL's scheme, host, port, path and query, followed by the segments,
  // each percent-encoded; user information and fragment are not carried over.
  QUrl buildUri(const QStringList& segments) const;
  // The base path, the variant's entry and the segments joined, without a leading "/".
  QString buildVariantPath(const QStringList& segments, const QString& variant) const;
  QUrl buildVariantUri(const QString& variant, const QStringList& path = {}) const;

  bool operator==(const DavRemoteStorage& other) const;
  std::size_t hash() const;
  QString toString() const;

 private:
  std::shared_ptr<const Fields> d_;
};

// A storage connection record of either kind.
class ExternalStorage {
 public:
  using Variant = std::variant<LocalStorage, DavRemoteStorage>;

  ExternalStorage(LocalStorage value) : v_(std::move(value)) {}      // NOLINT: every kind is a record
  ExternalStorage(DavRemoteStorage value) : v_(std::move(value)) {}  // NOLINT

  const Variant& variant() const { return v_; }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&v_);
  }
  template <class Fn>
  decltype(auto) visit(Fn&& fn) const {
    return std::visit(std::forward<Fn>(fn), v_);
  }
  // "local" or "dav".
  std::string_view typeValue() const;

  const QString& name() const;
  const Map<QString>& paths() const;
  const JsonObject& extra() const;
  const Map<List<QString>>& starred() const;
  const Map<QString>& defaults() const;
  const std::optional<QByteArray>& icon() const;
  ExternalStorage withName(QString v) const;
  ExternalStorage withPaths(Map<QString> v) const;
  ExternalStorage withExtra(JsonObject v) const;
  ExternalStorage withStarred(Map<List<QString>> v) const;
  ExternalStorage withDefaults(Map<QString> v) const;
  ExternalStorage withIcon(std::optional<QByteArray> v) const;

  QString getBasePath() const;
  QString getFullPath(const QString& key) const;
  // Keys the connection everywhere: locations, settings, password stores, caches.
  QString identifier() const;
  // The standard base64 of the identifier's UTF-8 bytes (the password stores' keys).
  QString encodeIdentifier() const;
  // The name of the connection's folder under the application's data folder:
  // the base64url of the identifier, which never holds "/" (standard base64
  // does, which nested one connection's folder inside another's).
  QString directoryName() const;
  QString label() const;

  bool operator==(const ExternalStorage& other) const { return v_ == other.v_; }
  std::size_t hash() const;
  QString toString() const;

  // The JSON object: the fields in the kind's order, "type", then the
  // entries of extra as top-level members.
  JsonObject toJsonObject() const;
  std::string toJson() const;
  // Reads a record, migrating older forms. Throws JsonReadError subclasses:
  // JsonUnionError naming "ExternalStorage" for a missing or unknown "type".
  static ExternalStorage fromJson(const JsonValue& value);
  static ExternalStorage fromJsonText(std::string_view text);
  // The same for a remote record; the error for another "type" names "RemoteStorage".
  static DavRemoteStorage remoteFromJson(const JsonValue& value);

 private:
  Variant v_;
};

}  // namespace quillet

template <>
struct std::hash<quillet::ExternalStorage> {
  std::size_t operator()(const quillet::ExternalStorage& v) const { return v.hash(); }
};
