/*
 * Turns a WebDAV answer into responses, metadata and child names that a directory store can use.
 * parseDavMultiStatus builds a reduced element tree under a memory budget and sorts failures into
 * not found (no value) and thrown errors. readDavResponses then gathers the properties and status
 * of each response, matchingDavResponse picks the one for a path, DavMetadata::fromProps reads its
 * properties, and davChildOf places a path below a folder. The responses hold pointers into the
 * tree, so the parsed document must outlive them.
 */
#include <tov_file_system/dav/dav_multistatus.h>

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/dav/http_date.h>

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>

namespace quillet::dav {
namespace {

// A hostile server could otherwise nest or repeat elements without end.
constexpr int kMaxDepth = 64;
constexpr std::int64_t kMaxElements = 4'000'000;

// Drops the prefix, which each server chooses for itself: D:href and href both give href.
QString localName(QStringView qualified) {
  const qsizetype colon = qualified.lastIndexOf(u':');
  return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
}

void appendText(const DavElement& element, QString& out) {
  out += element.ownText;
  for (const DavElement& child : element.children) appendText(child, out);
}

// What an element is to the reader, which decides what of it is kept.
enum class Role { root, response, propstat, prop, resourceType, text, name, skipped };

// Walks down the expected shape of a multistatus document, one level for each call. What has no
// place in it becomes skipped, and parseTree then keeps everything below it skipped as well, so a
// getetag counts only inside a prop.
Role roleOf(Role parent, const QString& name) {
  switch (parent) {
    case Role::root:
      if (name == u"response") return Role::response;
      if (name == u"error") return Role::name;
      return Role::skipped;
    case Role::response:
      if (name == u"href" || name == u"status") return Role::text;
      if (name == u"propstat") return Role::propstat;
      if (name == u"prop") return Role::prop;
      return Role::skipped;
    case Role::propstat:
      if (name == u"prop") return Role::prop;
      if (name == u"status") return Role::text;
      return Role::skipped;
    case Role::prop:
      if (name == u"resourcetype") return Role::resourceType;
      if (name == u"getlastmodified" || name == u"creationdate" || name == u"getcontentlength" ||
          name == u"getetag")
        return Role::text;
      return Role::skipped;
    case Role::resourceType: return Role::name;
    default: return Role::skipped;
  }
}

[[noreturn]] void tooLarge(const QString& path, std::int64_t budget) {
  throw FileSystemError(QStringLiteral("The server's answer is too large"), path,
                        QStringLiteral("more than %1 bytes to read").arg(budget));
}

// The memory the tree takes, charged as it grows.
class TreeBudget {
 public:
  TreeBudget(std::int64_t bytes, const QString& path) : left_(bytes), total_(bytes), path_(path) {}
  void spend(std::int64_t bytes) {
    // Spending exactly the whole budget is allowed. One byte more throws out of parseTree instead
    // of filling its error text, so it is not reported as malformed XML.
    left_ -= bytes;
    if (left_ < 0) tooLarge(path_, total_);
  }
  // One copy of each element name, shared by the elements that bear it.
  QString name(QStringView qualified) {
    const QString local = localName(qualified);
    const auto found = names_.constFind(local);
    if (found != names_.constEnd()) return found.value();
    spend(64 + 2 * std::int64_t(local.size()));
    names_.insert(local, local);
    return local;
  }

