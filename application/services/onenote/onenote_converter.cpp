/*
 * Turns a parsed OneNote section or notebook into a NoteData document. Converter walks the section
 * groups down to the pages, and a PageBuilder lays each page out from top to bottom: content is
 * appended to one element list, and the height it used decides where the next piece goes. Images,
 * PDFs and attachments are stored in the builder's own copy of the document, which Converter must
 * take back before it adds the page. Lengths arrive in half inches or ink units and leave as
 * pixels at 96 to the inch. Details without a field of their own are kept under "onenote:" keys.
 */
#include <application/services/onenote/onenote_converter.h>

#include <application/models/document_defaults.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/models/background/background.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/table/table_element.h>
#include <quillet_api/models/table/table_limits.h>
#include <record_kit/core/unique_id.h>
#include <record_kit/json/json_value.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace quillet {

namespace {

using namespace onenote;

// Half an inch at 96 pixels to the inch. An outline width of 13 half inches therefore becomes 624
// pixels.
constexpr double kHalfInch = 48;
// There are 2540 ink units to an inch, each a hundredth of a millimetre, so 2540 of them become 96
// pixels.
constexpr double kInkUnit = 0.03779527559055118;  // 96 / 2540
constexpr double kDefaultOutlineWidth = 13 * kHalfInch;
// Fixed for every row, whatever its cells hold. The grid, the cell texts and the height reported
// for the table all use it and have to agree.
constexpr double kRowHeight = 32;

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::optional<QString> qs(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

JsonValue stringList(const QStringList& items) {
  std::vector<JsonValue> values;
  for (const QString& item : items) values.emplace_back(item);
  return JsonValue(JsonArray(std::move(values)));
}

using Entries = std::vector<JsonObject::Entry>;

// An absent value leaves no key at all, while a value that is present but empty is still written.
void putIfPresent(Entries& entries, const char* key, const std::optional<std::string>& value) {
  if (value) entries.emplace_back(QString::fromUtf8(key), JsonValue(qs(*value)));
}

// Sizes are stored in half points and default to 18, which gives 18 / 2 * 96 / 72 = 12 pixels. The
// clamp keeps extreme sizes between 1 and 512.
double fontSize(const OneNoteTextStyle& style) {
  const double halfPoints = style.fontSize ? double(*style.fontSize) : 18.0;
  return std::clamp(halfPoints / 2 * 96 / 72, 1.0, 512.0);
}

DefinedSpanProperty spanProperty(const OneNoteTextStyle& style) {
  return DefinedSpanProperty({.size = fontSize(style),
                              .fontWeight = style.bold ? 6 : 3,
                              .lineThrough = style.strikethrough,
                              .underline = style.underline,
                              .italic = style.italic});
}

// Looks for the word anywhere in the text, in any case. The first match wins, and text that names
// none of the three, empty text included, aligns left.
HorizontalAlignment alignmentOf(const std::string& text) {
  const QString lower = qs(text).toLower();
  if (lower.contains(u"center")) return HorizontalAlignment::center;
  if (lower.contains(u"right")) return HorizontalAlignment::right;
  if (lower.contains(u"justify")) return HorizontalAlignment::justify;
  return HorizontalAlignment::left;
}

InlineSpan inlineSpan(const QString& text, const OneNoteTextStyle& style) {
  if (style.mathFormatting) return MathTextSpan({.text = text, .property = spanProperty(style)});
  return TextSpan({.text = text, .property = spanProperty(style)});
}

// Splits the text into styled spans. Run i starts at textRunIndices[i] and ends at the next index,
// or at the end of the text, and text outside the runs takes the paragraph style. With 10
// characters, indices 3 and 7 and two styles, the spans are 0 to 3 in the paragraph style, 3 to 7
// in the first run style and 7 to 10 in the second.
std::vector<InlineSpan> createSpans(const OneNoteRichText& richText) {
  const QString text = qs(richText.text);
  const qsizetype n = text.size();
  if (richText.textRunIndices.empty() || richText.textRunStyles.empty())
    return {inlineSpan(text, richText.paragraphStyle)};
  std::vector<InlineSpan> spans;
  const std::size_t count = std::min(richText.textRunIndices.size(), richText.textRunStyles.size());
  // Keeps an index between the end of the previous span and the end of the text, so spans never
  // overlap or run backwards. An index that is too small gives an empty run, which is skipped.
  // Positions count the UTF-16 units of the QString.
  const auto clamped = [n](std::uint32_t index, qsizetype low) {
    return std::clamp<qsizetype>(qsizetype(std::min<std::uint64_t>(index, std::uint64_t(n))), low, n);
  };
  qsizetype a = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const qsizetype b = clamped(richText.textRunIndices[i], a);
    if (a < b) spans.push_back(inlineSpan(text.mid(a, b - a), richText.paragraphStyle));
    const qsizetype e =
        i + 1 < richText.textRunIndices.size() ? clamped(richText.textRunIndices[i + 1], b) : n;
    if (b < e) spans.push_back(inlineSpan(text.mid(b, e - b), richText.textRunStyles[i]));
    a = e;
  }
  // Reached when there are more indices than styles: the text behind the last styled run still has
  // to appear.
  if (a < n) spans.push_back(inlineSpan(text.mid(a), richText.paragraphStyle));
  return spans;
}

// Packs the channels with alpha in the top byte, so opaque red becomes 0xFFFF0000.
std::uint32_t oneNoteColor(const OneNoteColor& color) {
  return std::uint32_t(color.alpha) << 24 | std::uint32_t(color.red) << 16 | std::uint32_t(color.green) << 8 |
         std::uint32_t(color.blue);
}

// --- plain text, for table cells ---

QString joinNonEmpty(const QStringList& parts) {
  // Blank parts are dropped so that they leave no doubled spaces. The parts that stay are joined
  // as they are, untrimmed.
  QStringList kept;
  for (const QString& part : parts)
    if (!part.trimmed().isEmpty()) kept.push_back(part);
  return kept.join(u' ');
}

// Declared ahead because the functions call each other in a circle: an element holds contents, a
// table among them holds cells, and cells hold elements again.
QString outlineElementText(const OneNoteOutlineElement& element);

// A stroke without recognized text adds an empty part, which the join then drops.
QString inkText(const OneNoteInk& ink) {
  QStringList parts;
  for (const OneNoteInkStroke& stroke : ink.strokes) parts.push_back(qs(stroke.recognizedText.value_or("")));
  for (const OneNoteInk& child : ink.children) parts.push_back(inkText(child));
  return joinNonEmpty(parts);
}

QString outlineItemText(const OneNoteOutlineItem& item) {
  if (item.isElement()) return outlineElementText(item.asElement());
  QStringList parts;
  for (const OneNoteOutlineItem& child : item.asGroup().items) parts.push_back(outlineItemText(child));
  return parts.join(u' ');
}

// Reduces content of any kind to one run of text, since a table cell is given a single text
// element. A table inside a cell is flattened row by row.
QString contentText(const OneNoteContent& content) {
  if (content.isRichText()) return qs(content.asRichText().text);
  if (content.isTable()) {
    QStringList rows;
    for (const OneNoteTableRow& row : content.asTable().rows) {
      QStringList cells;
      for (const OneNoteTableCell& cell : row.cells) {
        QStringList parts;
        for (const OneNoteOutlineElement& element : cell.contents) parts.push_back(outlineElementText(element));
        cells.push_back(parts.join(u' '));
      }
      rows.push_back(cells.join(u' '));
    }
    return rows.join(u' ');
  }
  if (content.isImage()) {
    const OneNoteImage& image = content.asImage();
    // Alt text wins whenever it is present, even when empty. OCR text is used only when there is
    // no alt text.
    return qs(image.altText ? *image.altText : image.ocrText.value_or(""));
  }
  if (content.isEmbeddedFile()) return qs(content.asEmbeddedFile().fileName);
  if (content.isInk()) return inkText(content.asInk());
  return QString();
}

QString outlineElementText(const OneNoteOutlineElement& element) {
  QStringList parts;
  for (const OneNoteContent& content : element.contents) parts.push_back(contentText(content));
  for (const OneNoteOutlineItem& child : element.children) parts.push_back(outlineItemText(child));
  return joinNonEmpty(parts);
}

// --- ink ---

std::vector<QPointF> decodeInkPath(const std::vector<OneNoteInkPoint>& path) {
  std::vector<QPointF> points;
  points.reserve(path.size());
  QPointF at;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const QPointF step(path[i].x, path[i].y);
    // The first point is absolute and each later one is a step from the point before it: (10, 10),
    // (2, 0), (0, 3) becomes (10, 10), (12, 10), (12, 13).
    at = i == 0 ? step : at + step;
    points.push_back(at);
  }
  return points;
}

