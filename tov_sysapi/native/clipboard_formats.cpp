/*
 * Translates between MIME types and the names and byte layouts that clipboards use. Two lookup
 * functions list the formats to offer or look for, depending on direction. The others convert
 * data: HTML to and from the Windows form with its header of byte offsets, and bitmaps between the
 * file form and the clipboard form without a file header. Nothing here touches a clipboard or
 * keeps state between calls. Input that the unwrapping functions do not recognise comes back
 * unchanged, while dibToBmp answers with nothing.
 */
#include <tov_sysapi/native/clipboard_formats.h>

#include <QRegularExpression>

namespace quillet {

namespace {

WindowsClipboardFormat standardFormat(int number) { return {number, QString()}; }
WindowsClipboardFormat registeredFormat(const QString& name) { return {0, name}; }

// The exact length of the five header lines htmlToWindowsHtml writes: 13 + 22 + 20 + 26 + 24 =
// 105. Changing the length of those lines means changing this, since every offset starts from it.
constexpr int kHeaderBytes = 105;
const QByteArray kStartMarker = QByteArrayLiteral("<!--StartFragment-->");
const QByteArray kEndMarker = QByteArrayLiteral("<!--EndFragment-->");

quint32 littleEndian32(const QByteArray& data, qsizetype at) {
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData()) + at;
  return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}
quint16 littleEndian16(const QByteArray& data, qsizetype at) {
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData()) + at;
  return quint16(bytes[0] | bytes[1] << 8);
}
void appendLittleEndian32(QByteArray& out, quint32 value) {
  for (int shift = 0; shift < 32; shift += 8) out.append(char((value >> shift) & 0xff));
}

// Padded to ten digits, so the header's length does not depend on the offsets it states.
QString paddedOffset(qsizetype value) { return QStringLiteral("%1").arg(value, 10, 10, QLatin1Char('0')); }