 private:
  std::int64_t left_;
  std::int64_t total_;
  const QString& path_;
  QHash<QString, QString> names_;
};

// Builds the element tree of what is read; a failure carries the parser's message.
std::optional<DavElement> parseTree(QByteArrayView body, const QString& path, std::int64_t budget, QString& error) {
  // Wraps the body without copying it, so body must stay alive until parsing ends.
  QByteArray bytes = QByteArray::fromRawData(body.data(), body.size());
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  // Read from a device, the text is decoded a piece at a time.
  QXmlStreamReader reader(&device);
  // Names then arrive as written, prefix included, and a prefix without a declaration is no error;
  // localName strips it.
  reader.setNamespaceProcessing(false);
  TreeBudget spent(budget, path);
  struct Frame {
    Role role;
    DavElement element;
  };
  // Every open element has a frame, skipped ones too, so that start and end tags stay paired and
  // back() is the real parent.
  std::vector<Frame> stack;
  std::optional<DavElement> root;
  std::int64_t count = 0;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    switch (token) {
      case QXmlStreamReader::DTD:
        // Entities and external references have no place in an answer.
        error = QStringLiteral("document type declarations are not accepted");
        return std::nullopt;
      case QXmlStreamReader::StartElement: {
        if (root) {
          error = QStringLiteral("content after the root element");
          return std::nullopt;
        }
        // With 64 elements open the next one is refused, which also bounds the recursion in
        // appendText.
        if (int(stack.size()) >= kMaxDepth || ++count > kMaxElements) {
          error = QStringLiteral("the document is nested too deeply or has too many elements");
          return std::nullopt;
        }
        const Role parent = stack.empty() ? Role::skipped : stack.back().role;
        Frame frame{stack.empty() ? Role::root : Role::skipped, {}};
        if (!stack.empty() && parent != Role::skipped) {
          frame.role = roleOf(parent, localName(reader.qualifiedName()));
        }
        if (frame.role != Role::skipped) {
          spent.spend(std::int64_t(sizeof(DavElement)));
          frame.element.name = spent.name(reader.qualifiedName());
        }
        stack.push_back(std::move(frame));
        break;
      }
      case QXmlStreamReader::EndElement: {
        Frame done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) {
          // The tree is handed over only when the outermost element closes, so a body cut short
          // leaves root empty.
          root = std::move(done.element);
        } else if (done.role != Role::skipped) {
          stack.back().element.children.push_back(std::move(done.element));
        }
        break;
      }
      case QXmlStreamReader::Characters:
        if (!stack.empty() && stack.back().role == Role::text) {
          // The reader may deliver one text in several pieces, so they are appended; two bytes are
          // charged for each UTF-16 unit before it is stored.
          spent.spend(2 * std::int64_t(reader.text().size()));
          stack.back().element.ownText += reader.text();
        }
        break;
      case QXmlStreamReader::EntityReference:
        error = QStringLiteral("entity references are not accepted");
        return std::nullopt;
      default: break;
    }
  }
  if (reader.hasError()) {
    error = reader.errorString();
    return std::nullopt;
  }
  if (!root) {
    error = QStringLiteral("no root element");
    return std::nullopt;
  }
  return root;
}