// The stored colour has red in its lowest byte, so red and blue trade places on the way to
// alpha-first order. Transparency counts the other way from alpha: 55 gives an alpha of 200. A
// stroke with neither value is opaque black.
std::uint32_t inkColor(const OneNoteInkStroke& stroke) {
  const std::uint32_t c = stroke.color.value_or(0);
  const std::uint32_t t = stroke.transparency.value_or(0);
  return (255 - t) << 24 | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF);
}

// For pen tip 1 the larger of width and height counts, otherwise the width alone. The sign is
// dropped, so 100 units give about 3.8 pixels either way.
double inkStrokeWidth(const OneNoteInkStroke& stroke) {
  const double width = stroke.penTip == std::uint8_t(1) ? std::max(stroke.width, stroke.height) : stroke.width;
  return std::abs(width) * kInkUnit;
}

// Replaces NaN and infinity, for which JSON has no number.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

namespace onenote_convert {

// Takes what follows the last slash and then the last dot, in lower case, and keeps only letters a
// to z and digits. "Photo.JPG" gives "jpg", a bare "png" passes through unchanged, and a name with
// nothing left gives "bin".
QString fileExtension(const std::optional<QString>& name) {
  if (!name) return QStringLiteral("bin");
  QString part = name->mid(name->lastIndexOf(u'/') + 1);
  part = part.mid(part.lastIndexOf(u'.') + 1).toLower();
  QString clean;
  for (const QChar c : part)
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) clean.push_back(c);
  return clean.isEmpty() ? QStringLiteral("bin") : clean;
}

