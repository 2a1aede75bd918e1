#pragma once

// Reading the multistatus documents that PROPFIND returns: leniently (any
// namespace prefix, "not found" answers of common servers told apart from
// real errors), and safely (no DTD, no entities, bounded size and depth).
// Pure functions over text; nothing here sends a request.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillet::dav {

// One element of the document, by its local name (the prefix dropped).
struct DavElement {
  QString name;
  // The element's own text nodes, joined.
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
  // The path part of the href, still percent-encoded as the server sent it.
  std::optional<QString> path;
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

// Bodies beyond this are refused before parsing.
inline constexpr std::int64_t kMaxMultiStatusBytes = 64 * 1024 * 1024;

// The document, or none for a "not found" answer (callers treat it as an
// absent asset). Throws FileSystemError with the path for messages.
std::optional<DavMultiStatus> parseDavMultiStatus(const QString& body, const QString& path);
// The responses in document order; they point into the document.
std::vector<DavResponse> readDavResponses(const DavMultiStatus& document);
std::vector<int> readDavStatusCodes(const DavElement& element);
inline bool isSuccessfulStatus(int code) { return code >= 200 && code <= 299; }
bool isNotFoundDavBody(const QString& body);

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
// The decoded name of a direct child of the folder (URL path ending in "/"),
// or none: the folder itself, deeper entries and names that are not plain
// ("." or "..") are not.
std::optional<QString> davDirectChildName(const QString& responsePath, const QString& folderUrlPath);
inline bool isDirectDavChild(const QString& responsePath, const QString& folderUrlPath) {
  return davDirectChildName(responsePath, folderUrlPath).has_value();
}

}  // namespace quillet::dav
