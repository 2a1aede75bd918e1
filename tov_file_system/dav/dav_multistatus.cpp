#include <tov_file_system/dav/dav_multistatus.h>

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system/dav/http_date.h>

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstdlib>

namespace quillet::dav {
namespace {

// A hostile server could otherwise nest or repeat elements without end.
constexpr int kMaxDepth = 64;
constexpr std::int64_t kMaxElements = 4'000'000;

QString localName(QStringView qualified) {
  const qsizetype colon = qualified.lastIndexOf(u':');
  return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
}

void appendText(const DavElement& element, QString& out) {
  out += element.ownText;
  for (const DavElement& child : element.children) appendText(child, out);
}

struct ParseFailure {
  QString message;
};

// Builds the element tree; a failure carries the parser's message.
std::optional<DavElement> parseTree(const QString& body, QString& error) {
  QXmlStreamReader reader(body);
  reader.setNamespaceProcessing(false);
  std::vector<DavElement> stack;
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
        if (int(stack.size()) >= kMaxDepth || ++count > kMaxElements) {
          error = QStringLiteral("the document is nested too deeply or has too many elements");
          return std::nullopt;
        }
        DavElement element;
        element.name = localName(reader.qualifiedName());
        stack.push_back(std::move(element));
        break;
      }
      case QXmlStreamReader::EndElement: {
        DavElement done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty()) {
          root = std::move(done);
        } else {
          stack.back().children.push_back(std::move(done));
        }
        break;
      }
      case QXmlStreamReader::Characters:
        if (!stack.empty()) stack.back().ownText += reader.text();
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

bool isNotFoundDavBody(const QString& body) {
  const QString lower = body.toLower();
  return lower.contains(QLatin1String("exception\\notfound")) || lower.contains(QLatin1String("could not be located"));
}

std::optional<DavMultiStatus> parseDavMultiStatus(const QString& body, const QString& path) {
  if (body.size() > kMaxMultiStatusBytes) {
    throw FileSystemError(QStringLiteral("WebDAV returned malformed XML"), path,
                          QStringLiteral("the answer is larger than %1 bytes").arg(kMaxMultiStatusBytes));
  }
  QString parseError;
  std::optional<DavElement> root = parseTree(body, parseError);
  if (!root) {
    if (isNotFoundDavBody(body)) return std::nullopt;
    static const QRegularExpression errorElement(QStringLiteral(R"(<(?:[A-Za-z_][\w.-]*:)?(?:error|exception)\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (errorElement.match(body).hasMatch()) {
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
  if (!hasChild(*root, QStringLiteral("response")) && hasChild(*root, QStringLiteral("error"))) {
    if (isNotFoundDavBody(body)) return std::nullopt;
    throw FileSystemError(QStringLiteral("WebDAV returned an error response"), path);
  }
  return DavMultiStatus{std::move(*root)};
}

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

std::vector<DavResponse> readDavResponses(const DavMultiStatus& document) {
  std::vector<DavResponse> responses;
  for (const DavElement& element : document.root.children) {
    if (element.name != u"response") continue;
    DavResponse response;
    bool anyPropstat = false;
    for (const DavElement& propstat : element.children) {
      if (propstat.name != u"propstat") continue;
      anyPropstat = true;
      const std::vector<int> codes = readDavStatusCodes(propstat);
      bool counts = codes.empty();
      for (int code : codes) counts = counts || isSuccessfulStatus(code);
      if (!counts) continue;
      for (const DavElement& prop : propstat.children) {
        if (prop.name == u"prop") response.props.push_back(&prop);
      }
    }
    if (!anyPropstat) {
      for (const DavElement& prop : element.children) {
        if (prop.name == u"prop") response.props.push_back(&prop);
      }
    }
    if (const DavElement* href = element.child(QStringLiteral("href"))) {
      const QUrl url(href->text().trimmed(), QUrl::TolerantMode);
      if (url.isValid()) response.path = url.path(QUrl::FullyEncoded);
    }
    const std::vector<int> own = readDavStatusCodes(element);
    bool ownSuccess = false;
    bool own404 = false;
    for (int code : own) {
      ownSuccess = ownSuccess || isSuccessfulStatus(code);
      own404 = own404 || code == 404;
    }
    response.isSuccess = own.empty() ? !response.props.empty() : ownSuccess;
    response.isNotFound = own404 && !ownSuccess;
    response.isError = !own.empty() && !ownSuccess;
    responses.push_back(std::move(response));
  }
  return responses;
}

QString davPathKey(const QString& encodedPath) {
  QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(encodedPath.toUtf8()));
  while (decoded.size() > 1 && decoded.endsWith(u'/')) decoded.chop(1);
  return decoded;
}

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
  if (size != metadata.size) return false;
  if (!modified || !metadata.lastModified) return false;
  return std::llabs(modified->msecsTo(*metadata.lastModified)) < 2000;
}

std::optional<QString> davDirectChildName(const QString& responsePath, const QString& folderUrlPath) {
  QString folder = davPathKey(folderUrlPath);
  if (!folder.endsWith(u'/')) folder += u'/';
  const QString child = davPathKey(responsePath);
  if (!child.startsWith(folder)) return std::nullopt;
  const QString name = child.mid(folder.size());
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..") {
    return std::nullopt;
  }
  return name;
}

}  // namespace quillet::dav