// Makes a title or section name fit to be part of a page name: "a/b..c" becomes "a-b…c". The
// result can be empty, so callers check for that.
QString sanitizedNamePart(const QString& text) {
  QString clean;
  for (const QChar c : text) {
    if (c == u'/' || c == u'\\') clean.push_back(u'-');
    else if (c.category() != QChar::Other_Control) clean.push_back(c);
  }
  // Runs after the control characters are gone, so two dots that had one between them are caught
  // as well.
  static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
  clean.replace(dots, QStringLiteral("…"));
  return clean;
}

// Working state for one page. The document is a reference to the builder's, so stored assets
// outlast this object, while the elements and backgrounds are moved out at the end. The add
// methods return the height they used, except addInkAt and addOutlineItem, which return an
// absolute y, and addOutline, which returns nothing.
struct PageBuilder::Parts {
  NoteData& document;
  const OneNotePrintouts& printouts;
  std::vector<PadElement> elements;
  std::vector<Background> backgrounds;

  QString storeImage(const QByteArray& bytes, const QString& extension) {
    auto [stored, path] = importImage(document, bytes, extension);
    // The import returns a changed document. Without keeping it, the path handed back would name
    // an asset this document lacks.
    document = std::move(stored);
    return path;
  }

  double addPlainText(const QString& text, QPointF position, double width, JsonObject extra) {
    elements.push_back(TextElement({
        .id = createUniqueId(),
        .position = position,
        .area = TextArea({.areaProperty = AreaProperty({.alignment = VerticalAlignment::top}),
                          .paragraph = TextParagraph({.property = UndefinedParagraphProperty(),
                                                      .textSpans = {TextSpan({.text = text})}})}),
        // Wraps at the width of its place, not after every few letters.
        .constraint = ElementConstraint({.size = std::max(width, 1.0), .length = 0, .includeArea = true}),
        .extra = std::move(extra),
    }));
    // A flat height, whatever the length of the text.
    return 24;
  }

  double addImage(const OneNoteImage& image, QPointF position, double width) {
    // An image without bytes is shown by its label instead, marked with a key. Without a label it
    // adds nothing and takes no height.
    if (!image.data || image.data->empty()) {
      const std::optional<std::string>& label = image.altText ? image.altText : image.ocrText;
      if (!label || label->empty()) return 0;
      return addPlainText(qs(*label), position, width,
                          JsonObject::fromUniqueEntries({{QStringLiteral("onenote:image"), JsonValue(true)}}));
    }
    // The image's own extension goes before the one in its file name.
    const QString extension = fileExtension(image.extension ? qs(image.extension) : qs(image.fileName));
    // The layout size goes before the picture size. With neither, an image is 4 by 3 half inches,
    // which is 192 by 144 pixels.
    const double w = double(image.layoutMaxWidth ? *image.layoutMaxWidth
                                                 : image.pictureWidth ? *image.pictureWidth : 4.0f) * kHalfInch;
    const double h = double(image.layoutMaxHeight ? *image.layoutMaxHeight
                                                  : image.pictureHeight ? *image.pictureHeight : 3.0f) * kHalfInch;
    // An offset replaces the flow position and is not added to it, and each axis is decided on its
    // own.
    const QPointF at(image.offsetHorizontal ? *image.offsetHorizontal * kHalfInch : position.x(),
                     image.offsetVertical ? *image.offsetVertical * kHalfInch : position.y());
    const QByteArray bytes(reinterpret_cast<const char*>(image.data->data()), qsizetype(image.data->size()));
    Entries keys;
    putIfPresent(keys, "onenote:filename", image.fileName);
    putIfPresent(keys, "onenote:altText", image.altText);
    putIfPresent(keys, "onenote:ocrText", image.ocrText);
    // A printout is looked up by the bytes of its XPS file. It is placed as a page of the matching
    // PDF, and only if there is such a PDF and the image names the page it displays. Otherwise no
    // element is made for it.
    if (extension == u"xps") {
      const auto found = printouts.find(bytes);
      if (found != printouts.end() && found.value() && image.displayedPageNumber) {
        auto [stored, path] = importPdf(document, *found.value());
        document = std::move(stored);
        keys.emplace_back(QStringLiteral("onenote:displayedPageNumber"),
                          JsonValue(std::int64_t(*image.displayedPageNumber)));
        // The page number is an unsigned 32-bit value, so it is capped before the cast to keep it
        // from turning negative.
        elements.push_back(PdfElement({.id = createUniqueId(),
                                       .position = at,
                                       .source = path,
                                       .page = int(std::min<std::uint32_t>(*image.displayedPageNumber,
                                                                           std::numeric_limits<int>::max())),
                                       .width = w,
                                       .height = h,
                                       .extra = JsonObject::fromUniqueEntries(std::move(keys))}));
      }
    } else if (image.isBackground) {
      const QString path = storeImage(bytes, extension);
      // One entry here is enough for convert to leave out the default page background.
      backgrounds.push_back(ImageBackground({.source = path,
                                             .width = w,
                                             .height = h,
                                             .scaleX = 1,
                                             .scaleY = 1,
                                             .extra = JsonObject::fromUniqueEntries(std::move(keys))}));
    } else {
      const QString path = storeImage(bytes, extension);
      putIfPresent(keys, "onenote:hyperlink", image.hyperlink);
      elements.push_back(ImageElement({.id = createUniqueId(),
                                       .position = at,
                                       .source = path,
                                       .width = w,
                                       .height = h,
                                       .extra = JsonObject::fromUniqueEntries(std::move(keys))}));
    }
    // An image with an offset on either axis stands outside the flow and takes no height, so the
    // content after it is not pushed down.
    return !image.offsetHorizontal && !image.offsetVertical ? h : 0;
  }

