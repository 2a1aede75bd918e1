/*
 * Turns single pad elements and backgrounds into Xournal++ XML elements. exportElement picks the
 * writer by kind; each writer starts from the attributes kept in the extra map, sets what the
 * document holds now over them and fills the remaining gaps with defaults. Positions are converted
 * to points and the converted origin is subtracted, so the results are relative to the page
 * corner. isInArea is a separate test for the caller to run first, since exportElement does not
 * look at areas.
 */
#include <quillet_api/converter/xopp_elements.h>

#include <quillet_api/converter/xopp_units.h>

#include <quillet_api/converter/xopp_image.h>
#include <quillet_api/helpers/image_type.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/area.h>

#include <record_kit/color/srgb_color.h>

#include <QRectF>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quillet::xopp_export {

namespace {

// The import writes these two keys into an element's extra map. They must stay spelled alike on
// both sides, or the kept attributes and the link and teximage kinds are lost on the way back.
const QString kType = QStringLiteral("xopp:type");
const QString kAttributes = QStringLiteral("xopp:attributes");

// An XML attribute holds only text, so each JSON kind needs a written form: true becomes "true",
// null an empty string, arrays and objects their JSON text.
QString valueText(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null: return QString();
    case JsonValue::Kind::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JsonValue::Kind::Integer: return QString::number(value.toInteger());
    case JsonValue::Kind::Double: return formatNumber(value.toDouble());
    case JsonValue::Kind::String: return value.toQString();
    default: return QString::fromStdString(value.toJsonText());
  }
}

// An empty string stands for a missing or non-string type, so callers can compare the result with
// a kind's name directly.
QString xoppType(const JsonObject& extra) {
  const JsonValue* type = extra.find(kType);
  return type && type->isString() ? type->toQString() : QString();
}

// A rectangle with its corners ordered, whatever the signs of the sizes.
QRectF box(QPointF position, double width, double height) {
  // A position at x 100 with width -30 becomes the span from 70 to 100. overlaps and contains rely
  // on left <= right and top <= bottom.
  return QRectF(position, QSizeF(width, height)).normalized();
}

// Both closed: touching borders count as overlapping.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && a.right() >= b.left() && a.top() <= b.bottom() && a.bottom() >= b.top();
}

// Closed on all sides as well, so a point on the border shared by two areas lies in both.
bool contains(const QRectF& area, QPointF p) {
  return p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() && p.y() <= area.bottom();
}

// The bounds of the points, widened on each side by half the stroke width: points from x 10 to 20
// with width 4 give 8 to 22. A stroke without points has no first point to start from and gives
// none.
std::optional<QRectF> strokeBox(const PenElement& pen) {
  if (pen.points().empty()) return std::nullopt;
  double left = pen.points().front().x(), right = left;
  double top = pen.points().front().y(), bottom = top;
  for (const auto& p : pen.points()) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  const double grow = std::fabs(pen.property().strokeWidth()) / 2;
  return QRectF(QPointF(left - grow, top - grow), QPointF(right + grow, bottom + grow));
}

// The points go into the element's text as x y pairs, the widths into one attribute that begins
// with the stroke width. exportElement calls this only for strokes with at least one point.
XmlElement exportStroke(const PenElement& pen, const JsonObject& extra, QPointF origin) {
  std::vector<PathPoint> points = pen.points().toVector();
  const double width = pen.property().strokeWidth();
  if (points.size() == 1) {
    // Xournal++ needs two points; the second one sits a hair to the right.
    const PathPoint& p = points.front();
    // The step grows with the width but is at least 0.001, so the points stay apart even at width
    // 0; width 5 gives 0.005. The copied pressure makes both ends of the dot alike.
    points.emplace_back(p.x() + std::max(std::fabs(width) * 0.001, 0.001), p.y(), p.pressure());
  }
  using xopp_units::toPoints;
  QString widths = formatNumber(toPoints(width));
  const bool pressure = std::any_of(points.begin(), points.end(), [](const PathPoint& p) { return p.pressure() != 1; });
  // Three points with pressures 1, 0.5 and 1 on a stroke 2 pt wide give the numbers 2, 2 and 1:
  // the stroke width, then one width per segment. importStroke divides the later numbers by the
  // first to get the pressures back, so the stroke width has to come first.
  if (pressure) {
    // One width per segment: the last point's pressure has no place.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      widths += u' ' + formatNumber(toPoints(width * points[i].pressure()));
  }
  XmlElement stroke{.name = QStringLiteral("stroke"), .attributes = preservedAttributes(extra)};
  // Colour and width come from the pen and replace kept values; tool and capStyle are defaults for
  // when no kept value exists.
  stroke.attributes.set(QStringLiteral("color"), colorText(pen.property().paint().previewColor()));
  stroke.attributes.set(QStringLiteral("width"), widths);
  stroke.attributes.setDefault(QStringLiteral("tool"), QStringLiteral("pen"));
  stroke.attributes.setDefault(QStringLiteral("capStyle"), QStringLiteral("round"));
  QStringList coordinates;
  coordinates.reserve(qsizetype(points.size() * 2));
  for (const auto& p : points) {
    coordinates.push_back(formatNumber(toPoints(p.x()) - toPoints(origin.x())));
    coordinates.push_back(formatNumber(toPoints(p.y()) - toPoints(origin.y())));
  }
  stroke.text = coordinates.join(u' ');
  return stroke;
}

