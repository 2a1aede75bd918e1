/*
 * Turns the items of one drop into typed entries, one item after another. For each item readItem
 * tries, in this order, a content that can be taken as it is, the pictures of its HTML, its links,
 * its plain text and at last the text of its HTML, and stops at the first that applies. Links and
 * pictures go through readUriGuarded to readUri, which picks the way of reading by scheme. One
 * DropReader serves the whole drop, so the items share its result, its errors and its set of
 * visited links.
 */
#include <tov_sysapi/drop/dropped_content_reader.h>

#include <tov_sysapi/drop/html_pictures.h>
#include <tov_sysapi/files/mime_lookup.h>

#include <quillet_api/helpers/data_uri.h>

#include <QRegularExpression>
#include <QSet>

namespace quillet {

namespace {

const QString kHtml = QStringLiteral("text/html");
const QString kPlain = QStringLiteral("text/plain");
const QString kUriList = QStringLiteral("text/uri-list");

DropReadError dropFormatError(const QString& message) { return DropReadError(DropReadError::Kind::format, message); }

// The pointer must not be null, as rethrowing a null one is undefined; both callers test it first.
QString errorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// A link found in the item, and whether it may name a local file: only
// the file the user dropped may.
struct DropLink {
  QUrl uri;
  bool localFileAllowed = false;
};

class DropReader {
 public:
  // The outer limits replace those in fetch, so files, data URLs and links obey the same ones. The
  // resolver, address rule and connect time-out of fetch stay as given.
  explicit DropReader(DropReadOptions options) : options_(std::move(options)) {
    options_.fetch.byteLimit = options_.byteLimit;
    options_.fetch.timeLimit = options_.timeLimit;
  }

  QCoro::Task<> readItem(SystemDropItem item);
  SystemDropReadResult result;

 private:
  QCoro::Task<> readUri(DropLink link, bool embedded);
  QCoro::Task<> readUriGuarded(DropLink link, bool embedded);
  void checkSize(qsizetype size) const {
    if (size > options_.byteLimit) throw dropByteLimitError(options_.byteLimit);
  }