  double addEmbeddedFile(const OneNoteEmbeddedFile& file, QPointF position, double width) {
    // The reader's file type is a kind ("Unknown", "Audio", "Video"): the
    // file's own name says better what it is.
    const QString extension =
        fileExtension(!file.fileName.empty() ? qs(file.fileName) : qs(file.fileType));
    const QByteArray bytes(reinterpret_cast<const char*>(file.data.data()), qsizetype(file.data.size()));
    // The name is made from the bytes and the extension alone, so a file attached twice resolves
    // to one path and is stored once.
    const QString path = QStringLiteral("attachments/") + getAssetFileName(bytes, extension);
    if (!document.getAsset(path)) document = document.setAsset(path, bytes);
    const QPointF at(file.offsetHorizontal ? *file.offsetHorizontal * kHalfInch : position.x(),
                     file.offsetVertical ? *file.offsetVertical * kHalfInch : position.y());
    // The attachment shows up as a line of text, and its asset path lives only in the extra data.
    addPlainText(QStringLiteral("📎 ") + qs(file.fileName), at, width,
                 JsonObject::fromUniqueEntries({
                     {QStringLiteral("onenote:attachment"), JsonValue(path)},
                     {QStringLiteral("onenote:fileType"), JsonValue(qs(file.fileType))},
                     {QStringLiteral("onenote:size"), JsonValue(QString::number(file.size))},
                 }));
    // Repeats the height that addPlainText gives, but only for a file that stands in the flow.
    return !file.offsetHorizontal && !file.offsetVertical ? 24 : 0;
  }

  // Adds one pen element for each stroke with points, then does the same for the child drawings,
  // and returns the lowest y reached. Embedded ink is shifted so that the corner of its box lands
  // on the position: a box starting at x = 1000 moves 37.8 pixels left. Other ink keeps its
  // coordinates and adds its own offset to the position.
  double addInkAt(const OneNoteInk& ink, QPointF position, bool embedded,
                  const std::optional<OneNoteInkBoundingBox>& fallbackBox, double displayScale = kInkUnit) {
    // The drawing's own box goes first, and the borrowed one serves only a drawing without.
    // displayScale applies to that borrowed box alone, as the points below are scaled by kInkUnit.
    const std::optional<OneNoteInkBoundingBox>& box = ink.boundingBox ? ink.boundingBox : fallbackBox;
    const double k = ink.boundingBox ? kInkUnit : displayScale;
    QPointF origin;
    if (embedded) {
      origin = position - (box ? QPointF(box->x * k, box->y * k) : QPointF());
    } else {
      origin = position + QPointF(ink.offsetHorizontal.value_or(0) * kHalfInch, ink.offsetVertical.value_or(0) * kHalfInch);
    }
    // With a box, embedded ink takes up the box's height even if no stroke reaches that far down.
    double bottom = embedded && box ? position.y() + box->height * k : origin.y();
    for (const OneNoteInkStroke& stroke : ink.strokes) {
      const std::vector<QPointF> path = decodeInkPath(stroke.path);
      // A stroke without points would make an element with nothing to draw.
      if (path.empty()) continue;
      std::vector<PathPoint> points;
      points.reserve(path.size());
      for (const QPointF& p : path) {
        const PathPoint point(origin.x() + p.x() * kInkUnit, origin.y() + p.y() * kInkUnit, 1);
        // Points may lie below the box, and what follows must still start beneath them.
        bottom = std::max(bottom, point.y());
        points.push_back(point);
      }
      Entries keys;
      if (stroke.penTip) keys.emplace_back(QStringLiteral("onenote:penTip"), JsonValue(int(*stroke.penTip)));
      keys.emplace_back(QStringLiteral("onenote:embeddedInk"), JsonValue(embedded));
      keys.emplace_back(QStringLiteral("onenote:inkWidth"), JsonValue(finiteOr(stroke.width, 0)));
      keys.emplace_back(QStringLiteral("onenote:inkHeight"), JsonValue(finiteOr(stroke.height, 0)));
      if (stroke.transparency)
        keys.emplace_back(QStringLiteral("onenote:transparency"), JsonValue(int(*stroke.transparency)));
      putIfPresent(keys, "onenote:recognizedText", stroke.recognizedText);
      elements.push_back(PenElement({
          .id = createUniqueId(),
          .points = List<PathPoint>(std::move(points)),
          .property = PenProperty({.strokeWidth = finiteOr(inkStrokeWidth(stroke), 1),
                                   .thinning = 0,
                                   .paint = SolidElementPaint({.color = SRGBColor(inkColor(stroke)), .blur = 0}),
                                   .fillPaint = SolidElementPaint({.color = SRGBColor(), .blur = 0}),
                                   .smoothing = 0,
                                   .streamline = 0}),
          .extra = JsonObject::fromUniqueEntries(std::move(keys)),
      }));
    }
    // Children start from the same position, not from this drawing's origin, because each call
    // works out its own shift. A child without a box takes the nearest one above it and so moves
    // together with its parent.
    const std::optional<OneNoteInkBoundingBox>& childFallback = ink.boundingBox ? ink.boundingBox : fallbackBox;
    for (const OneNoteInk& child : ink.children)
      bottom = std::max(bottom, addInkAt(child, position, embedded, childFallback));
    return bottom;
  }