bool isWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes of multi-byte UTF-8 sequences count as letters, as \w does for them.
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// word must be in lower case, since only the text is folded. A word that would run past the end
// does not match.
bool startsWithNoCase(QByteArrayView text, qsizetype at, QByteArrayView word) {
  if (at + word.size() > text.size()) return false;
  for (qsizetype i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

bool containsNoCase(QByteArrayView text, QByteArrayView lowerWord) {
  for (qsizetype at = 0; at + lowerWord.size() <= text.size(); ++at) {
    if (startsWithNoCase(text, at, lowerWord)) return true;
  }
  return false;
}

// "<(?:[A-Za-z_][\w.-]*:)?(?:error|exception)\b", ignoring case, over the
// bytes themselves, so that a large body is never copied to be searched.
bool hasErrorElement(QByteArrayView body) {
  const auto nameAt = [&](qsizetype at) {
    for (QByteArrayView word : {QByteArrayView("error"), QByteArrayView("exception")}) {
      if (!startsWithNoCase(body, at, word)) continue;
      const qsizetype after = at + word.size();
      if (after >= body.size() || !isWordByte(body[after])) return true;
    }
    return false;
  };
  // Each opening bracket is tried first without a prefix and then with one. For d:error the first
  // try fails at d, the scan stops at the colon, and the second try finds error. A closing tag is
  // passed over because of its slash.
  for (qsizetype at = body.indexOf('<'); at >= 0; at = body.indexOf('<', at + 1)) {
    const qsizetype start = at + 1;
    if (nameAt(start)) return true;
    if (start >= body.size()) break;
    const auto first = static_cast<unsigned char>(body[start]);
    if (!(std::isalpha(first) && first < 0x80) && body[start] != '_') continue;
    qsizetype end = start + 1;
    while (end < body.size() && (isWordByte(body[end]) || body[end] == '.' || body[end] == '-')) ++end;
    if (end < body.size() && body[end] == ':' && nameAt(end + 1)) return true;
  }
  return false;
}

bool hasChild(const DavElement& element, const QString& name) { return element.child(name) != nullptr; }

}  // namespace

QString DavElement::text() const {
  QString out;
  appendText(*this, out);
  return out;
}

const DavElement* DavElement::child(const QString& localName) const {
  for (const DavElement& c : children) {
    if (c.name == localName) return &c;
  }
  return nullptr;
}

// Looks for the wording in the raw bytes, so it also works on a body that did not parse and on
// text the tree has skipped.
bool isNotFoundDavBody(QByteArrayView body) {
  return containsNoCase(body, "exception\\notfound") || containsNoCase(body, "could not be located");
}

// No value means the server reported the path as not found; other failures throw. A multistatus
// with neither responses nor an error is a valid answer and is returned.
std::optional<DavMultiStatus> parseDavMultiStatus(QByteArrayView body, const QString& path, std::int64_t budget) {
  if (body.size() > budget) tooLarge(path, budget);
  QString parseError;
  std::optional<DavElement> root = parseTree(body, path, budget, parseError);
  if (!root) {
    // Checked before the malformed errors are raised, since a not found answer need not be XML.
    if (isNotFoundDavBody(body)) return std::nullopt;
    if (hasErrorElement(body)) {
      throw FileSystemError(QStringLiteral("WebDAV returned a malformed error response"), path, parseError);
    }
    throw FileSystemError(QStringLiteral("WebDAV returned malformed XML"), path, parseError);
  }
  if (root->name == u"error") {
    if (isNotFoundDavBody(body)) return std::nullopt;
    throw FileSystemError(QStringLiteral("WebDAV returned an error response"), path);
  }
  if (root->name != u"multistatus") {
    throw FileSystemError(QStringLiteral("WebDAV response did not contain a multistatus document"), path);
  }
  // An error beside at least one response does not fail the document; only an error standing in
  // for the responses does.
  if (!hasChild(*root, QStringLiteral("response")) && hasChild(*root, QStringLiteral("error"))) {
    if (isNotFoundDavBody(body)) return std::nullopt;
    throw FileSystemError(QStringLiteral("WebDAV returned an error response"), path);
  }
  return DavMultiStatus{std::move(*root)};
}

// Reads only the status elements directly below element, so a response does not pick up the codes
// of its propstats. HTTP/1.1 404 Not Found gives 404; a missing or unreadable status adds nothing
// to the list.
std::vector<int> readDavStatusCodes(const DavElement& element) {
  static const QRegularExpression statusLine(QStringLiteral(R"(HTTP/\S+\s+(\d{3}))"),
                                             QRegularExpression::CaseInsensitiveOption);
  std::vector<int> codes;
  for (const DavElement& c : element.children) {
    if (c.name != u"status") continue;
    auto it = statusLine.globalMatch(c.text());
    while (it.hasNext()) codes.push_back(it.next().captured(1).toInt());
  }
  return codes;
}

namespace {

// Fills in the default, so that an https address with port 443 equals one without a port.
int portOf(const QUrl& url) { return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80); }

bool sameServer(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

}  // namespace

// The props of a response point into document, so a temporary must not be passed if the result is
// kept.
std::vector<DavResponse> readDavResponses(const DavMultiStatus& document, const QUrl& requestUrl) {
  std::vector<DavResponse> responses;
  for (const DavElement& element : document.root.children) {
    if (element.name != u"response") continue;
    DavResponse response;
    bool anyPropstat = false;
    for (const DavElement& propstat : element.children) {
      if (propstat.name != u"propstat") continue;
      anyPropstat = true;
      const std::vector<int> codes = readDavStatusCodes(propstat);
      // A propstat without a status counts. Given one with 200 holding getetag and one with 404
      // holding getcontentlength, only the first one's prop is taken.
      bool counts = codes.empty();
      for (int code : codes) counts = counts || isSuccessfulStatus(code);
      if (!counts) continue;
      for (const DavElement& prop : propstat.children) {
        if (prop.name == u"prop") response.props.push_back(&prop);
      }
    }
    // Only a response with no propstat at all falls back to bare props; one whose propstats all
    // failed keeps none.
    if (!anyPropstat) {
      for (const DavElement& prop : element.children) {
        if (prop.name == u"prop") response.props.push_back(&prop);
      }
    }
    if (const DavElement* href = element.child(QStringLiteral("href"))) {
      const QUrl reference(href->text().trimmed(), QUrl::TolerantMode);
      if (reference.isValid()) {
        // A relative href (which RFC 4918 allows) stands for a path below
        // the request's; one that names another server is not ours.
        const QUrl url = requestUrl.isEmpty() ? reference : requestUrl.resolved(reference);
        if (!requestUrl.isEmpty() && !sameServer(url, requestUrl)) {
          response.isForeign = true;
        } else {
          // With a request for /dav/a/, the href b.txt gives /dav/a/b.txt. It stays encoded so
          // that davChildOf can split it before decoding.
          response.path = url.path(QUrl::FullyEncoded);
        }
      }
    }
    const std::vector<int> own = readDavStatusCodes(element);
    bool ownSuccess = false;
    bool own404 = false;
    for (int code : own) {
      ownSuccess = ownSuccess || isSuccessfulStatus(code);
      own404 = own404 || code == 404;
    }
    // Without a status of its own, a response succeeds if a counted prop was found. One success
    // outweighs other codes, and a lone 404 sets both isNotFound and isError.
    response.isSuccess = own.empty() ? !response.props.empty() : ownSuccess;
    response.isNotFound = own404 && !ownSuccess;
    response.isError = !own.empty() && !ownSuccess;
    responses.push_back(std::move(response));
  }
  return responses;
}

// Makes paths comparable despite escapes and trailing slashes: /a%20b/ becomes /a b, while a lone
// slash is kept.
QString davPathKey(const QString& encodedPath) {
  QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(encodedPath.toUtf8()));
  while (decoded.size() > 1 && decoded.endsWith(u'/')) decoded.chop(1);
  return decoded;
}

