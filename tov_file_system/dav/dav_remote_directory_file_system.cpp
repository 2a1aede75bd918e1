/*
 * Carries out reads, writes, moves and deletes on a WebDAV server and turns its answers into
 * snapshots, versions and typed exceptions. A store path is normalised, made into a URL by urlOf
 * and sent through the shared transport_; listings pass through propfind, readMultiStatus and the
 * matching of responses, while contents stream into a file or a sink. Conditional uploads and file
 * deletes first compare the server's current version with the synced one, then send a precondition
 * header where the tag allows it; a failed comparison and a 412 both end as
 * RemoteConflictException. Uploads and moves make missing parent folders through makeCollection.
 */
#include <tov_file_system/dav/dav_remote_directory_file_system.h>

#include <async_state/core/log_sink.h>
#include <async_state/time/timer_scheduler.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/dav/dav_multistatus.h>
#include <tov_file_system/dav/dav_transport.h>
#include <tov_file_system/dav/http_date.h>
#include <tov_file_system/remote/network_exception.h>

#include <cstdlib>

namespace quillet {
namespace {

using dav::DavMetadata;
using dav::DavResponse;

QString statusDetail(const DavReply& reply) { return reply.statusText(); }

[[noreturn]] void fail(const QString& message, const QString& path, const DavReply& reply) {
  throw FileSystemError(message, path, statusDetail(reply));
}

// 304 lies in the range but answers a conditional request and names no other URL, so it must not
// lead to a second request with a "/".
bool isRedirect(int status) { return status >= 300 && status < 400 && status != 304; }

RemoteMetadata toRemote(const DavMetadata& m) {
  return RemoteMetadata{.isDirectory = m.isDirectory,
                        .lastModified = m.lastModified,
                        .created = m.created,
                        .size = m.size,
                        .etag = m.etag};
}

// Whether the server's file is still the version this device synced.
bool isKnownVersion(const RemoteMetadata& current, const SyncedVersion& known) {
  return known.describesRemote(current.etag, current.lastModified, current.size);
}

// The precondition that makes the server itself refuse a change of a version
// we have not seen. Only a strong tag can be matched (a weak one never
// matches If-Match), and it is the server's current one, which the check
// before found to be the version we know.
std::optional<QByteArray> ifMatchFor(const RemoteMetadata& current) {
  // A tag such as W/"abc" gives none, and the caller then relies on its own comparison alone;
  // "abc" is passed on with its quotes, as If-Match needs them.
  if (!current.etag || current.etag->trimmed().startsWith(u"W/", Qt::CaseInsensitive)) return std::nullopt;
  return current.etag->toUtf8();
}

// "a/b/c.txt" gives "a/b"; "c.txt" gives the empty path, which stands for the storage root.
QString parentOf(const QString& relativePath) {
  const qsizetype slash = relativePath.lastIndexOf(u'/');
  return slash < 0 ? QString() : relativePath.left(slash);
}

std::optional<QDateTime> headerDate(const DavReply& reply, const QByteArray& name) {
  if (!reply.headers.contains(name)) return std::nullopt;
  return dav::parseDavDate(QString::fromLatin1(reply.headers.value(name)));
}

// The version a GET's answer names: its tag, time and length.
RemoteMetadata versionOf(const DavReply& reply) {
  std::optional<QString> etag;
  if (reply.headers.contains("etag")) etag = QString::fromLatin1(reply.headers.value("etag")).trimmed();
  return RemoteMetadata{.lastModified = headerDate(reply, "last-modified"), .size = reply.declaredLength(), .etag = etag};
}

}  // namespace

// A listed child under the store path it maps to. The metadata is held by value, so it stays valid
// after the parsed document and its responses are gone.
struct DavRemoteDirectoryFileSystem::Listed {
  QString path;
  DavMetadata metadata;
};

// config is copied into the base rather than moved, because its passwordStorage is still read for
// the transport afterwards. Members are initialised in the order of their declaration, so storage_
// has to be declared before transport_, which is built from it.
DavRemoteDirectoryFileSystem::DavRemoteDirectoryFileSystem(FileSystemConfig config, DavRemoteStorage storage,
                                                           DirectoryDefault createDefault,
                                                           std::shared_ptr<Scheduler> scheduler, DavLimits limits)
    : RemoteFileSystem(config, std::move(createDefault),
                       scheduler ? std::move(scheduler) : std::make_shared<TimerScheduler>()),
      storage_(std::move(storage)),
      limits_(limits),
      transport_(std::make_unique<DavTransport>(storage_, config.passwordStorage, storage_.certificateSha1())) {}

DavRemoteDirectoryFileSystem::~DavRemoteDirectoryFileSystem() = default;

QString DavRemoteDirectoryFileSystem::relative(const QString& path) const { return normalizeRelativePath(path); }

QUrl DavRemoteDirectoryFileSystem::urlOf(const QString& relativePath, bool folder) const {
  // Splitting an empty path would give one empty segment instead of none, so the root gets an
  // empty list.
  const QStringList segments = relativePath.isEmpty() ? QStringList() : relativePath.split(u'/');
  QUrl url = storage_.buildVariantUri(config().pathKey, segments);
  if (folder) {
    const QString encoded = url.path(QUrl::FullyEncoded);
    // The path is read encoded and set back in StrictMode. The default DecodedMode would take the
    // percent sign of "%20" as plain text and escape it again to "%2520".
    if (!encoded.endsWith(u'/')) url.setPath(encoded + u'/', QUrl::StrictMode);
  }
  return url;
}

// Depth "0" asks about the asset alone, "1" about its direct children too. Only a 401 throws here;
// other statuses, 404 included, go back to the caller, since absence means something different to
// each of them. A redirect that persists after the second request is returned as well and fails
// the callers' status checks.
QCoro::Task<DavReply> DavRemoteDirectoryFileSystem::propfind(QString relativePath, QByteArray depth) {
  auto sending = transport_->send(urlOf(relativePath), "PROPFIND", {{"Depth", depth}}, {},
                                  DavTransport::kRequestTimeoutMs, limits_.multistatusBytes);
  DavReply reply = co_await sending;
  if (isRedirect(reply.status)) {
    // A folder asked for without its "/": ask again the way the server wants.
    auto again = transport_->send(urlOf(relativePath, true), "PROPFIND", {{"Depth", depth}}, {},
                                  DavTransport::kRequestTimeoutMs, limits_.multistatusBytes);
    reply = co_await again;
  }
  if (reply.status == 401) {
    throw NetworkException(QStringLiteral("Authentication failed"), NetworkErrorType::authentication, reply.status);
  }
  co_return reply;
}

std::optional<dav::DavMultiStatus> DavRemoteDirectoryFileSystem::readMultiStatus(const DavReply& reply,
                                                                                const QString& relativePath) const {
  // The limit that bounded the body on its way in is also the memory budget of the tree read from
  // it.
  return dav::parseDavMultiStatus(reply.body, relativePath, limits_.multistatusBytes);
}

// Turns the responses to a depth "1" listing into children with store paths. The folder's own
// response is dropped, since davChildOf gives none for it. When skipped is given it counts the
// foreign and the unusable entries; deleteFolder needs that count so as not to remove a folder
// holding something it cannot name.
std::vector<DavRemoteDirectoryFileSystem::Listed> DavRemoteDirectoryFileSystem::childrenOf(
    const std::vector<DavResponse>& responses, const QString& folderUrlPath, const QString& folderPath,
    int* skipped) const {
  const QString folder = folderUrlPath.endsWith(u'/') ? folderUrlPath : folderUrlPath + u'/';
  std::vector<Listed> children;
  for (const DavResponse& child : responses) {
    if (child.isForeign) {
      logLine(LogLevel::Warning, QStringLiteral("Skipped an entry of a WebDAV listing that names another server"),
              folderPath);
      if (skipped) ++*skipped;
      continue;
    }
    if (!child.isSuccess || !child.path || child.props.empty()) continue;
    // Only plain names directly inside the folder: an href elsewhere, or
    // one that would climb out with "..", never becomes a path of ours.
    const std::optional<dav::DavChild> name = dav::davChildOf(*child.path, folder);
    if (!name) continue;
    // In the root, "a.txt" becomes "/a.txt" and not "//a.txt"; in "/notes" it becomes
    // "/notes/a.txt".
    const QString childPath = folderPath == u"/" ? u'/' + name->name : folderPath + u'/' + name->name;
    bool usable = name->usable;
    if (usable) {
      try {
        // Called only for its exception: a path it refuses would fail later, wherever the child is
        // used.
        normalizePath(childPath);
      } catch (...) {
        usable = false;
      }
    }
    if (!usable) {
      // One name we cannot hold (a NUL, say) must not stop the rest.
      logLine(LogLevel::Warning, QStringLiteral("Skipped an entry of a WebDAV listing whose name is not usable"),
              folderPath + QStringLiteral(": ") + *child.path);
      if (skipped) ++*skipped;
      continue;
    }
    children.push_back({childPath, DavMetadata::fromProps(child.props)});
  }
  return children;
}

QCoro::Task<bool> DavRemoteDirectoryFileSystem::hasAsset(QString path) {
  const QString rel = relative(path);
  auto asking = propfind(rel, "0");
  const DavReply reply = co_await asking;
  if (reply.status == 404) co_return false;
  // A plain 200 already proves that something is there, so its body is not parsed.
  if (reply.status == 200) co_return true;
  if (reply.status != 207) fail(QStringLiteral("Failed to check asset"), rel, reply);
  const auto document = readMultiStatus(reply, rel);
  // A 207 may still carry a "not found" body, which the parser reports as no document.
  if (!document) co_return false;
  const auto responses = dav::readDavResponses(*document, reply.url);
  const DavResponse* response = dav::matchingDavResponse(responses, urlOf(rel).path(QUrl::FullyEncoded));
  if (!response || response->isNotFound) co_return false;
  if (response->isError) throw FileSystemError(QStringLiteral("WebDAV returned an error response"), rel);
  co_return true;
}

// None means that the server reported the asset absent. An answer that just fails to name the path
// throws instead, because uploadFile would otherwise take it for a free name and deleteRemoteAsset
// for a finished delete.
QCoro::Task<std::optional<RemoteMetadata>> DavRemoteDirectoryFileSystem::getRemoteMetadata(QString path) {
  const QString rel = relative(path);
  auto asking = propfind(rel, "0");
  const DavReply reply = co_await asking;
  if (reply.status == 404) co_return std::nullopt;
  if (reply.status != 207) fail(QStringLiteral("Failed to read asset metadata"), rel, reply);
  const auto document = readMultiStatus(reply, rel);
  if (!document) co_return std::nullopt;
  const auto responses = dav::readDavResponses(*document, reply.url);
  const DavResponse* response = dav::matchingDavResponse(responses, urlOf(rel).path(QUrl::FullyEncoded));
  if (!response) throw FileSystemError(QStringLiteral("WebDAV response did not contain the requested asset"), rel);
  if (response->isNotFound) co_return std::nullopt;
  if (!response->isSuccess) throw FileSystemError(QStringLiteral("WebDAV returned an error response"), rel);
  co_return toRemote(DavMetadata::fromProps(response->props));
}

// Has two ways to the content. With a known time and size it tries one conditional GET; otherwise,
// or when the server refuses that GET, it lists the path first and then fetches a file with a
// second request. An unchanged asset is reported by throwing NotModifiedException, since none
// already means absent.
QCoro::Task<RemoteFileSystem::Snapshot> DavRemoteDirectoryFileSystem::fetchRemoteAsset(
    QString path, std::optional<QDateTime> modified, std::optional<std::int64_t> size, bool readData) {
  const QString rel = relative(path);
  const QString p = normalizePath(path);
  // The size is not part of the GET; it is used only further down, where the listing is compared
  // with what the caller has.
  if (readData && modified && size) {
    // The content goes to a file beside the cache as it arrives, so that
    // even the largest document is never held whole in memory on its way.
    auto targeting = downloadTarget(p);
    const std::shared_ptr<AtomicFile> target = co_await targeting;
    auto getting =
        receiveContent(rel, {{"If-Modified-Since", dav::formatHttpDate(*modified).toLatin1()}}, std::nullopt, target);
    const DavReply reply = co_await getting;
    if (reply.status == 200) {
      // The version comes from the same answer as the bytes, so the two belong together even when
      // the file changes right afterwards.
      const RemoteMetadata version = versionOf(reply);
      auto taking = takeDownload(p, target, version);
      QByteArray data = co_await taking;
      // Braced initialisers run in the order written, so data.size() is read before data is moved
      // from.
      co_return Entity(File({.location = locationOf(p),
                             .lastModified = version.lastModified,
                             .size = std::int64_t(data.size()),
                             .data = std::move(data)}));
    }
    if (reply.status == 304) throw NotModifiedException();
    if (reply.status == 404) co_return std::nullopt;
    // With 405 or 501 the server does not serve this path by GET, as happens with folders, so the
    // listing below decides what it is. Every other status is a real failure.
    if (reply.status != 405 && reply.status != 501) fail(QStringLiteral("Failed to get asset"), rel, reply);
  }
  auto listing = propfind(rel, "1");
  DavReply reply = co_await listing;
  if (reply.status == 404) {
    // Only the storage root is made on demand, so that a new store reads as an empty folder; any
    // other missing path is simply absent.
    if (!rel.isEmpty()) co_return std::nullopt;
    auto creating = createRemoteDirectory(QString());
    co_await creating;
    auto again = propfind(rel, "1");
    reply = co_await again;
  }
  if (reply.status != 207) fail(QStringLiteral("Failed to read asset"), rel, reply);
  const auto document = readMultiStatus(reply, rel);
  if (!document) co_return std::nullopt;
  const auto responses = dav::readDavResponses(*document, reply.url);
  const QString urlPath = urlOf(rel).path(QUrl::FullyEncoded);
  const DavResponse* response = dav::matchingDavResponse(responses, urlPath);
  if (!response) throw FileSystemError(QStringLiteral("WebDAV response did not contain the requested asset"), rel);
  if (response->isNotFound) co_return std::nullopt;
  if (!response->isSuccess) throw FileSystemError(QStringLiteral("WebDAV returned an error response"), rel);
  // Without properties nothing would tell a folder from a file.
  if (response->props.empty()) {
    throw FileSystemError(QStringLiteral("WebDAV response did not contain successful properties"), rel);
  }
  const DavMetadata metadata = DavMetadata::fromProps(response->props);
  if (metadata.isDirectory) {
    std::vector<Entity> children;
    for (const Listed& child : childrenOf(responses, urlPath, p)) {
      const DavMetadata& m = child.metadata;
      // The listing is one level deep, so a subfolder is returned without its assets.
      if (m.isDirectory) {
        children.push_back(Directory({.location = locationOf(child.path),
                                      .lastModified = m.lastModified,
                                      .created = m.created,
                                      .size = m.size}));
        continue;
      }
      std::optional<QByteArray> data;
      if (readData) {
        auto reading = getCachedContent(child.path, false, true);
        const Snapshot cached = co_await reading;
        // Cached bytes are attached only when they fit the listing. For a cached copy of 1200
        // bytes from 10:00:00, a listed 1200 bytes at 10:00:01 matches, while 1201 bytes or
        // 10:00:02 leaves the child without data.
        if (cached && cached->asFile() &&
            dav::matchesDavMetadata(m, cached->asFile()->lastModified(), cached->asFile()->size())) {
          data = cached->asFile()->data();
        }
      }
      children.push_back(File({.location = locationOf(child.path),
                               .lastModified = m.lastModified,
                               .created = m.created,
                               .size = m.size,
                               .data = std::move(data)}));
    }
    co_return Entity(Directory({.location = locationOf(p),
                                .lastModified = metadata.lastModified,
                                .created = metadata.created,
                                .size = metadata.size,
                                .assets = List<Entity>(std::move(children))}));
  }
  // Reached with a known time and size when no data was asked for, or when the conditional GET was
  // refused; the caller's copy is then checked against the listing instead.
  if (dav::matchesDavMetadata(metadata, modified, size)) throw NotModifiedException();
  if (!readData) {
    co_return Entity(File({.location = locationOf(p),
                           .lastModified = metadata.lastModified,
                           .created = metadata.created,
                           .size = metadata.size}));
  }
  auto targeting = downloadTarget(p);
  const std::shared_ptr<AtomicFile> target = co_await targeting;
  // No more than the listing's size, and a margin.
  auto getting = receiveContent(rel, {}, metadata.size, target);
  const DavReply content = co_await getting;
  if (content.status == 404) co_return std::nullopt;
  if (content.status != 200) fail(QStringLiteral("Failed to get asset"), rel, content);
  RemoteMetadata version = versionOf(content);
  // A GET may come without a time or a tag. The listing's values fill in before takeDownload gets
  // the version, so that a later comparison has something to go by.
  if (!version.lastModified) version.lastModified = metadata.lastModified;
  if (!version.etag) version.etag = metadata.etag;
  auto taking = takeDownload(p, target, version);
  QByteArray data = co_await taking;
  co_return Entity(File({.location = locationOf(p),
                         .lastModified = version.lastModified,
                         .created = metadata.created,
                         .size = std::int64_t(data.size()),
                         .data = std::move(data)}));
}

// Hands the content to sink as it arrives and returns the version named by the same answer, or
// none when the file is absent. Nothing is kept here, so what sink has received is the caller's to
// keep or discard.
QCoro::Task<std::optional<RemoteMetadata>> DavRemoteDirectoryFileSystem::downloadRemoteFile(QString path,
                                                                                            DownloadSink sink,
                                                                                            DownloadOptions options) {
  const QString rel = relative(path);
  DavTransport::Headers headers;
  if (options.ifNoneMatch) headers.emplace_back("If-None-Match", options.ifNoneMatch->toUtf8());
  auto getting = transport_->receive(urlOf(rel), "GET", headers, DavTransport::kTransferTimeoutMs,
                                     downloadLimit(options.listedSize, limits_.contentBytes), std::move(sink));
  const DavReply reply = co_await getting;
  if (reply.status == 404) co_return std::nullopt;
  // A 304 is meaningful only as the answer to our own tag; one that was not asked for falls
  // through to the failure below.
  if (reply.status == 304 && options.ifNoneMatch) throw NotModifiedException();
  if (reply.status == 401) {
    throw NetworkException(QStringLiteral("Authentication failed"), NetworkErrorType::authentication, reply.status);
  }
  if (reply.status != 200) fail(QStringLiteral("Failed to get asset"), rel, reply);
  co_return versionOf(reply);
}

// The sink holds its own share of target, so the file outlives the transfer even if the caller
// lets go of it. The status is not judged here: the caller has to check it before using what was
// written.
QCoro::Task<DavReply> DavRemoteDirectoryFileSystem::receiveContent(QString relativePath,
                                                                 DavTransport::Headers headers,
                                                                 std::optional<std::int64_t> listedSize,
                                                                 std::shared_ptr<AtomicFile> target) {
  auto getting = transport_->receive(urlOf(relativePath), "GET", std::move(headers), DavTransport::kTransferTimeoutMs,
                                     downloadLimit(listedSize, limits_.contentBytes),
                                     [target](const char* data, qint64 size) { target->write(data, size); });
  DavReply reply = co_await getting;
  co_return reply;
}

// Runs in three stages: the condition is checked, the PUT is sent (once more after making a
// missing folder), and the version it made is determined. None as the result does not mean
// failure: the content is stored, but no version on the server can be named as ours with
// certainty.
QCoro::Task<std::optional<RemoteMetadata>> DavRemoteDirectoryFileSystem::uploadFile(QString path, QByteArray data,
                                                                                    UploadCondition condition) {
  const QString rel = relative(path);
  DavTransport::Headers headers;
  if (condition.kind != UploadCondition::Kind::always) {
    // Checked first as well as sent as a precondition, since not every
    // server honours If-Match.
    auto asking = getRemoteMetadata(path);
    const std::optional<RemoteMetadata> current = co_await asking;
    if (condition.kind == UploadCondition::Kind::absent) {
      if (current) throw RemoteConflictException(normalizePath(path));
      // "*" matches whatever exists at the URL, so a file created between the check and the PUT
      // makes the server answer 412, which ends in the same conflict.
      headers.emplace_back("If-None-Match", "*");
    } else if (current && condition.known) {
      if (current->isDirectory || !isKnownVersion(*current, *condition.known)) {
        throw RemoteConflictException(normalizePath(path));
      }
      if (const auto tag = ifMatchFor(*current)) headers.emplace_back("If-Match", *tag);
    }
  }
  auto putting = transport_->sendForStatus(urlOf(rel), "PUT", headers, data, DavTransport::kTransferTimeoutMs);
  DavReply reply = co_await putting;
  // Some servers answer a PUT into a missing folder with 404 or even 500
  // rather than 409.
  bool missingFolder = reply.status == 409 || reply.status == 404;
  // A 500 may also be a real failure, so the folder is blamed only when it is found missing. For
  // "a/b.txt" the folder "a" is looked up; "b.txt" has no parent to ask about and stays a server
  // error.
  if (reply.status == 500 && !parentOf(rel).isEmpty()) {
    auto asking = getRemoteMetadata(parentOf(rel));
    const std::optional<RemoteMetadata> parent = co_await asking;
    missingFolder = !parent;
  }
  if (missingFolder) {
    auto creating = createRemoteDirectory(parentOf(rel));
    co_await creating;
    // The headers go along again, so the precondition holds for the second attempt too.
    auto again = transport_->sendForStatus(urlOf(rel), "PUT", headers, data, DavTransport::kTransferTimeoutMs);
    reply = co_await again;
  }
  if (reply.status == 412) throw RemoteConflictException(normalizePath(path));
  if (reply.status == 401 || reply.status == 403) {
    throw NetworkException(QStringLiteral("Authentication failed"), NetworkErrorType::authentication, reply.status);
  }
  if (reply.status >= 500) {
    throw NetworkException(QStringLiteral("Server error: ") + reply.statusText(), NetworkErrorType::server,
                           reply.status);
  }
  // A 404 or 409 that remains after the folder was made ends here as a client error, so there is
  // no third attempt.
  if (reply.status != 200 && reply.status != 201 && reply.status != 204) {
    throw NetworkException(QStringLiteral("Failed to upload document: ") + reply.statusText(), NetworkErrorType::client,
                           reply.status);
  }
  if (reply.headers.contains("etag")) {
    // The version this PUT made, from the PUT itself: another device's write
    // that follows can never be taken for ours.
    co_return RemoteMetadata{.lastModified = headerDate(reply, "last-modified"),
                             .size = data.size(),
                             .etag = QString::fromLatin1(reply.headers.value("etag")).trimmed()};
  }
  // Without a tag in the answer, what is there now counts as ours only when
  // its size is ours and it is not younger than the answer.
  auto asking = getRemoteMetadata(path);
  const std::optional<RemoteMetadata> after = co_await asking;
  // A size the server leaves out does not count against the match; a differing one does.
  if (!after || after->isDirectory || (after->size && *after->size != data.size())) co_return std::nullopt;
  const std::optional<QDateTime> answered = headerDate(reply, "date");
  // One second of difference is allowed. With an answer dated 12:00:00, a file from 12:00:01 is
  // 1000 ms younger and passes; one from 12:00:02 may be another device's write and gives none.
  if (answered && after->lastModified && answered->msecsTo(*after->lastModified) > 1000) co_return std::nullopt;
  co_return after;
}

QCoro::Task<> DavRemoteDirectoryFileSystem::moveRemoteAsset(QString from, QString to) {
  const QString f = relative(from);
  const QString t = relative(to);
  if (f == t) co_return;
  auto asking = getRemoteMetadata(from);
  const std::optional<RemoteMetadata> source = co_await asking;
  // Checked before the destination's folder is made, so that a missing source leaves no empty
  // folder behind.
  if (!source) throw RemoteMissingException(normalizePath(from));
  const bool folder = source->isDirectory;
  // Servers differ in how they refuse a move into a missing folder (403,
  // 409, 500), so the folder is made first.
  if (!parentOf(t).isEmpty()) {
    auto creating = createRemoteDirectory(parentOf(t));
    co_await creating;
  }
  // Never "Overwrite: T": a file of the same name on the server would be lost.
  const DavTransport::Headers headers{{"Destination", urlOf(t, folder).toString(QUrl::FullyEncoded).toUtf8()},
                                      {"Overwrite", "F"}};
  // Both URLs end in "/" when the source is a folder, so Destination has the same form as the
  // address the request goes to.
  auto moving = transport_->sendForStatus(urlOf(f, folder), "MOVE", headers);
  DavReply reply = co_await moving;
  // The folder may have vanished since it was made, or sat at the root and was never checked; it
  // is made once more and the move repeated a single time.
  if (reply.status == 409) {
    auto creating = createRemoteDirectory(parentOf(t));
    co_await creating;
    auto again = transport_->sendForStatus(urlOf(f, folder), "MOVE", headers);
    reply = co_await again;
  }
  // With "Overwrite: F" a 412 says that the destination exists, so it gets its own exception
  // rather than the conflict used for uploads and deletes.
  if (reply.status == 412) throw RemoteDestinationTakenException(normalizePath(to));
  if (reply.status == 404) throw RemoteMissingException(normalizePath(from));
  if (reply.status != 201 && reply.status != 204) fail(QStringLiteral("Failed to move asset"), f, reply);
}

// Sends one DELETE without looking at what is there. On a folder WebDAV removes the whole tree, so
// a caller that wants to keep unknown files must have dealt with them before.
QCoro::Task<> DavRemoteDirectoryFileSystem::deleteOne(QString path, bool folder, std::optional<QString> ifMatch) {
  const QString rel = relative(path);
  DavTransport::Headers headers;
  if (ifMatch) headers.emplace_back("If-Match", ifMatch->toUtf8());
  auto deleting = transport_->sendForStatus(urlOf(rel, folder), "DELETE", headers);
  DavReply reply = co_await deleting;
  if (!folder && (isRedirect(reply.status) || reply.status == 409)) {
    // A folder after all: strict servers want its URL with the "/".
    auto again = transport_->sendForStatus(urlOf(rel, true), "DELETE", headers);
    reply = co_await again;
  }
  const int s = reply.status;
  if (s == 412) throw RemoteConflictException(normalizePath(path));
  // A 404 counts as done, since the asset is gone either way. A 207 is a failure here: for a
  // DELETE it names members that could not be removed.
  if (s != 200 && s != 202 && s != 204 && s != 404) fail(QStringLiteral("Failed to delete asset"), rel, reply);
}

QCoro::Task<> DavRemoteDirectoryFileSystem::deleteRemoteAsset(QString path, DeleteCondition condition) {
  const QString p = normalizePath(path);
  // Without a condition a single request suffices, for a folder with its whole content too.
  if (condition.always) {
    auto deleting = deleteOne(p, false, std::nullopt);
    co_await deleting;
    co_return;
  }
  auto asking = getRemoteMetadata(p);
  const std::optional<RemoteMetadata> current = co_await asking;
  if (!current) co_return;
  // A folder has no version of its own to compare, so it is taken apart child by child;
  // deleteFolder calls back into this method for each one.
  if (current->isDirectory) {
    auto deleting = deleteFolder(p, std::move(condition));
    co_await deleting;
    co_return;
  }
  // Checked here as well as sent as a precondition, since not every server
  // honours If-Match: a version this device never saw stays.
  const auto known = condition.known.constFind(p);
  // condition.known is looked up by normalised path. A file with no entry there was never synced
  // by this device and is treated like a changed one.
  if (known == condition.known.constEnd() || !isKnownVersion(*current, known.value())) {
    throw RemoteConflictException(p);
  }
  const std::optional<QByteArray> tag = ifMatchFor(*current);
  auto deleting = deleteOne(p, false, tag ? std::optional<QString>(QString::fromLatin1(*tag)) : std::nullopt);
  co_await deleting;
}

// Works from the bottom up: each subfolder runs through this same method by way of
// deleteRemoteAsset, and the folder itself goes last. With a synced "a" and a changed "b" inside,
// "a" is deleted, "b" and the folder stay, and a conflict is thrown for the folder.
QCoro::Task<> DavRemoteDirectoryFileSystem::deleteFolder(QString path, DeleteCondition condition) {
  const QString rel = relative(path);
  auto listing = propfind(rel, "1");
  const DavReply reply = co_await listing;
  if (reply.status == 404) co_return;
  if (reply.status != 207) fail(QStringLiteral("Failed to read asset"), rel, reply);
  const auto document = readMultiStatus(reply, rel);
  if (!document) co_return;
  const auto responses = dav::readDavResponses(*document, reply.url);
  // The files this device synced go one by one, each only as it was synced;
  // whatever else is there (another device's new or changed file) keeps the
  // folder, and the conflict tells the user.
  int skipped = 0;
  const std::vector<Listed> children = childrenOf(responses, urlOf(rel).path(QUrl::FullyEncoded), path, &skipped);
  // An entry that cannot be named here was never seen here either.
  bool kept = skipped > 0;
  for (const Listed& child : children) {
    try {
      // The condition is copied for each child, because the next one needs it whole.
      auto deleting = deleteRemoteAsset(child.path, condition);
      co_await deleting;
    } catch (const RemoteConflictException&) {
      // A conflict does not stop the loop, so the other synced children still go. One from deeper
      // down arrives here as well, which keeps each folder above it in turn. Other errors end the
      // deletion at once.
      kept = true;
    }
  }
  if (kept) throw RemoteConflictException(path);
  auto deleting = deleteOne(path, true, std::nullopt);
  co_await deleting;
}

QCoro::Task<> DavRemoteDirectoryFileSystem::createRemoteDirectory(QString path) {
  const QString rel = relative(path);
  const QStringList segments = rel.isEmpty() ? QStringList() : rel.split(u'/');
  const QString serverPath = storage_.buildVariantPath(segments, config().pathKey);
  // "a/b/c" has two slashes and starts with a budget of 4, more than the two steps up to "a" use.
  auto making = makeCollection(serverPath, int(serverPath.count(u'/')) + 2);
  co_await making;
}

// Tries the folder itself first and climbs only on a 409, the answer for a missing parent, so an
// existing parent costs a single request. For "a/b/c" with only "a" there: "a/b/c" gets 409, "a/b"
// is made, then "a/b/c" is tried again.
QCoro::Task<> DavRemoteDirectoryFileSystem::makeCollection(QString serverPath, int budget) {
  QUrl url = storage_.buildUri(serverPath.isEmpty() ? QStringList() : serverPath.split(u'/'));
  const QString encoded = url.path(QUrl::FullyEncoded);
  if (!encoded.endsWith(u'/')) url.setPath(encoded + u'/', QUrl::StrictMode);
  auto sending = transport_->sendForStatus(url, "MKCOL");
  const DavReply reply = co_await sending;
  // MKCOL answers 405 where something already exists at the URL, so repeating a creation does no
  // harm.
  if (reply.status == 201 || reply.status == 405) co_return;
  if (reply.status == 409) {
    const qsizetype slash = serverPath.lastIndexOf(u'/');
    // A server that keeps answering 409 (its parent is a file) ends here.
    if (slash <= 0 || budget <= 0) fail(QStringLiteral("Failed to create directory"), serverPath, reply);
    auto parent = makeCollection(serverPath.left(slash), budget - 1);
    co_await parent;
    // A budget of 0 makes a second 409 fail instead of climbing again.
    auto again = makeCollection(serverPath, 0);
    co_await again;
    co_return;
  }
  fail(QStringLiteral("Failed to create directory"), serverPath, reply);
}

QCoro::Task<bool> DavRemoteDirectoryFileSystem::isInitialized() {
  // Stands outside the try, so an error from resuming the queue reaches the caller and is not read
  // as "not initialised".
  auto resuming = resumeQueue();
  co_await resuming;
  try {
    // Only the status matters: a folder answers a PROPFIND on every server,
    // while a GET of it is refused by those that list no folders.
    auto asking = transport_->sendForStatus(urlOf(QString(), true), "PROPFIND", {{"Depth", "0"}});
    const DavReply reply = co_await asking;
    co_return reply.status == 207 || reply.status == 200;
  } catch (const NetworkException&) {
    // An unreachable server gives the same false as a missing folder; exceptions of other types
    // pass through.
    co_return false;
  }
}

QCoro::Task<> DavRemoteDirectoryFileSystem::runInitialize() {
  // The root has to exist before the default hook is run on the store.
  auto creating = createDirectory(QString(), WriteOptions{.forceSync = true});
  co_await creating;
  auto defaults = runDefault();
  co_await defaults;
}

// Uses a transport of its own, built from the arguments. A certificate passed in takes precedence
// over the one in the storage record. Each failure, from a refused password to an unreadable body,
// becomes false, so the caller learns no reason.
QCoro::Task<bool> DavRemoteDirectoryFileSystem::checkConnectivity(std::shared_ptr<PasswordStorage> passwords,
                                                                  DavRemoteStorage storage,
                                                                  std::optional<QString> certificateSha1,
                                                                  DavLimits limits) {
  try {
    DavTransport transport(storage, std::move(passwords),
                           certificateSha1 ? certificateSha1 : storage.certificateSha1());
    const QUrl url = storage.buildVariantUri(QString());
    auto sending = transport.send(url, "PROPFIND", {{"Depth", "0"}}, {}, DavTransport::kRequestTimeoutMs,
                                  limits.multistatusBytes);
    const DavReply reply = co_await sending;
    if (reply.status == 200) co_return true;
    if (reply.status != 207) co_return false;
    const auto document = dav::parseDavMultiStatus(reply.body, url.path(), limits.multistatusBytes);
    if (!document) co_return false;
    // One successful response is enough; it is not matched against the requested path as in
    // hasAsset.
    for (const DavResponse& response : dav::readDavResponses(*document, reply.url)) {
      if (response.isSuccess) co_return true;
    }
    co_return false;
  } catch (...) {
    co_return false;
  }
}

}  // namespace quillet