  // Turns the absolute bottom into a height. Ink that lies wholly above the position gives 0 and
  // does not pull later content up.
  double addInk(const OneNoteInk& ink, QPointF position, bool embedded) {
    return std::max(addInkAt(ink, position, embedded, ink.boundingBox) - position.y(), 0.0);
  }

  // Sets ink and spaces out like words: the cursor moves right, and a line break moves down by the
  // tallest thing on the line. With a width of 100 and two drawings of 60 by 20, the second would
  // end at 120 and so starts a new line at y = 20.
  double addEmbeddedObjects(const std::vector<OneNoteEmbeddedObject>& objects, QPointF origin, double width) {
    double cursor = origin.x(), lineTop = origin.y(), lineHeight = 0, bottom = origin.y();
    // A line with nothing on it still moves down by 16, so repeated breaks leave visible room.
    const auto newLine = [&] {
      lineTop += std::max(lineHeight, 16.0);
      cursor = origin.x();
      lineHeight = 0;
    };
    for (const OneNoteEmbeddedObject& object : objects) {
      if (object.isInk()) {
        const OneNoteEmbeddedInk& embedded = object.asInk();
        // Both boxes are in ink units: the one the line gives the ink is
        // scaled like the drawing's own.
        double iw = 0, ih = 0;
        // The same choice of box that addInkAt makes, so the room kept on the line fits the
        // drawing placed there.
        if (const auto& box = embedded.drawing.boundingBox ? embedded.drawing.boundingBox : embedded.boundingBox) {
          iw = finiteOr(box->width, 0) * kInkUnit;
          ih = finiteOr(box->height, 0) * kInkUnit;
        }
        // The first drawing on a line is never wrapped. One wider than the whole line would
        // otherwise leave an empty line above it and still not fit.
        if (cursor > origin.x() && std::isfinite(width) && cursor + iw > origin.x() + width) newLine();
        addInkAt(embedded.drawing, QPointF(cursor, lineTop), true, embedded.boundingBox);
        cursor += iw;
        lineHeight = std::max(lineHeight, ih);
        bottom = std::max(bottom, lineTop + ih);
      } else if (object.isInkSpace()) {
        // Spaces are measured in half inches, unlike the ink boxes above.
        cursor += object.asInkSpace().width * kHalfInch;
        lineHeight = std::max(lineHeight, double(object.asInkSpace().height) * kHalfInch);
      } else {
        // An object that is neither ink nor space ends the line.
        newLine();
      }
    }
    // The last line has no break behind it, so its height is counted here. This also covers a line
    // of spaces only.
    bottom = std::max(bottom, lineTop + lineHeight);
    return std::max(bottom - origin.y(), 16.0);
  }

  double addRichText(const OneNoteRichText& richText, QPointF position, double width) {
    const double before = richText.paragraphSpaceBefore * kHalfInch;
    const double after = richText.paragraphSpaceAfter * kHalfInch;
    // A paragraph with embedded objects is laid out from those alone, and its text is not read.
    if (!richText.embeddedObjects.empty())
      return before + addEmbeddedObjects(richText.embeddedObjects, position + QPointF(0, before), width) + after;
    // An empty paragraph adds no element but keeps its spacing.
    if (richText.text.empty()) return before + after;
    std::vector<InlineSpan> spans = createSpans(richText);
    // The largest run style sizes the whole paragraph, so mixed sizes give too much room and not
    // too little.
    const OneNoteTextStyle* sizing = &richText.paragraphStyle;
    if (!richText.textRunStyles.empty()) {
      sizing = &richText.textRunStyles.front();
      for (const OneNoteTextStyle& style : richText.textRunStyles)
        if (fontSize(style) > fontSize(*sizing)) sizing = &style;
    }
    const double f = fontSize(*sizing);
    const QString text = qs(richText.text);
    // Estimates the lines without measuring text: a character counts as 0.55 of the font size, and
    // line breaks set the minimum. At 12 pixels, 200 characters in a width of 624 take 1320 / 624,
    // rounded up to 3 lines, and 3 * 14.4 = 43.2 pixels. The width is at least 1 here, as
    // addOutlineItem sees to.
    const double lines = std::max(double(text.count(u'\n') + 1), std::ceil(text.size() * std::max(0.55 * f, 1.0) / width));
    const double total = before + after + lines * std::max(1.2 * f, 1.0);
    Entries keys{{QStringLiteral("onenote:paragraphSpaceBefore"), JsonValue(before)},
                 {QStringLiteral("onenote:paragraphSpaceAfter"), JsonValue(after)}};
    putIfPresent(keys, "onenote:font", richText.paragraphStyle.font);
    // The spacing lies outside the element: it starts below the space before, and its length
    // leaves out both spaces.
    elements.push_back(TextElement({
        .id = createUniqueId(),
        .position = position + QPointF(0, before),
        .area = TextArea({.areaProperty = AreaProperty({.alignment = VerticalAlignment::top}),
                          .paragraph = TextParagraph({.property = DefinedParagraphProperty(
                                                          {.span = spanProperty(richText.paragraphStyle),
                                                           .alignment = alignmentOf(richText.paragraphAlignment)}),
                                                      .textSpans = List<InlineSpan>(std::move(spans))})}),
        .constraint = ElementConstraint({.size = width, .length = std::max(total - before - after, 1.0), .includeArea = false}),
        .extra = JsonObject::fromUniqueEntries(std::move(keys)),
    }));
    return std::max(total, 16.0);
  }