  DropReadOptions options_;
  QSet<QString> visited_;
};

const DropContent* firstOfType(const SystemDropItem& item, const QString& type) {
  for (const DropContent& content : item.contents)
    if (content.type == type) return &content;
  return nullptr;
}

// The base of the HTML's relative links: its <base href>, else the
// "SourceURL:" line the Windows clipboard header writes, else the first
// link of the item.
std::optional<QUrl> htmlBase(const HtmlPictures& pictures, const QString& text, const std::vector<DropLink>& links) {
  static const QRegularExpression sourceUrl(QStringLiteral("^SourceURL:(.+)$"), QRegularExpression::MultilineOption);
  QString base;
  if (pictures.baseHref)
    base = *pictures.baseHref;
  else if (const QRegularExpressionMatch match = sourceUrl.match(text); match.hasMatch())
    base = match.captured(1).trimmed();
  else if (!links.empty())
    base = links.front().uri.toString();
  else
    return std::nullopt;
  // A base that does not parse gives none at all, without trying the next source. One without a
  // scheme is returned, and readItem then leaves out relative pictures.
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QCoro::Task<> DropReader::readItem(SystemDropItem item) {
  // One oversized content fails the whole item, even when another would have been chosen below.
  for (const DropContent& content : item.contents) checkSize(content.data.size());
  for (const DropContent& content : item.contents) {
    // Without a name, these three text types wait for the steps below, which look for pictures and
    // links in them; with a name they are taken as the content itself. The first content that
    // passes becomes the item's only entry.
    if (!item.name && (content.type == kHtml || content.type == kPlain || content.type == kUriList)) continue;
    result.contents.push_back(
        {{content.data, droppedMimeType(item.name, content.data, content.type)}, item.name});
    co_return;
  }
  std::vector<DropLink> links;
  // Comes first in the list, so htmlBase prefers it to the links of a link list.
  if (item.uri) links.push_back({*item.uri, item.isFileDrop});
  for (const DropContent& content : item.contents)
    if (content.type == kUriList)
      // A link list comes from a program, never from a file manager's drop
      // of files: it may not name local files.
      for (const QUrl& uri : SystemDropItem::parseUriList(QString::fromUtf8(content.data)))
        links.push_back({uri, false});

  const DropContent* html = firstOfType(item, kHtml);
  if (html) {
    QString text = QString::fromUtf8(html->data);
    text.remove(QChar(0));
    const HtmlPictures pictures = findHtmlPictures(text);
    const std::optional<QUrl> base = htmlBase(pictures, text, links);
    std::vector<DropLink> images;
    for (const QString& source : pictures.imageSources) {
      const QUrl src(source.trimmed(), QUrl::StrictMode);
      if (!src.isValid()) continue;
      if (src.scheme().isEmpty() && !(base && !base->scheme().isEmpty())) continue;
      // With a base path of /a/page.html the source pic.png becomes /a/pic.png. A relative source
      // with no usable base was skipped above without an error.
      images.push_back({base && src.scheme().isEmpty() ? base->resolved(src) : src, false});
    }
    if (!images.empty()) {
      for (const DropLink& image : images) {
        auto reading = readUriGuarded(image, true);
        co_await reading;
      }
      // Once the HTML names a usable picture source, the item's links and text are left alone,
      // even if no picture could be read.
      co_return;
    }
  }
  if (!links.empty()) {
    for (const DropLink& link : links) {
      auto reading = readUriGuarded(link, false);
      co_await reading;
    }
    co_return;
  }
  if (const DropContent* plain = firstOfType(item, kPlain)) {
    QString text = QString::fromUtf8(plain->data);
    text.remove(QChar(0));
    text = text.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only a text that is as a whole one web or data URL is followed. Other text, a file URL
    // included, is kept with its original bytes, not the cleaned copy.
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                          scheme == QLatin1String("data"))) {
      auto reading = readUriGuarded({url, false}, false);
      co_await reading;
    } else {
      result.contents.push_back({{plain->data, kPlain}, item.name});
    }
    co_return;
  }
  if (html) {
    const QString text = htmlText(QString::fromUtf8(html->data));
    if (!text.isEmpty()) result.contents.push_back({{text.toUtf8(), kPlain}, item.name});
  }
}

QCoro::Task<> DropReader::readUriGuarded(DropLink link, bool embedded) {
  std::exception_ptr error;
  try {
    auto reading = readUri(std::move(link), embedded);
    co_await reading;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) result.errors.push_back(errorMessage(error));
}

QCoro::Task<> DropReader::readUri(DropLink link, bool embedded) {
  const QString key = link.uri.toString(QUrl::FullyEncoded);
  if (visited_.contains(key)) co_return;
  // Marked before reading, so a link that fails is neither tried nor reported a second time in
  // this drop.
  visited_.insert(key);
  const QString scheme = link.uri.scheme().toLower();
  QByteArray bytes;
  std::optional<QString> declared;
  std::optional<QString> name;
  if (scheme == QLatin1String("data")) {
    // A percent escape takes three characters for one byte, hence the factor; at 32 MiB the bound
    // is 100663552 characters. It spares the decoding of hopeless lengths.
    if (key.size() > 3 * options_.byteLimit + 256) throw dropFormatError(QStringLiteral("Dropped data URL exceeds the byte limit"));
    const auto data = parseDataUri(key);
    if (!data) throw dropFormatError(QStringLiteral("Dropped data URL cannot be decoded"));
    bytes = data->data;
    declared = data->mediaType;
  } else if (scheme == QLatin1String("file")) {
    // A host in a file URL means a network share, and opening it would contact that machine.
    if (embedded || !link.uri.host().isEmpty())
      throw dropFormatError(QStringLiteral("Embedded or network file URLs are not allowed"));
    if (!link.localFileAllowed)
      throw dropFormatError(QStringLiteral("Dropped links may not name local files; drop the file itself"));
    auto reading = readBoundedDropFile(link.uri.toLocalFile(), options_.byteLimit, options_.timeLimit);
    bytes = co_await reading;
  } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    auto fetching = readDropRemoteUri(link.uri, options_.fetch);
    DropFetchResult fetched = co_await fetching;
    bytes = std::move(fetched.bytes);
    declared = fetched.mime;
  } else {
    throw dropFormatError(QStringLiteral("Unsupported dropped URI scheme: ") + scheme);
  }
  // Matters most for data URLs: base64 holds three bytes in four characters, so one within the
  // bound above can still decode to about 2.25 times the limit.
  checkSize(bytes.size());
  // The path /pics/cat.png gives cat.png, and a path ending in a slash gives an empty name. Data
  // URLs stay unnamed.
  if (scheme != QLatin1String("data")) name = link.uri.path().section(QLatin1Char('/'), -1);
  const QString type = droppedMimeType(name, bytes, declared);
  const bool file = scheme == QLatin1String("file");
  result.contents.push_back({{std::move(bytes), type},
                             name,
                             file                           ? DropEntrySource::file
                             : scheme == QLatin1String("data") ? DropEntrySource::data
                                                               : DropEntrySource::link,
                             file ? std::optional(link.uri.toLocalFile()) : std::nullopt});
}

}  // namespace

QString droppedMimeType(const std::optional<QString>& name, const QByteArray& data,
                        const std::optional<QString>& declared) {
  if (declared) {
    const QString type = declared->section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (!type.isEmpty() && type != kOctetStream) return type;
  }
  return mimeTypeForContent(name.value_or(QString()), data);
}

QCoro::Task<SystemDropReadResult> readSystemDropItems(std::vector<SystemDropItem> items, DropReadOptions options) {
  if (options.byteLimit <= 0 || options.timeLimit.count() <= 0)
    throw std::invalid_argument("Drop limits must be positive");
  auto reader = std::make_unique<DropReader>(std::move(options));
  for (const SystemDropItem& item : items) {
    std::exception_ptr error;
    try {
      auto reading = reader->readItem(item);
      co_await reading;
    } catch (...) {
      error = std::current_exception();
    }
    // Links report their own failures, so what arrives here is readItem's own, such as an
    // oversized content.
    if (error) reader->result.errors.push_back(errorMessage(error));
  }
  co_return std::move(reader->result);
}

QCoro::Task<SystemDropReadResult> readContents(SystemDropDetails details) {
  // The items move into a parameter that the coroutine keeps, so details may end with this call.
  return readSystemDropItems(std::move(details.items));
}

}  // namespace quillet