// The span style of the label's paragraph, looked up only in its own sheet.
std::optional<DefinedSpanProperty> labelSpanStyle(const LabelElement& label) {
  if (!label.styleSheet()) return std::nullopt;
  const TextStyleSheet& sheet = label.styleSheet()->item();
  std::optional<DefinedParagraphProperty> paragraph;
  // A text element brings its own paragraph property, resolved against the sheet; other label
  // variants use the sheet's "p" style.
  if (const auto* text = std::get_if<TextElement>(&label.variant()))
    paragraph = resolveParagraphProperty(sheet, text->area().paragraph().property());
  else
    paragraph = sheet.getParagraphProperty(QStringLiteral("p"));
  if (!paragraph) return std::nullopt;
  return paragraph->span();
}

// A label whose extra map says "link" goes back as a link; any other label is written as text.
XmlElement exportLabel(const LabelElement& label, const JsonObject& extra, QPointF origin) {
  const bool link = xoppType(extra) == QLatin1String("link");
  XmlElement element{.name = link ? QStringLiteral("link") : QStringLiteral("text"),
                     .attributes = preservedAttributes(extra)};
  auto& attributes = element.attributes;
  const auto span = labelSpanStyle(label);
  // The style sheet's colour wins; the foreground serves when the sheet, the style or its colour
  // is missing.
  attributes.set(QStringLiteral("color"), colorText(span && span->color() ? *span->color() : label.foreground()));
  // In points: a kept size is one already.
  double size = 12;
  // The style sheet's size comes first, then the kept attribute, then 12, which is also what
  // importText assumes for a missing size.
  if (span && span->size()) {
    size = xopp_units::toPoints(*span->size());
  } else if (const QString* kept = attributes.find(QStringLiteral("size"))) {
    bool ok = false;
    const double number = kept->trimmed().toDouble(&ok);
    if (ok && std::isfinite(number)) size = number;
  }
  attributes.set(QStringLiteral("size"), formatNumber(size));
  using xopp_units::toPoints;
  attributes.set(QStringLiteral("x"), formatNumber(toPoints(label.position().x()) - toPoints(origin.x())));
  attributes.set(QStringLiteral("y"), formatNumber(toPoints(label.position().y()) - toPoints(origin.y())));
  attributes.setDefault(QStringLiteral("font"), QStringLiteral("Sans"));
  if (link) {
    attributes.setDefault(QStringLiteral("align"), QStringLiteral("left"));
    attributes.setDefault(QStringLiteral("url"), QString());
  }
  // Verbatim: Xournal++ keeps the line breaks of a text.
  element.text = label.text();
  return element;
}

// The archive entry that the source names as a relative URI; none for data
// URIs, outside files and missing entries.
std::optional<QByteArray> assetData(const NoteData& note, const QString& source) {
  const QUrl url(source);
  // A scheme marks data URIs and outside addresses, and an empty path names no entry.
  if (!url.isValid() || !url.scheme().isEmpty() || url.path().isEmpty()) return std::nullopt;
  // path() is percent-decoded and carries no query, so "a%20b.png" looks up the entry "a b.png".
  return note.getAsset(url.path());
}