  double addTable(const OneNoteTable& table, QPointF origin, double width) {
    // Sized by the rows and cells that are there, never by the stored
    // counts alone, and within the table element's own limits.
    std::int64_t columns = 0;
    // The longest row sets the number of columns, and shorter rows are filled up with empty cells.
    for (const OneNoteTableRow& row : table.rows) columns = std::max<std::int64_t>(columns, row.cells.size());
    columns = std::min(columns, kMaxTableColumns);
    std::int64_t rows = std::min<std::int64_t>(table.rows.size(), kMaxTableRows);
    // Columns are capped first, and then rows give way until their product fits the cell limit.
    if (columns > 0) rows = std::min(rows, kMaxTableCells / columns);
    if (rows < 1 || columns < 1) return 0;
    double tableWidth = width;
    if (!table.columnWidths.empty()) {
      double sum = 0;
      for (const float w : table.columnWidths) sum += w;
      // Stored widths can make the table narrower than the room it has, never wider.
      if (std::isfinite(sum) && sum > 0) tableWidth = std::min(width, sum * kHalfInch);
    }
    std::vector<double> sizes;
    // The widths serve as shares, and only if there is one for each column; otherwise the columns
    // are equal. Every share stays above zero, so the division by their total further down is
    // sound.
    if (std::int64_t(table.columnWidths.size()) == columns) {
      for (const float w : table.columnWidths) sizes.push_back(std::isfinite(w) ? std::max(double(w), 0.01) : 1.0);
    } else {
      sizes.assign(std::size_t(columns), 1.0);
    }
    double total = 0;
    for (const double s : sizes) total += s;
    std::vector<TableCellProperty> cells;
    cells.reserve(std::size_t(rows * columns));
    for (std::int64_t k = 0; k < rows * columns; ++k) {
      // Cells are listed row by row: with 3 columns, k = 5 is row 1, column 2.
      const std::size_t r = std::size_t(k / columns), c = std::size_t(k % columns);
      // A fill of 0 has zero alpha, so cells without a colour, and those a short row lacks, are
      // transparent.
      std::uint32_t fill = 0;
      if (c < table.rows[r].cells.size() && table.rows[r].cells[c].backgroundColor)
        fill = oneNoteColor(*table.rows[r].cells[c].backgroundColor);
      cells.push_back(TableCellProperty({.fillColor = SRGBColor(fill)}));
    }
    std::vector<JsonValue> storedWidths;
    for (const float w : table.columnWidths) storedWidths.emplace_back(finiteOr(w, 0));
    // Kept in a variable because the cell texts below name their table by it.
    const QString id = createUniqueId();
    elements.push_back(TableElement({
        .id = id,
        .firstPosition = origin,
        .secondPosition = origin + QPointF(tableWidth, kRowHeight * double(rows)),
        .rows = int(rows),
        .columns = int(columns),
        .border = TableBorderProperty({.width = table.bordersVisible ? 1.0 : 0.0}),
        .columnSizes = List<double>(sizes),
        .cells = List<TableCellProperty>(std::move(cells)),
        .extra = JsonObject::fromUniqueEntries({
            {QStringLiteral("onenote:tableRows"), JsonValue(std::int64_t(table.rowCount))},
            {QStringLiteral("onenote:tableColumns"), JsonValue(std::int64_t(table.columnCount))},
            {QStringLiteral("onenote:tableBordersVisible"), JsonValue(table.bordersVisible)},
            {QStringLiteral("onenote:columnWidths"), JsonValue(JsonArray(std::move(storedWidths)))},
        }),
    }));
    double left = 0;
    // Goes column by column so that left grows once for each column. Shares of 1 and 3 in a table
    // 192 wide give columns of 48 and 144.
    for (std::int64_t i = 0; i < columns; ++i) {
      const double columnWidth = sizes[std::size_t(i)] * tableWidth / total;
      for (std::int64_t j = 0; j < rows; ++j) {
        const OneNoteTableRow& row = table.rows[std::size_t(j)];
        if (std::size_t(i) >= row.cells.size()) continue;
        QStringList parts;
        for (const OneNoteOutlineElement& element : row.cells[std::size_t(i)].contents)
          parts.push_back(outlineElementText(element));
        const QString text = parts.join(u'\n').trimmed();
        if (text.isEmpty()) continue;
        // Cell text is an element of its own above the table, set in by 6 pixels; taking 12 off
        // the width leaves the same margin on the right.
        elements.push_back(TextElement({
            .id = createUniqueId(),
            .position = origin + QPointF(left + 6, kRowHeight * double(j) + 6),
            .area = TextArea({.areaProperty = AreaProperty({.alignment = VerticalAlignment::top}),
                              .paragraph = TextParagraph({.property = UndefinedParagraphProperty(),
                                                          .textSpans = {TextSpan({.text = text})}})}),
            .constraint = ElementConstraint({.size = std::max(columnWidth - 12, 1.0), .length = 20, .includeArea = false}),
            .extra = JsonObject::fromUniqueEntries({
                {QStringLiteral("onenote:table"), JsonValue(id)},
                {QStringLiteral("onenote:tableRow"), JsonValue(std::int64_t(j))},
                {QStringLiteral("onenote:tableColumn"), JsonValue(std::int64_t(i))},
            }),
        }));
      }
      left += columnWidth;
    }
    return kRowHeight * double(rows);
  }

