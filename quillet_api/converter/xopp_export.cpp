/*
 * Builds the Xournal++ document as a tree of XML elements, then writes it as text and compresses
 * that. buildXoppXml calls exportPage once per area, or once with a null area for a page that has
 * none. exportPage writes the size and background and hands each layer to exportLayer, which drops
 * the children outside the area. The area and its origin travel down together, so filtering and
 * shifting use the same rectangle.
 */
#include <quillet_api/converter/xopp_export.h>

#include <quillet_api/converter/xopp_elements.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_units.h>
#include <quillet_api/converter/xopp_xml_writer.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QRectF>

namespace quillet {

namespace {

using xopp_export::XmlElement;

// A value of another JSON kind, such as the string "595", gives the fallback just as a missing key
// does.
double extraNumber(const JsonObject& extra, const QString& key, double fallback) {
  const JsonValue* value = extra.find(key);
  return value && value->isNumber() ? value->toDouble() : fallback;
}

XmlElement exportLayer(const NoteData& note, const DocumentLayer& layer, const JsonValue* keptAttributes,
                       const Area* area, QPointF origin) {
  XmlElement element{.name = QStringLiteral("layer"), .attributes = xopp_export::attributesOf(keptAttributes)};
  // The kept attributes may still carry a name, so it is removed when the layer has none now.
  if (layer.name().isEmpty())
    element.attributes.remove(QStringLiteral("name"));
  else
    element.attributes.set(QStringLiteral("name"), layer.name());
  for (const auto& child : layer.content()) {
    if (!xopp_export::isInArea(child, area)) continue;
    if (auto written = xopp_export::exportElement(note, child, origin)) element.append(std::move(*written));
  }
  return element;
}

// One Xournal++ page: the area's part of the page, or the whole page when
// area is null.
XmlElement exportPage(const NoteData& note, const DocumentPage& page, const Area* area) {
  double width = 0, height = 0;
  QPointF origin;
  if (area) {
    // A negative size extends the area left or up from its position.
    const QRectF rect = QRectF(area->position(), QSizeF(area->width(), area->height())).normalized();
    width = xopp_units::toPoints(rect.width());
    height = xopp_units::toPoints(rect.height());
    // The corner after ordering, not the stored position: x 100 with width -30 puts the origin at
    // 70.
    origin = rect.topLeft();
  } else {
    // The import stores these in points, so they are not converted. The origin stays at zero and
    // nothing is shifted.
    width = extraNumber(page.extra(), QStringLiteral("xopp:width"), 595.27559);
    height = extraNumber(page.extra(), QStringLiteral("xopp:height"), 841.88976);
  }
  XmlElement element{.name = QStringLiteral("page")};
  element.attributes.set(QStringLiteral("width"), xopp_export::formatNumber(width));
  element.attributes.set(QStringLiteral("height"), xopp_export::formatNumber(height));
  // Only the first background is written; the null pointer for a page without one gives plain
  // white.
  element.append(xopp_export::exportBackground(page.backgrounds().empty() ? nullptr : &page.backgrounds().front()));

  const JsonValue* layerAttributes = page.extra().find(QStringLiteral("xopp:layerAttributes"));
  const JsonArray* keptLayers = layerAttributes && layerAttributes->isArray() ? &layerAttributes->toArray() : nullptr;
  for (std::size_t i = 0; i < page.layers().size(); ++i) {
    // Kept attributes are matched to layers by index, and layers past the end of the list get
    // none.
    const JsonValue* kept = keptLayers && i < keptLayers->size() ? &(*keptLayers)[i] : nullptr;
    element.append(exportLayer(note, page.layers()[i], kept, area, origin));
  }
  return element;
}

}  // namespace

QString buildXoppXml(const NoteData& note) {
  XmlElement root{.name = QStringLiteral("xournal")};
  root.attributes.set(QStringLiteral("creator"), QStringLiteral("Quillet"));
  root.attributes.set(QStringLiteral("fileversion"), QStringLiteral("5"));
  const auto metadata = note.getMetadata();
  // The title element is written even without metadata, and is then empty.
  root.append(XmlElement{.name = QStringLiteral("title"), .text = metadata ? metadata->name() : QString()});
  for (const QString& stem : note.getPages(true)) {
    const auto page = note.getPage(stem);
    if (!page) continue;
    if (page->areas().empty()) {
      root.append(exportPage(note, *page, nullptr));
      continue;
    }
    for (const auto& area : page->areas()) root.append(exportPage(note, *page, &area));
  }
  return xopp_export::writeXmlDocument(root);
}

QByteArray xoppExporter(const NoteData& note) { return xopp_export::gzipCompress(buildXoppXml(note).toUtf8()); }

}  // namespace quillet