// Takes the first match without an error, else the first with one, else null. The pointer leads
// into responses and is valid only while that vector is unchanged.
const DavResponse* matchingDavResponse(const std::vector<DavResponse>& responses, const QString& urlPath) {
  const QString wanted = davPathKey(urlPath);
  const DavResponse* firstError = nullptr;
  for (const DavResponse& response : responses) {
    if (!response.path || davPathKey(*response.path) != wanted) continue;
    if (!response.isError) return &response;
    if (!firstError) firstError = &response;
  }
  return firstError;
}

// The first occurrence of each property wins across all props. A length that is negative or no
// number leaves size unset.
DavMetadata DavMetadata::fromProps(const std::vector<const DavElement*>& props) {
  const DavElement* resourceType = nullptr;
  std::optional<QString> modified;
  std::optional<QString> created;
  std::optional<QString> length;
  std::optional<QString> etag;
  for (const DavElement* prop : props) {
    for (const DavElement& c : prop->children) {
      if (!resourceType && c.name == u"resourcetype")
        resourceType = &c;
      else if (!modified && c.name == u"getlastmodified")
        modified = c.text();
      else if (!created && c.name == u"creationdate")
        created = c.text();
      else if (!length && c.name == u"getcontentlength")
        length = c.text();
      else if (!etag && c.name == u"getetag")
        etag = c.text().trimmed();
    }
  }
  DavMetadata metadata;
  metadata.isDirectory = resourceType && hasChild(*resourceType, QStringLiteral("collection"));
  if (etag && !etag->isEmpty()) metadata.etag = etag;
  if (modified) metadata.lastModified = parseDavDate(*modified);
  if (created) metadata.created = parseIsoDate(*created);
  if (length) {
    bool ok = false;
    const qlonglong value = length->trimmed().toLongLong(&ok);
    if (ok && value >= 0) metadata.size = value;
  }
  return metadata;
}

bool matchesDavMetadata(const DavMetadata& metadata, const std::optional<QDateTime>& modified,
                        const std::optional<std::int64_t>& size) {
  // Two unknown sizes compare as equal; one known and one unknown do not.
  if (size != metadata.size) return false;
  if (!modified || !metadata.lastModified) return false;
  // Tolerates a gap below two seconds either way, as HTTP dates carry whole seconds: 1999 ms
  // matches, 2000 ms does not.
  return std::llabs(modified->msecsTo(*metadata.lastModified)) < 2000;
}

namespace {

// The segments of a URL path, each decoded on its own, without empty ones;
// invalid marks a segment that is not valid UTF-8 once decoded.
QStringList decodedSegments(const QString& encodedPath, bool* invalid = nullptr) {
  QStringList segments;
  // Split before decoding, so %2F stays inside its segment: /dav//a%2Fb/ gives dav and a/b. The
  // flag is only ever set to true, so the caller starts it at false.
  for (const QString& segment : encodedPath.split(u'/', Qt::SkipEmptyParts)) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(segment.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() && invalid) *invalid = true;
    segments.append(std::move(text));
  }
  return segments;
}

// Refuses names that would step out of a folder or split in two when used as a path, and names
// with control characters.
bool isPlainName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(), [](QChar c) {
    return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f;
  });
}

}  // namespace

// Compares decoded segments, so different escaping of one folder still matches. Under /dav/a, the
// path /dav/a/b%20c has three segments against two and gives b c. The folder's own entry and
// deeper paths give no value. A child with an unfit name is returned with usable false rather than
// dropped.
std::optional<DavChild> davChildOf(const QString& responsePath, const QString& folderUrlPath) {
  const QStringList folder = decodedSegments(folderUrlPath);
  bool invalid = false;
  const QStringList child = decodedSegments(responsePath, &invalid);
  if (child.size() != folder.size() + 1) return std::nullopt;
  for (qsizetype i = 0; i < folder.size(); ++i) {
    if (child[i] != folder[i]) return std::nullopt;
  }
  DavChild result{child.back(), false};
  result.usable = !invalid && isPlainName(result.name);
  return result;
}

// Folds two outcomes of davChildOf into one: neither a path elsewhere nor an unusable name gives a
// result.
std::optional<QString> davDirectChildName(const QString& responsePath, const QString& folderUrlPath) {
  std::optional<DavChild> child = davChildOf(responsePath, folderUrlPath);
  if (!child || !child->usable) return std::nullopt;
  return child->name;
}

}  // namespace quillet::dav