  double addContent(const OneNoteContent& content, QPointF position, double width) {
    if (content.isRichText()) return addRichText(content.asRichText(), position, width);
    if (content.isTable()) return addTable(content.asTable(), position, width);
    if (content.isImage()) return addImage(content.asImage(), position, width);
    if (content.isEmbeddedFile()) return addEmbeddedFile(content.asEmbeddedFile(), position, width);
    // Ink inside an outline is placed by its box. Ink directly on the page goes through convert
    // and keeps its coordinates.
    if (content.isInk()) return addInk(content.asInk(), position, true);
    return 0;
  }

  // Adds up the steps from entry 1 to the level; entry 0 is not counted and a missing entry counts
  // as 0.75. Level 2 with indents {0, 0.5} gives (0.5 + 0.75) * 48 = 60 pixels, and level 0 gives
  // none.
  static double outlineIndent(const std::vector<float>& indents, int level) {
    double sum = 0;
    for (int i = 1; i <= level; ++i) sum += std::size_t(i) < indents.size() ? double(indents[std::size_t(i)]) : 0.75;
    return sum * kHalfInch;
  }

  // Places an item with all that hangs below it and returns the y where the next one starts.
  // Contents come first, then the children, each starting where the one before ended.
  double addOutlineItem(const OneNoteOutlineItem& item, QPointF position, double width, const std::vector<float>& indents,
                        int level) {
    double y = position.y();
    if (item.isGroup()) {
      const OneNoteOutlineGroup& group = item.asGroup();
      for (const OneNoteOutlineItem& child : group.items)
        y = addOutlineItem(child, QPointF(position.x(), y), width, indents, level + group.childLevel);
      return y;
    }
    const OneNoteOutlineElement& element = item.asElement();
    const double indent = outlineIndent(indents, level);
    // Deep indents can use up the whole width. The minimum of 1 keeps the line estimate from
    // dividing by zero.
    const double available = std::max(width - indent, 1.0);
    for (const OneNoteContent& content : element.contents)
      y += addContent(content, QPointF(position.x() + indent, y), available);
    // Children get the outline's own x, not the indented one: their level already yields the full
    // indent, which would otherwise count twice.
    for (const OneNoteOutlineItem& child : element.children)
      y = addOutlineItem(child, QPointF(position.x(), y), width, indents, level + element.childLevel);
    return y;
  }

  void addOutline(const OneNoteOutline& outline) {
    const double width = double(outline.layoutMaxWidth.value_or(13)) * kHalfInch;
    const double x = double(outline.offsetHorizontal.value_or(0)) * kHalfInch;
    double y = double(outline.offsetVertical.value_or(0)) * kHalfInch;
    // A width that is not finite or not positive falls back to the 624 pixels that an absent one
    // also gives.
    for (const OneNoteOutlineItem& item : outline.items)
      y = addOutlineItem(item, QPointF(x, y), std::isfinite(width) && width > 0 ? width : kDefaultOutlineWidth,
                         outline.indents, outline.childLevel);
  }
};

PageBuilder::PageBuilder(NoteData document, const OneNotePrintouts& printouts)
    : document_(std::move(document)), printouts_(printouts) {}

// Builds the page without adding it to the document. Assets are stored in document_ along the way,
// so the caller has to fetch the document afterwards. Content outside outlines starts at the top
// left corner and is moved only by its own offsets; the heights it returns are ignored, so such
// pieces do not stack.
DocumentPage PageBuilder::convert(const OneNotePage& page) {
  Parts parts{document_, printouts_, {}, {}};
  for (const OneNotePageContent& content : page.contents) {
    if (content.isOutline()) parts.addOutline(content.asOutline());
    else if (content.isImage()) parts.addImage(content.asImage(), QPointF(), kDefaultOutlineWidth);
    else if (content.isEmbeddedFile()) parts.addEmbeddedFile(content.asEmbeddedFile(), QPointF(), kDefaultOutlineWidth);
    else if (content.isInk()) parts.addInk(content.asInk(), QPointF(), false);
  }
  // Everything goes into a single layer, in the order in which it was added.
  return DocumentPage({
      .layers = {DocumentLayer({.id = createUniqueId(),
                                .name = QStringLiteral("OneNote"),
                                .content = List<PadElement>(std::move(parts.elements))})},
      .backgrounds = parts.backgrounds.empty() ? DocumentDefaults::createPage().backgrounds()
                                               : List<Background>(std::move(parts.backgrounds)),
  });
}

}  // namespace onenote_convert