// An image, or a TeX image when the element came from one and its data is
// PDF: Xournal++ reads TeX images as PDF and images as PNG only.
std::optional<XmlElement> exportPicture(const NoteData& note, const QString& source, QPointF position, double width,
                                        double height, const JsonObject& extra, QPointF origin) {
  auto bytes = assetData(note, source);
  if (!bytes) return std::nullopt;
  // Both conditions count: a TeX image whose data is not PDF, such as a PNG rendering, is written
  // as a plain image.
  const bool tex = xoppType(extra) == QLatin1String("teximage") && isPdf(*bytes);
  if (!tex) {
    // Without a PNG to write, the whole picture is left out instead of becoming an empty element.
    bytes = pngForXournal(*bytes);
    if (!bytes) return std::nullopt;
  }
  XmlElement element{.name = tex ? QStringLiteral("teximage") : QStringLiteral("image"),
                     .attributes = preservedAttributes(extra)};
  using xopp_units::toPoints;
  const double left = toPoints(position.x()) - toPoints(origin.x());
  const double top = toPoints(position.y()) - toPoints(origin.y());
  element.attributes.set(QStringLiteral("left"), formatNumber(left));
  element.attributes.set(QStringLiteral("top"), formatNumber(top));
  // The file holds edges, not sizes, so the size is added to the shifted corner: left 10 and width
  // 30, in points, give right 40. elementBox subtracts the edges again on import.
  element.attributes.set(QStringLiteral("right"), formatNumber(left + toPoints(width)));
  element.attributes.set(QStringLiteral("bottom"), formatNumber(top + toPoints(height)));
  if (tex) element.attributes.setDefault(QStringLiteral("text"), QString());
  element.text = QString::fromLatin1(bytes->toBase64());
  return element;
}

}  // namespace

// Null is accepted too, so the result of a lookup can be passed in unchecked.
XmlAttributes attributesOf(const JsonValue* attributes) {
  XmlAttributes out;
  if (!attributes || !attributes->isObject()) return out;
  for (const auto& [name, value] : attributes->toObject()) out.set(name, valueText(value));
  return out;
}

XmlAttributes preservedAttributes(const JsonObject& extra) { return attributesOf(extra.find(kAttributes)); }

QString colorText(SRGBColor argb) { return argb.toHexString(); }

// Strokes, images and PDFs belong to each area they touch, so one lying across two areas is
// written on both pages. Labels go by their position alone. Other kinds lie in no area; when there
// is no area they pass here and exportElement drops them.
bool isInArea(const PadElement& element, const Area* area) {
  if (!area) return true;
  const QRectF rect = box(area->position(), area->width(), area->height());
  if (const auto pen = element.as<PenElement>()) {
    const auto stroke = strokeBox(*pen);
    return stroke && overlaps(*stroke, rect);
  }
  if (const auto label = LabelElement::of(element)) return contains(rect, label->position());
  if (const auto image = element.as<ImageElement>())
    return overlaps(box(image->position(), image->width(), image->height()), rect);
  if (const auto pdf = element.as<PdfElement>())
    return overlaps(box(pdf->position(), pdf->width(), pdf->height()), rect);
  return false;
}

// The type is set to "solid" over any kept value, the one type importBackground turns into a
// background. A null background is allowed and gives plain white.
XmlElement exportBackground(const Background* background) {
  XmlElement element{.name = QStringLiteral("background")};
  if (background) element.attributes = preservedAttributes(background->extra());
  auto& attributes = element.attributes;
  attributes.set(QStringLiteral("type"), QStringLiteral("solid"));
  const TextureBackground* texture = background ? background->as<TextureBackground>() : nullptr;
  if (!texture) {
    // Set, not defaulted, so a kept colour or style does not survive once there is no texture.
    attributes.set(QStringLiteral("color"), colorText(SRGBColor(0xFFFFFFFF)));
    attributes.set(QStringLiteral("style"), QStringLiteral("plain"));
    return element;
  }
  const PatternTexture& pattern = texture->texture().pattern();
  attributes.set(QStringLiteral("color"), colorText(pattern.boxColor()));
  // The spacing can only tell ruled, lined and plain apart, not graph or dotted. The result is
  // therefore a default, and a style kept from the import stays.
  const QString style = pattern.boxXSpace() > 0 && pattern.boxYSpace() > 0 ? QStringLiteral("ruled")
                        : pattern.boxYSpace() > 0                          ? QStringLiteral("lined")
                                                                           : QStringLiteral("plain");
  attributes.setDefault(QStringLiteral("style"), style);
  return element;
}

std::optional<XmlElement> exportElement(const NoteData& note, const PadElement& element, QPointF origin) {
  const JsonObject& extra = element.extra();
  if (const auto pen = element.as<PenElement>()) {
    // This leaves exportStroke with at least one point, so a written stroke has two or more.
    if (pen->points().empty()) return std::nullopt;
    return exportStroke(*pen, extra, origin);
  }
  if (const auto label = LabelElement::of(element)) return exportLabel(*label, extra, origin);
  if (const auto image = element.as<ImageElement>())
    return exportPicture(note, image->source(), image->position(), image->width(), image->height(), extra, origin);
  if (const auto pdf = element.as<PdfElement>()) {
    // Only PDF elements that came from TeX images belong in the file.
    if (xoppType(extra) != QLatin1String("teximage")) return std::nullopt;
    return exportPicture(note, pdf->source(), pdf->position(), pdf->width(), pdf->height(), extra, origin);
  }
  return std::nullopt;
}

}  // namespace quillet::xopp_export
