#include <application/helpers/svg_references.h>

#include <application/helpers/element_data.h>
#include <quillet_api/helpers/data_uri.h>

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace quillet {

namespace {

bool isArchivePath(const QString& href) {
  if (href.isEmpty() || href.startsWith(u'/') || href.startsWith(u'\\') || href.contains(u':')) return false;
  for (const QString& segment : href.split(u'/'))
    if (segment.isEmpty() || segment == QLatin1String("..") || segment == QLatin1String(".")) return false;
  return true;
}

// How deep SVG pictures inside SVG data URIs are followed; deeper ones go.
constexpr int kMaxNesting = 4;

QByteArray strip(const QByteArray& svg, const SvgAssetResolver& resolveAsset, int depth);

// Bytes an SVG image element may show: raster images as they are, SVG only
// after the same pre-pass, anything else (compressed SVG, unknown bytes)
// never, since the SVG library would hand it to whatever reader claims it.
std::optional<QString> safePicture(const QByteArray& bytes, const SvgAssetResolver& resolveAsset, int depth) {
  const QString type = mediaTypeOfBytes(bytes);
  if (type == QLatin1String("image/svg+xml")) {
    if (depth >= kMaxNesting) return std::nullopt;
    try {
      return makeBase64DataUri(strip(bytes, resolveAsset, depth + 1), type);
    } catch (const std::invalid_argument&) {
      return std::nullopt;
    }
  }
  if (type == QLatin1String("application/pdf") || (type == QLatin1String("image/png") && !bytes.startsWith("\x89PNG")))
    return std::nullopt;
  return makeBase64DataUri(bytes, type);
}

// The href as it may stay, or none when it must go.
std::optional<QString> safeHref(const QString& raw, const SvgAssetResolver& resolveAsset, int depth) {
  const QString href = raw.trimmed();
  if (href.startsWith(u'#')) return raw;
  if (href.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    const auto data = parseDataUri(href);
    if (!data) return std::nullopt;
    return safePicture(data->data, resolveAsset, depth);
  }
  if (resolveAsset && isArchivePath(href))
    if (const auto bytes = resolveAsset(href)) return safePicture(*bytes, resolveAsset, depth);
  return std::nullopt;
}

QByteArray strip(const QByteArray& svg, const SvgAssetResolver& resolveAsset, int depth) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(svg);
  if (decoder.hasError()) throw std::invalid_argument("SVG is not valid UTF-8");

  QXmlStreamReader reader(text);
  QByteArray out;
  QXmlStreamWriter writer(&out);
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartDocument: writer.writeStartDocument(); break;
      case QXmlStreamReader::EndDocument: writer.writeEndDocument(); break;
      case QXmlStreamReader::StartElement: {
        // Declared before the element, so that the writer keeps the file's
        // prefixes (none for SVG's default namespace) instead of inventing
        // its own and declaring the namespace a second time.
        for (const auto& ns : reader.namespaceDeclarations()) {
          if (ns.prefix().isEmpty()) {
            writer.writeDefaultNamespace(ns.namespaceUri().toString());
          } else {
            writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
          }
        }
        writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
          QString value = attribute.value().toString();
          if (attribute.name() == QLatin1String("href")) {
            const auto safe = safeHref(value, resolveAsset, depth);
            if (!safe) continue;
            value = *safe;
          }
          writer.writeAttribute(attribute.namespaceUri().toString(), attribute.name().toString(), value);
        }
        break;
      }
      case QXmlStreamReader::EndElement: writer.writeEndElement(); break;
      case QXmlStreamReader::Characters:
        if (reader.isCDATA())
          writer.writeCDATA(reader.text().toString());
        else
          writer.writeCharacters(reader.text().toString());
        break;
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::EntityReference:
      case QXmlStreamReader::ProcessingInstruction:
      default: break;
    }
  }
  if (reader.hasError()) throw std::invalid_argument("SVG is not well-formed: " + reader.errorString().toStdString());
  return out;
}

}  // namespace

QByteArray stripSvgReferences(const QByteArray& svg, const SvgAssetResolver& resolveAsset) {
  return strip(svg, resolveAsset, 0);
}

}  // namespace quillet