namespace {

// Collects pages into one growing document. Sections are added first and finish comes last,
// because it returns the completed document without storing it back.
class Converter {
 public:
  Converter(const QString& name, const OneNotePrintouts& printouts)
      : printouts_(printouts), document_(DocumentDefaults::createDocument(name, false)) {}

  // Goes depth first, in the order of the file. A group passes on a longer copy of the path, so
  // its neighbours do not see its name.
  void addEntries(const std::vector<OneNoteSectionEntry>& entries, const QStringList& path) {
    for (const OneNoteSectionEntry& entry : entries) {
      if (entry.isSection()) addSection(entry.asSection(), path);
      else addEntries(entry.asSectionGroup().entries, path + QStringList{qs(entry.asSectionGroup().name)});
    }
  }

  // Keeps two versions of the path: sectionPath holds the names as they were, for the extra data,
  // and nameParts holds cleaned ones for the page name. A part that is blank is left out of both,
  // and one that cleaning empties is left out of the page name.
  void addSection(const OneNoteSection& section, const QStringList& path) {
    QStringList sectionPath;
    for (const QString& part : path + QStringList{qs(section.name)})
      if (!part.trimmed().isEmpty()) sectionPath.push_back(part);
    QStringList nameParts;
    for (const QString& part : sectionPath)
      if (const QString clean = onenote_convert::sanitizedNamePart(part).trimmed(); !clean.isEmpty())
        nameParts.push_back(clean);
    for (const OneNotePageSeries& series : section.pageSeries) {
      for (const OneNotePage& page : series.pages) {
        onenote_convert::PageBuilder builder(document_, printouts_);
        const DocumentPage built = builder.convert(page);
        // Must come before addPage: the page refers to assets that exist only in the builder's
        // copy until now.
        document_ = builder.document();
        // Cleaned before the test for emptiness, so a title made up of control characters also
        // becomes "Untitled page".
        const QString title = onenote_convert::sanitizedNamePart(qs(page.title.value_or(""))).trimmed();
        // The archive takes no "/" in a page name: the parts are set apart
        // by an angle quote.
        const QString name = (nameParts + QStringList{title.isEmpty() ? QStringLiteral("Untitled page") : title})
                                 .join(QStringLiteral(" › "));
        std::vector<JsonValue> warnings;
        // A warning without a page id concerns the whole section and is repeated on each of its
        // pages.
        for (const OneNoteWarning& warning : section.warnings)
          if (!warning.pageId || *warning.pageId == page.id) warnings.emplace_back(qs(warning.message));
        // Starts from what the page already carries, so these keys add to it instead of replacing
        // it.
        Entries extra(built.extra().entries());
        extra.emplace_back(QStringLiteral("onenote:section"), JsonValue(qs(section.name)));
        extra.emplace_back(QStringLiteral("onenote:sectionPath"), stringList(sectionPath));
        extra.emplace_back(QStringLiteral("onenote:pageId"), JsonValue(qs(page.id)));
        extra.emplace_back(QStringLiteral("onenote:pageLevel"), JsonValue(int(page.level)));
        putIfPresent(extra, "onenote:author", page.author);
        extra.emplace_back(QStringLiteral("onenote:createdAt"), JsonValue(qs(page.createdAt)));
        extra.emplace_back(QStringLiteral("onenote:updatedAt"), JsonValue(qs(page.updatedAt)));
        putIfPresent(extra, "onenote:recognizedText", page.recognizedText);
        extra.emplace_back(QStringLiteral("onenote:warnings"), JsonValue(JsonArray(std::move(warnings))));
        document_ = document_.addPage(built.withExtra(JsonObject(std::move(extra))), name, false).first;
      }
    }
  }

  // Marks the document as imported and records the warnings that belong to no single section.
  // Other entries in the info are kept, and a document without info gets a fresh one.
  NoteData finish(const QStringList& warnings) {
    const DocumentInfo info = document_.getInfo().value_or(DocumentInfo());
    const JsonObject extra = info.extra()
                                 .removed(QStringLiteral("onenote:imported"))
                                 .removed(QStringLiteral("onenote:warnings"))
                                 .inserted(QStringLiteral("onenote:imported"), JsonValue(true))
                                 .inserted(QStringLiteral("onenote:warnings"), stringList(warnings));
    return document_.setInfo(info.withExtra(extra));
  }

 private:
  // Only a reference, so the caller's printouts have to live as long as the converter. The two
  // functions below keep it within a single call.
  const OneNotePrintouts& printouts_;
  NoteData document_;
};

}  // namespace

NoteData convertOneNoteSection(const OneNoteSection& section, const QString& name, const OneNotePrintouts& printouts) {
  Converter converter(name, printouts);
  converter.addSection(section, {});
  // The section's warnings are already on its pages, so none are left for the document.
  return converter.finish({});
}

NoteData convertOneNoteNotebook(const OneNoteNotebook& notebook, const QString& name,
                                const OneNotePrintouts& printouts) {
  Converter converter(name, printouts);
  converter.addEntries(notebook.entries, {});
  QStringList warnings;
  // Notebook warnings go to the document as plain messages, without being matched to a page.
  for (const OneNoteWarning& warning : notebook.warnings) warnings.push_back(qs(warning.message));
  return converter.finish(warnings);
}

}  // namespace quillet