// The text with the fragment markers inside its body, or around it wrapped
// in a body when it has none.
QString withFragmentMarkers(const QString& text) {
  static const QRegularExpression bodyOpen(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bodyClose(QStringLiteral("</body>"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch open = bodyOpen.match(text);
  qsizetype close = -1;
  for (auto it = bodyClose.globalMatch(text); it.hasNext();) close = it.next().capturedStart();
  if (!open.hasMatch() || close < 0)
    return QStringLiteral("<html><body><!--StartFragment-->") + text + QStringLiteral("<!--EndFragment--></body></html>");
  QString marked = text;
  // The later position first, so the earlier one stays where it was found.
  const qsizetype openEnd = open.capturedEnd();
  // With an empty body both positions are equal; inserting the end marker first still puts the
  // start marker in front of it.
  if (close >= openEnd) {
    marked.insert(close, QString::fromLatin1(kEndMarker));
    marked.insert(openEnd, QString::fromLatin1(kStartMarker));
  } else {
    marked.insert(openEnd, QString::fromLatin1(kStartMarker));
    marked.insert(close, QString::fromLatin1(kEndMarker));
  }
  return marked;
}

std::optional<qint64> headerOffset(const QString& text, const QString& name) {
  const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(":(\\d+)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 value = match.captured(1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Where the pixels of a device-independent bitmap begin, from its start.
std::optional<qint64> dibPixelOffset(const QByteArray& dib) {
  const qint64 length = dib.size();
  // The readers do no range check; dibToBmp guarantees at least 12 bytes, enough for the size
  // field and the fields of the 12-byte header.
  const qint64 headerSize = littleEndian32(dib, 0);
  if (headerSize == 12) {
    if (length < 12) return std::nullopt;
    const int bits = littleEndian16(dib, 10);
    // Entries after this header take three bytes: 8 bits give 256 * 3 = 768, so pixels begin at
    // 780.
    const qint64 palette = bits <= 8 ? (qint64(1) << bits) * 3 : 0;
    return 12 + palette;
  }
  if (headerSize < 40 || length < headerSize) return std::nullopt;
  const int bits = littleEndian16(dib, 14);
  const quint32 compression = littleEndian32(dib, 16);
  const qint64 sizeImage = littleEndian32(dib, 20);
  const qint64 colorsUsed = littleEndian32(dib, 32);
  // A count of 0 means the full palette for up to 8 bits and none above: 8 bits give 256 entries
  // of 4 bytes, so after a 40-byte header pixels begin at 40 + 1024 = 1064.
  const qint64 paletteEntries = colorsUsed != 0 ? colorsUsed : bits <= 8 ? qint64(1) << bits : 0;
  const qint64 palette = paletteEntries * 4;
  // A 124-byte header with 12 bytes of masks, no palette and 400 image bytes counts as storing
  // them twice only if the data is 124 + 12 + 400 = 536 bytes long and both copies match; pixels
  // then begin at 136.
  const qint64 masks = compression == 3 ? 12 : compression == 6 ? 16 : 0;
  // Some programs store the masks again after a header that holds them.
  if (headerSize > 40 && masks > 0 && headerSize >= 40 + masks && sizeImage != 0 &&
      headerSize + masks + palette + sizeImage == length &&
      dib.mid(headerSize, masks) == dib.mid(40, masks))
    return headerSize + masks + palette;
  // Only the 40-byte header has its masks behind it: with 12 bytes of them and no palette the
  // offset is 52.
  return headerSize + (headerSize == 40 ? masks : 0) + palette;
}

}  // namespace

// Every list contains the MIME type itself as a registered name, so a type without a case here
// still gets one format.
std::vector<WindowsClipboardFormat> windowsClipboardFormats(const QString& type, ClipboardDirection direction) {
  const WindowsClipboardFormat itself = registeredFormat(type);
  if (type == QLatin1String("text/plain")) return {standardFormat(kCfUnicodeText), itself};
  if (type == QLatin1String("text/html")) return {registeredFormat(QStringLiteral("HTML Format")), itself};
  if (type == QLatin1String("image/png")) return {registeredFormat(QStringLiteral("PNG")), itself};
  if (type == QLatin1String("image/jpeg")) return {registeredFormat(QStringLiteral("JFIF")), itself};
  if (type == QLatin1String("image/gif")) return {registeredFormat(QStringLiteral("GIF")), itself};
  if (type == QLatin1String("image/tiff"))
    return {standardFormat(kCfTiff), registeredFormat(QStringLiteral("TIFF")), itself};
  if (type == QLatin1String("image/bmp")) {
    if (direction == ClipboardDirection::write)
      return {standardFormat(kCfDib), itself, registeredFormat(QStringLiteral("BMP"))};
    return {standardFormat(kCfDibV5), standardFormat(kCfDib), itself, registeredFormat(QStringLiteral("BMP"))};
  }
  if (type == QLatin1String("application/pdf"))
    return {registeredFormat(QStringLiteral("Portable Document Format")), itself};
  if (type == QLatin1String("image/svg+xml")) return {itself, registeredFormat(QStringLiteral("SVG"))};
  if (type == QLatin1String("application/rtf")) return {registeredFormat(QStringLiteral("Rich Text Format")), itself};
  return {itself};
}

// For the types with a case here, reading accepts more spellings than writing offers; others go
// under their own name both ways.
QStringList desktopClipboardTargets(const QString& type, ClipboardDirection direction) {
  const bool reading = direction == ClipboardDirection::read;
  if (type == QLatin1String("image/bmp"))
    return reading ? QStringList{type, QStringLiteral("image/x-bmp"), QStringLiteral("image/x-MS-bmp")}
                   : QStringList{type};
  if (type == QLatin1String("application/rtf"))
    return reading ? QStringList{QStringLiteral("text/rtf"), type, QStringLiteral("text/richtext")}
                   : QStringList{QStringLiteral("text/rtf"), type};
  if (type == QLatin1String("image/svg+xml"))
    return reading ? QStringList{type, QStringLiteral("image/svg")} : QStringList{type};
  return {type};
}

bool isTextLikeType(const QString& type) {
  return type.startsWith(QLatin1String("text/")) || type.endsWith(QLatin1String("+xml")) ||
         type.endsWith(QLatin1String("+json")) || type == QLatin1String("application/xml") ||
         type == QLatin1String("application/json") || type == QLatin1String("application/rtf") ||
         type == QLatin1String("application/x-quillet-page");
}

// Zero bytes at the end of binary data may belong to it, so only text-like types are trimmed:
// "abc" with two zeros becomes "abc", zeros alone become empty.
QByteArray trimTextPadding(const QString& type, const QByteArray& data) {
  if (!isTextLikeType(type)) return data;
  qsizetype end = data.size();
  while (end > 0 && data.at(end - 1) == '\0') --end;
  return end == data.size() ? data : data.left(end);
}

QByteArray htmlToWindowsHtml(const QByteArray& html) {
  QString text = QString::fromUtf8(html);
  if (!text.contains(QLatin1String("<html")) || !text.contains(QLatin1String("<body")))
    text = QStringLiteral("<html><body>") + text + QStringLiteral("</body></html>");
  if (!text.contains(QString::fromLatin1(kStartMarker))) text = withFragmentMarkers(text);
  // Offsets count UTF-8 bytes, not characters, so the markers are searched after the conversion.
  const QByteArray part = text.toUtf8();
  const qsizetype start = part.indexOf(kStartMarker);
  qsizetype end = part.indexOf(kEndMarker);
  // With a start marker alone, the fragment runs to the end of the page.
  if (end < 0) end = part.size();
  // For the input "Hi" the page has 66 bytes with the start marker at 12 and the end marker at 34,
  // so the header says StartHTML 105, EndHTML 171, StartFragment 137 and EndFragment 139.
  QByteArray out;
  out.reserve(kHeaderBytes + part.size());
  out += "Version:1.0\r\n";
  out += (QStringLiteral("StartHTML:") + paddedOffset(kHeaderBytes) + QStringLiteral("\r\n")).toLatin1();
  out += (QStringLiteral("EndHTML:") + paddedOffset(kHeaderBytes + part.size()) + QStringLiteral("\r\n")).toLatin1();
  out += (QStringLiteral("StartFragment:") + paddedOffset(kHeaderBytes + start + kStartMarker.size()) +
          QStringLiteral("\r\n"))
             .toLatin1();
  out += (QStringLiteral("EndFragment:") + paddedOffset(kHeaderBytes + end) + QStringLiteral("\r\n")).toLatin1();
  out += part;
  return out;
}

bool isWindowsHtml(const QByteArray& data) {
  return data.startsWith("Version:") && data.contains("StartFragment:");
}

QByteArray windowsHtmlToHtml(const QByteArray& data) {
  const QString text = QString::fromUtf8(data);
  const auto start = headerOffset(text, QStringLiteral("StartFragment"));
  const auto end = headerOffset(text, QStringLiteral("EndFragment"));
  if (!start || !end || *start < 0) return data;
  const QByteArray bytes = text.toUtf8();
  // The offsets count from the start of the header, so 137 and 139 cut out just "Hi". Equal,
  // reversed or out-of-range ones return the input whole.
  if (*start < *end && bytes.size() >= *end) return bytes.mid(*start, *end - *start);
  return data;
}

QByteArray bmpToDib(const QByteArray& bmp) {
  // Drops the 14-byte file header; data without the "BM" signature passes through unchanged.
  if (bmp.size() >= 14 && bmp.startsWith("BM")) return bmp.mid(14);
  return bmp;
}

std::optional<QByteArray> dibToBmp(const QByteArray& dib) {
  if (dib.size() < 12) return std::nullopt;
  const auto offset = dibPixelOffset(dib);
  if (!offset || dib.size() < *offset) return std::nullopt;
  QByteArray bmp;
  bmp.reserve(14 + dib.size());
  bmp += "BM";
  appendLittleEndian32(bmp, quint32(14 + dib.size()));
  appendLittleEndian32(bmp, 0);
  // The stored offset counts from the file's start: a 40-byte header without masks or palette
  // gives 54.
  appendLittleEndian32(bmp, quint32(*offset + 14));
  bmp += dib;
  return bmp;
}

}  // namespace quillet
