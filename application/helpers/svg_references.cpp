#include <application/helpers/svg_references.h>

#include <quillet_api/helpers/data_uri.h>

#include <QMimeDatabase>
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

// The href as it may stay, or none when it must go.
std::optional<QString> safeHref(const QString& raw, const SvgAssetResolver& resolveAsset) {
  const QString href = raw.trimmed();
  if (href.startsWith(u'#') || href.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return raw;
  if (resolveAsset && isArchivePath(href)) {
    if (const auto bytes = resolveAsset(href)) {
      const QString type = QMimeDatabase().mimeTypeForFileNameAndData(href, *bytes).name();
      return makeBase64DataUri(*bytes, type);
    }
  }
  return std::nullopt;
}

}  // namespace

QByteArray stripSvgReferences(const QByteArray& svg, const SvgAssetResolver& resolveAsset) {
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
        writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
        for (const auto& ns : reader.namespaceDeclarations())
          writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
          QString value = attribute.value().toString();
          if (attribute.name() == QLatin1String("href")) {
            const auto safe = safeHref(value, resolveAsset);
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

}  // namespace quillet
