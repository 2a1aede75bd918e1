/*
 * Decides from a drag's formats whether the window takes it, and turns a drop into the list of
 * items for the application. Extraction tries local file paths first and, when it gets none, reads
 * the table's rows in order into one item. The functions keep no state between calls; the mime
 * data passed in is their whole input.
 */
#include <tov_sysapi/plugin/drop_extraction.h>

#include <QMimeData>
#include <QUrl>

namespace quillet {

namespace {

// Formats browsers add to drags of page content; a file manager offers
// none of them.
const QStringList kWebContentMarks{QStringLiteral("text/html"),
                                   QStringLiteral("text/x-moz-url"),
                                   QStringLiteral("_NETSCAPE_URL"),
                                   QStringLiteral("text/_moz_htmlcontext"),
                                   QStringLiteral("text/_moz_htmlinfo"),
                                   QStringLiteral("application/x-moz-file-promise-url"),
                                   QStringLiteral("chromium/x-renderer-taint"),
                                   QStringLiteral("chromium/x-source-url")};

const QString kMozUrl = QStringLiteral("text/x-moz-url");

// The bytes of one row, empty when the drag has none.
QByteArray rowBytes(const QMimeData& data, const DropExtractionRow& row) {
  if (row.format == QLatin1String("text/plain")) {
    // Qt also reads dropped URLs as text; only real text counts here.
    const QStringList formats = data.formats();
    // Matching the start also takes forms with a parameter, such as "text/plain;charset=utf-8".
    const bool text = std::any_of(formats.begin(), formats.end(),
                                  [](const QString& format) { return format.startsWith(QLatin1String("text/plain")); });
    return text ? data.text().toUtf8() : QByteArray();
  }
  if (row.format == QLatin1String("text/html")) return data.hasHtml() ? data.html().toUtf8() : QByteArray();
  if (row.format == QLatin1String("text/uri-list")) {
    if (data.hasFormat(row.format)) return data.data(row.format);
    // Firefox's own link format: UTF-16, the address on the first line.
    if (data.hasFormat(kMozUrl)) {
      const QByteArray raw = data.data(kMozUrl);
      // The size is in bytes and fromUtf16 wants 16-bit units, hence the half: 10 bytes make 5
      // units, and an odd last byte is left out.
      const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
      // Cuts everything from the first line break on, then drops NULs so that none ends up in the
      // address.
      return text.section(QLatin1Char('\n'), 0, 0).remove(QChar(0)).toUtf8();
    }
    return QByteArray();
  }
  return data.hasFormat(row.format) ? data.data(row.format) : QByteArray();
}

}  // namespace

const std::vector<DropExtractionRow>& dropExtractionTable() {
  static const std::vector<DropExtractionRow> table{
      {QStringLiteral("image/png"), QStringLiteral("image/png")},
      {QStringLiteral("image/jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("text/html"), QStringLiteral("text/html")},
      {QStringLiteral("text/uri-list"), QStringLiteral("text/uri-list")},
      {QStringLiteral("text/plain"), QStringLiteral("text/plain")},
  };
  return table;
}

// Looks at the formats on offer, not at their content, so an accepted drag can still yield no
// items, for example when its only text is empty.
bool isAcceptedDrag(const QMimeData& data) {
  // As on other systems, a JPEG alone is read when present but does not
  // make a drag acceptable.
  return data.hasUrls() || data.hasText() || data.hasHtml() || data.hasFormat(QStringLiteral("image/png")) ||
         data.hasFormat(kMozUrl);
}

bool isFileDrop(const QMimeData& data) {
  if (!data.hasUrls()) return false;
  // One mark is enough to refuse, even when the URLs themselves are local.
  for (const QString& mark : kWebContentMarks)
    if (data.hasFormat(mark)) return false;
  const QList<QUrl> urls = data.urls();
  // True for an empty list too; extractDropItems then finds no path and goes on to the contents.
  return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QVariantList extractDropItems(const QMimeData& data) {
  QVariantList items;
  if (isFileDrop(data)) {
    for (const QUrl& url : data.urls())
      if (const QString path = url.toLocalFile(); !path.isEmpty()) items.push_back(QVariantMap{{QStringLiteral("path"), path}});
    // Paths and contents are not mixed: with at least one path the table is not read.
    if (!items.isEmpty()) return items;
  }
  QVariantList contents;
  for (const DropExtractionRow& row : dropExtractionTable()) {
    const QByteArray bytes = rowBytes(data, row);
    // An empty row counts as absent, so a PNG without bytes does not end the search and the JPEG
    // row still gets its turn.
    if (bytes.isEmpty()) continue;
    contents.push_back(QVariantMap{{QStringLiteral("type"), row.type}, {QStringLiteral("data"), bytes}});
    // The break comes after the push, so texts of earlier rows would stay; the image rows stand
    // first in the table to keep texts out.
    if (row.type.startsWith(QLatin1String("image/"))) break;
  }
  if (!contents.isEmpty()) items.push_back(QVariantMap{{QStringLiteral("contents"), contents}});
  return items;
}

}  // namespace quillet
