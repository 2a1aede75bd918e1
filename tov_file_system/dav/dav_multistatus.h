#pragma once

// Reading the multistatus documents that PROPFIND returns: leniently (any
// namespace prefix, "not found" answers of common servers told apart from
// real errors), and safely (no DTD, no entities, bounded size and depth, a
// tree that keeps only what is read and spends from a memory budget).
// Pure functions over bytes; nothing here sends a request.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillet::dav {

// One element of the document, by its local name (the prefix dropped).
// Only the elements the reader uses are kept: responses with their hrefs,
// statuses and propstats, and the properties that describe a file.
struct DavElement {
  QString name;
  // The element's own text nodes, joined (kept for the elements read as text).
  QString ownText;
  std::vector<DavElement> children;

  // The text of all descendant text nodes, joined, not trimmed.
  QString text() const;
  const DavElement* child(const QString& localName) const;
};

struct DavMultiStatus {
  DavElement root;
};

struct DavResponse {
  // The path part of the href resolved against the request's URL, still
  // percent-encoded as the server sent it; none when there is no href, it
  // cannot be read or it names another server.
  std::optional<QString> path;
  // The href names another server than the one asked: never one of ours.
  bool isForeign = false;
  // The "prop" elements whose propstat counts.
  std::vector<const DavElement*> props;
  bool isSuccess = false;
  bool isNotFound = false;
  bool isError = false;
};

struct DavMetadata {
  bool isDirectory = false;
  std::optional<QDateTime> lastModified;
  std::optional<QDateTime> created;
  std::optional<std::int64_t> size;
  std::optional<QString> etag;

  static DavMetadata fromProps(const std::vector<const DavElement*>& props);
};

// Bodies beyond this are refused; the tree read from one spends at most as
// much again.
inline constexpr std::int64_t kMaxMultiStatusBytes = 64 * 1024 * 1024;

// The document, or none for a "not found" answer (callers treat it as an
// absent asset). The tree's elements and texts spend from budget bytes; a
// body larger than the budget, or whose tree would exceed it, is refused.
// Throws FileSystemError with the path for messages.
std::optional<DavMultiStatus> parseDavMultiStatus(QByteArrayView body, const QString& path,
                                                  std::int64_t budget = kMaxMultiStatusBytes);
// The responses in document order; they point into the document. Hrefs are
// resolved against the URL of the request (a relative one included); an
// empty URL takes them as they are.
std::vector<DavResponse> readDavResponses(const DavMultiStatus& document, const QUrl& requestUrl = {});
std::vector<int> readDavStatusCodes(const DavElement& element);
inline bool isSuccessfulStatus(int code) { return code >= 200 && code <= 299; }
bool isNotFoundDavBody(QByteArrayView body);

// A URL path percent-decoded, as one text, without a trailing "/" (except
// the root): the form in which our paths and the server's hrefs are
// compared, since servers escape differently ("%20" or "+", "%7E" or "~").
QString davPathKey(const QString& encodedPath);

// The response for a requested URL path: the first that is not an error,
// else the first error; none when no response names the path.
const DavResponse* matchingDavResponse(const std::vector<DavResponse>& responses, const QString& urlPath);
// Same size (both none counts) and times less than 2 seconds apart.
bool matchesDavMetadata(const DavMetadata& metadata, const std::optional<QDateTime>& modified,
                        const std::optional<std::int64_t>& size);
// A response directly inside a folder: its decoded name, and whether that is
// a name a path of ours can hold (not "." or "..", no "/" or "\\" once
// decoded, no control character such as a NUL, valid UTF-8).
struct DavChild {
  QString name;
  bool usable = false;
};
// The child of the folder (URL path ending in "/") that the response path
// names, segment by segment; none for the folder itself and deeper entries.
std::optional<DavChild> davChildOf(const QString& responsePath, const QString& folderUrlPath);
// The name of a usable direct child, or none.
std::optional<QString> davDirectChildName(const QString& responsePath, const QString& folderUrlPath);
inline bool isDirectDavChild(const QString& responsePath, const QString& folderUrlPath) {
  return davDirectChildName(responsePath, folderUrlPath).has_value();
}

}  // namespace quillet::dav
