#include <quillet_api/converter/xopp_import.h>

#include <quillet_api/converter/xopp_units.h>

#include <quillet_api/converter/load_guard.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/xopp_decode.h>
#include <quillet_api/converter/xopp_values.h>
#include <quillet_api/converter/xopp_xml.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/image_type.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_paths.h>
#include <quillet_api/models/document/page_stem.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_stream_writer.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/core/spread_work.h>
#include <record_kit/core/unique_id.h>

#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <zlib.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

namespace {

using xopp_import::XmlElement;

// A4 in points, for pages that give no size.
constexpr double kDefaultPageWidth = 595.27559;
constexpr double kDefaultPageHeight = 841.88976;
constexpr SRGBColor kOpaqueBlack(0xFF000000);
constexpr SRGBColor kOpaqueWhite(0xFFFFFFFF);

[[noreturn]] void failLimit(std::size_t limit, const char* what) {
  throw XoppFormatError("Xournal++ document has more than " + std::to_string(limit) + " " + what);
}

// What the import has made so far, counted against the limits.
struct Counts {
  std::size_t elements = 0;
  std::size_t assets = 0;
};

// The same over every page being built at once, so that a crafted document
// stops early instead of building all its pages first.
struct SharedCounts {
  std::atomic<std::size_t> elements = 0;
  std::atomic<std::size_t> assets = 0;
};

// An entry a page shows besides its own: a stored image or PDF.
using Asset = std::pair<QString, QByteArray>;

// The package's attachments, each read once however many elements show it:
// the pages share the bytes instead of holding a copy per reference. Read
// into the load's budget, which the pages built at the same time share.
class AttachmentCache {
 public:
  AttachmentCache(const ZipArchive* archive, LoadBudget* budget) : archive_(archive), budget_(budget) {}

  // None outside a package and for an entry it lacks.
  std::optional<QByteArray> read(const QString& path) {
    if (!archive_) return std::nullopt;
    const auto index = archive_->indexOf(path);
    if (!index) return std::nullopt;
    std::shared_ptr<Slot> slot;
    {
      const std::lock_guard lock(mutex_);
      auto& entry = slots_[*index];
      if (!entry) entry = std::make_shared<Slot>();
      slot = entry;
    }
    // A failed read throws to this page and leaves the slot for the next one.
    std::call_once(slot->once, [&] {
      if (budget_) budget_->spend(archive_->entries()[*index].size, path);
      slot->bytes = archive_->read(*index);
    });
    return slot->bytes;
  }

  // Whether the bytes are those of an attachment read here (and so in the budget already).
  bool holds(const QByteArray& bytes) {
    const std::lock_guard lock(mutex_);
    for (const auto& [index, slot] : slots_)
      if (!slot->bytes.isEmpty() && slot->bytes.constData() == bytes.constData()) return true;
    return false;
  }

 private:
  struct Slot {
    std::once_flag once;
    QByteArray bytes;
  };
  const ZipArchive* archive_;
  LoadBudget* budget_;
  std::mutex mutex_;
  std::map<std::size_t, std::shared_ptr<Slot>> slots_;
};

// What building one page reads and counts. Pages are built apart from the
// document so that they can be built at the same time.
struct PageContext {
  const XoppLimits& limits;
  AttachmentCache& attachments;
  Counts& counts;
  // None when a page is built alone.
  SharedCounts* shared;
  std::vector<Asset>& assets;
};

// A page ready to join the document: its entry, compressed, and the assets it needs.
struct BuiltPage {
  EncodedZipEntry entry;
  std::vector<Asset> assets;
};

void count(std::size_t& counted, std::atomic<std::size_t>* total, std::size_t limit, const char* what) {
  if (++counted > limit) failLimit(limit, what);
  if (total && total->fetch_add(1, std::memory_order_relaxed) >= limit) failLimit(limit, what);
}

JsonObject attributesObject(const XmlElement& element) {
  std::vector<JsonObject::Entry> entries;
  entries.reserve(element.attributes().size());
  for (const auto& [name, value] : element.attributes()) entries.emplace_back(name, JsonValue(value));
  // XML allows each attribute name once.
  return JsonObject::fromUniqueEntries(std::move(entries));
}

JsonObject elementExtra(const XmlElement& element) {
  return JsonObject::fromUniqueEntries({{QStringLiteral("xopp:type"), JsonValue(element.name())},
                                        {QStringLiteral("xopp:attributes"), JsonValue(attributesObject(element))}});
}

// Each number read is finite, but arithmetic on two of them may not be.
double finite(double value, const char* what) {
  if (!std::isfinite(value)) throw XoppFormatError(std::string("Xournal++ ") + what + " is out of range");
  return value;
}

const QString* firstAttribute(const XmlElement& element, QStringView name, QStringView fallbackName) {
  if (const QString* value = element.attribute(name)) return value;
  return element.attribute(fallbackName);
}

PenElement importStroke(const XmlElement& element, const QString& layerName, std::size_t maxPoints) {
  const QString text = element.innerText();
  const std::vector<double> coordinates = xopp_import::numbers(&text, 2 * maxPoints + 1);
  // One width for the stroke, then one per point.
  const std::vector<double> widths = xopp_import::numbers(element.attribute(u"width"), maxPoints + 1);
  if (coordinates.size() > 2 * maxPoints + 1 || widths.size() > maxPoints + 1)
    failLimit(maxPoints, "points in a stroke");
  const double baseWidth = widths.empty() ? 1.0 : widths[0];
  using xopp_units::fromPoints;
  std::vector<PathPoint> points;
  points.reserve(coordinates.size() / 2);
  for (std::size_t k = 0; 2 * k + 1 < coordinates.size(); ++k) {
    // Per-point widths follow the stroke width; they become pressures relative to it.
    const bool hasWidth = k + 1 < widths.size() && baseWidth > 0;
    points.emplace_back(fromPoints(coordinates[2 * k]), fromPoints(coordinates[2 * k + 1]),
                        hasWidth ? finite(widths[k + 1] / baseWidth, "stroke width") : 1.0);
  }
  const SRGBColor color = xopp_import::importColor(element.attribute(u"color"), kOpaqueBlack);
  return PenElement({
      .collection = layerName,
      .id = createUniqueId(),
      .points = List<PathPoint>(std::move(points)),
      .property = PenProperty({
          .strokeWidth = fromPoints(baseWidth),
          .thinning = widths.size() > 1 ? 1.0 : 0.0,
          .paint = SolidElementPaint({.color = color, .blur = 0}),
          .fillPaint = SolidElementPaint({.color = SRGBColor(), .blur = 0}),
          // As drawn: a stroke of Xournal++ keeps its corners.
          .smoothing = 0,
          .streamline = 0,
      }),
      .extra = elementExtra(element),
  });
}

TextElement importText(const XmlElement& element, const QString& layerName) {
  const SRGBColor color = xopp_import::importColor(element.attribute(u"color"), kOpaqueBlack);
  const TextSpan span({
      .text = element.innerText(),
      .property = DefinedSpanProperty(
          {.size = xopp_units::fromPoints(xopp_import::number(element.attribute(u"size"), 12)), .color = color}),
  });
  return TextElement({
      .collection = layerName,
      .id = createUniqueId(),
      .position = QPointF(xopp_units::fromPoints(xopp_import::number(element.attribute(u"x"))),
                          xopp_units::fromPoints(xopp_import::number(element.attribute(u"y")))),
      .area = TextArea({
          .areaProperty = AreaProperty({.alignment = VerticalAlignment::top}),
          .paragraph = TextParagraph({.property = UndefinedParagraphProperty(), .textSpans = {span}}),
      }),
      .foreground = color,
      .extra = elementExtra(element),
  });
}

// The bytes of an image: its attachment in the package, else its text.
std::optional<QByteArray> elementData(const XmlElement& element, AttachmentCache& attachments) {
  if (const auto attachment = element.firstChild(u"attachment")) {
    if (const QString* path = attachment->attribute(u"path")) return attachments.read(*path);
  }
  return xopp_import::decodeEmbeddedData(element.innerText());
}

struct Box {
  QPointF position;
  double width;
  double height;
};

// left and top, else (for images) x and y; right and bottom default to them.
Box elementBox(const XmlElement& element, bool acceptXY) {
  const double left =
      xopp_import::number(acceptXY ? firstAttribute(element, u"left", u"x") : element.attribute(u"left"));
  const double top = xopp_import::number(acceptXY ? firstAttribute(element, u"top", u"y") : element.attribute(u"top"));
  const double right = xopp_import::number(element.attribute(u"right"), left);
  const double bottom = xopp_import::number(element.attribute(u"bottom"), top);
  using xopp_units::fromPoints;
  return {QPointF(fromPoints(left), fromPoints(top)), fromPoints(finite(right - left, "element width")),
          fromPoints(finite(bottom - top, "element height"))};
}

// An image or PDF element showing the stored asset in the box.
template <class Sourced>
PadElement placed(const XmlElement& element, const QString& layerName, const Box& box, const QString& path) {
  return Sourced({
      .collection = layerName,
      .id = createUniqueId(),
      .position = box.position,
      .source = path,
      .width = box.width,
      .height = box.height,
      .extra = elementExtra(element),
  });
}

// The path importImage and importPdf store the bytes at; the page carries
// the bytes to the document.
QString storeAsset(std::vector<Asset>& assets, const QString& folder, const QByteArray& bytes,
                   const QString& extension) {
  QString path = folder + u'/' + getAssetFileName(bytes, extension);
  assets.emplace_back(path, bytes);
  return path;
}

std::optional<PadElement> importPicture(const XmlElement& element, const QString& layerName, PageContext& context) {
  const bool tex = element.name() == u"teximage";
  const auto data = elementData(element, context.attachments);
  if (!data || data->isEmpty()) return std::nullopt;
  count(context.counts.assets, context.shared ? &context.shared->assets : nullptr, context.limits.maxAssets, "images");
  const Box box = elementBox(element, !tex);
  // TeX images are PDF, but older files hold a PNG rendering there; those
  // become images that still say "teximage" in their extra.
  if (tex && (isPdf(*data) || !xopp_import::isImage(*data))) {
    const QString path = storeAsset(context.assets, QStringLiteral("QLET/pdf"), *data, QStringLiteral("pdf"));
    return placed<PdfElement>(element, layerName, box, path);
  }
  const QString path =
      storeAsset(context.assets, QStringLiteral("QLET/images"), *data, xopp_import::extensionForImage(*data));
  return placed<ImageElement>(element, layerName, box, path);
}

enum class ElementKind { other, stroke, text, picture };

ElementKind kindOf(const XmlElement& element) {
  const QString& name = element.name();
  if (name == u"stroke") return ElementKind::stroke;
  if (name == u"text" || name == u"link") return ElementKind::text;
  if (name == u"image" || name == u"teximage") return ElementKind::picture;
  return ElementKind::other;
}

void countElement(PageContext& context) {
  count(context.counts.elements, context.shared ? &context.shared->elements : nullptr, context.limits.maxElements,
        "elements");
}

// A stroke or a text: it reads nothing but its element and counts nothing,
// so any thread may make it.
PadElement importLoneElement(const XmlElement& element, ElementKind kind, const QString& layerName,
                             const XoppLimits& limits) {
  if (kind == ElementKind::stroke) return importStroke(element, layerName, limits.maxStrokePoints);
  return importText(element, layerName);
}

std::optional<PadElement> importElement(const XmlElement& element, const QString& layerName, PageContext& context) {
  const ElementKind kind = kindOf(element);
  if (kind == ElementKind::other) return std::nullopt;
  countElement(context);
  if (kind == ElementKind::picture) return importPicture(element, layerName, context);
  return importLoneElement(element, kind, layerName, context.limits);
}

// From this many elements a layer is made on the spare cores as well, so
// that one large page does not take one core only.
constexpr std::size_t kSpreadLayerFrom = 2048;

// A layer's elements in order, as made one after the other: the counts and
// the pictures (which read attachments and note their assets) in order on
// this thread, the strokes and texts on every core; the first error in the
// layer's order is the one thrown.
std::vector<PadElement> importLayerContent(const std::vector<XmlElement>& elements, const QString& layerName,
                                           PageContext& context) {
  std::vector<PadElement> content;
  if (elements.size() < kSpreadLayerFrom || spareCores() == 0) {
    for (const XmlElement& element : elements)
      if (auto imported = importElement(element, layerName, context)) content.push_back(std::move(*imported));
    return content;
  }
  struct Slot {
    std::optional<PadElement> element;
    std::exception_ptr error;
  };
  std::vector<Slot> slots(elements.size());
  std::vector<std::size_t> lone;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ElementKind kind = kindOf(elements[i]);
    if (kind == ElementKind::other) continue;
    try {
      countElement(context);
      if (kind == ElementKind::picture)
        slots[i].element = importPicture(elements[i], layerName, context);
      else
        lone.push_back(i);
    } catch (...) {
      // The elements after it are not made, as one after the other.
      slots[i].error = std::current_exception();
      break;
    }
  }
  spreadWork(lone.size(), spareCores(), [&](std::size_t k) {
    const std::size_t i = lone[k];
    try {
      slots[i].element = importLoneElement(elements[i], kindOf(elements[i]), layerName, context.limits);
    } catch (...) {
      slots[i].error = std::current_exception();
    }
  });
  content.reserve(elements.size());
  for (Slot& slot : slots) {
    if (slot.error) std::rethrow_exception(slot.error);
    if (slot.element) content.push_back(std::move(*slot.element));
  }
  return content;
}

// The ruling Xournal++ draws for a paper style, as a pattern in the paper's
// colour: lined and ruled paper have blue lines 24 pt apart, graph paper a
// grey 5 mm grid, dotted paper grey dots on that grid. Other styles are plain.
PatternTexture paperPattern(const QString* style, SRGBColor paper) {
  using xopp_units::fromPoints;
  constexpr SRGBColor kRuling(0xFF40A0FF);
  constexpr SRGBColor kGrid(0xFFBDBDBD);
  const double line = fromPoints(0.5);
  const double grid = fromPoints(72 / 25.4 * 5);
  PatternTexture::Fields fields{.boxXCount = 1, .boxYCount = 1, .boxColor = paper};
  if (style && (*style == u"lined" || *style == u"ruled")) {
    fields.boxHeight = fromPoints(24);
    fields.boxYColor = kRuling;
    fields.boxYStroke = line;
  } else if (style && *style == u"graph") {
    fields.boxWidth = fields.boxHeight = grid;
    fields.boxXColor = fields.boxYColor = kGrid;
    fields.boxXStroke = fields.boxYStroke = line;
  } else if (style && *style == u"dotted") {
    // Wide lines in the paper's colour leave short pieces of narrow
    // vertical ones: dots of 1.5 pt.
    const double dot = fromPoints(1.5);
    fields.boxWidth = fields.boxHeight = grid;
    fields.boxXColor = kGrid;
    fields.boxYColor = paper;
    fields.boxXStroke = dot;
    fields.boxYStroke = grid - dot;
  }
  return PatternTexture(std::move(fields));
}

// Only plain colours become a background; the attributes are kept for the
// way back to Xournal++.
std::optional<Background> importBackground(const XmlElement& element) {
  const QString* type = element.attribute(u"type");
  if (!type || *type != u"solid") return std::nullopt;
  const SRGBColor color = xopp_import::importColor(element.attribute(u"color"), kOpaqueWhite);
  return TextureBackground({
      .texture = paperPattern(element.attribute(u"style"), color),
      .extra =
          JsonObject::fromUniqueEntries({{QStringLiteral("xopp:attributes"), JsonValue(attributesObject(element))}}),
  });
}

BuiltPage importPage(const XmlElement& page, const QString& entryName, const XoppLimits& limits,
                     AttachmentCache& attachments, Counts& counts, SharedCounts* shared) {
  BuiltPage built;
  PageContext context{limits, attachments, counts, shared, built.assets};
  const double width = xopp_import::number(page.attribute(u"width"), kDefaultPageWidth);
  const double height = xopp_import::number(page.attribute(u"height"), kDefaultPageHeight);
  std::vector<DocumentLayer> layers;
  std::vector<JsonValue> layerAttributes;
  std::optional<Background> background;
  bool backgroundSeen = false;
  for (const XmlElement& child : page.children()) {
    if (child.name() == u"background" && !backgroundSeen) {
      backgroundSeen = true;
      background = importBackground(child);
      continue;
    }
    if (child.name() != u"layer") continue;
    const QString* named = child.attribute(u"name");
    const QString name = named ? *named : QStringLiteral("Layer %1").arg(layers.size() + 1);
    std::vector<PadElement> content = importLayerContent(child.children(), name, context);
    layers.push_back(
        DocumentLayer({.id = createUniqueId(), .name = name, .content = List<PadElement>(std::move(content))}));
    layerAttributes.emplace_back(attributesObject(child));
  }
  if (layers.empty()) layers.push_back(DocumentLayer({.id = createUniqueId(), .name = QString()}));
  const DocumentPage result({
      .layers = List<DocumentLayer>(std::move(layers)),
      .backgrounds = background ? List<Background>{*background} : List<Background>(),
      .areas = {Area({.name = QStringLiteral("Page"),
                      .width = xopp_units::fromPoints(width),
                      .height = xopp_units::fromPoints(height),
                      .position = QPointF(0, 0),
                      .isInitial = true})},
      .extra = JsonObject::fromUniqueEntries({
          {QStringLiteral("xopp:width"), JsonValue(width)},
          {QStringLiteral("xopp:height"), JsonValue(height)},
          {QStringLiteral("xopp:layerAttributes"), JsonValue(JsonArray(std::move(layerAttributes)))},
      }),
  });
  // Compressed here, as a save compresses a new entry, straight from the
  // thread's text buffer, so that only the compressed form waits for the
  // document to be put together; a large page in pieces on the spare cores.
  std::string& text = entryTextBuffer();
  JsonWriter writer(text);
  result.writeJson(writer);
  const QByteArray json = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
  built.entry = std::move(encodeZipEntries({{entryName, &json, savedAsStored(entryName)}}, saveDeflateLevel()).front());
  // An entry stored as it is still points into the buffer, which the
  // thread's next entry reuses.
  if (built.entry.data.constData() == text.data()) built.entry.data = QByteArray(text.data(), qsizetype(text.size()));
  return built;
}

// What building a page of a tree of that footprint takes at most, the tree
// included: its elements' records, the numbers of its strokes (read, held
// as points, written as JSON), its text and its compressed entry.
std::uint64_t pageBytes(const xopp_import::XmlTree::Footprint& footprint) {
  // Measured on pages of the smallest elements of every kind: an element
  // takes up to about 500 bytes, each of its attributes about a kilobyte
  // more (kept in its extra map), each number of a stroke about 100 bytes.
  constexpr std::uint64_t kNode = 512;
  constexpr std::uint64_t kAttribute = 1024;
  constexpr std::uint64_t kCharacter = 2;
  constexpr std::uint64_t kBlank = 48;
  return xopp_import::treeBytes(footprint) + footprint.nodes * kNode + footprint.attributes * kAttribute +
         footprint.characters * kCharacter + footprint.blanks * kBlank;
}

// A page built on a worker thread: what it counted, or what it threw.
struct Attempt {
  BuiltPage page;
  Counts counts;
  std::exception_ptr error;
};

// The entry of the page at index in a new document, named by the first free
// number as addPage names them: "0.1", "1.2", ...
QString pageEntryName(std::size_t index) {
  const auto k = std::int64_t(index);
  return notePaths::pages + PageStem::make(k, QString::number(k + 1)) + QStringLiteral(".json");
}

// An entry written to the new archive: its directory fields, and where
// its compressed data is in the archive's bytes.
struct WrittenEntry {
  QByteArray name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  qsizetype offset = 0;
  qsizetype packedSize = 0;
  QByteArray centralExtra;
};

// The content of an entry compressed a moment ago in this process.
QByteArray unpacked(const QByteArray& name, std::uint16_t method, std::uint32_t size, const char* data,
                    qsizetype packedSize) {
  if (method == 0) return QByteArray(data, packedSize);
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = uInt(packedSize);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int status = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw ArchiveError("Could not read back the entry \"" + name.toStdString() + "\"");
  return out;
}

QByteArray unpacked(const WrittenEntry& entry, const char* base) {
  return unpacked(entry.name, entry.method, entry.size, base + entry.offset, entry.packedSize);
}

QByteArray unpacked(const EncodedZipEntry& entry) {
  return unpacked(entry.name, entry.method, entry.size, entry.data.constData(), entry.data.size());
}

// The document of the written archive. What a plain ZIP cannot hold (ZIP64)
// goes the general way, and what the reader would refuse from outside (its
// size caps) stays in the overlay, as the document of the same entries
// saved and opened again would.
NoteData opened(const NoteData& note, const QByteArray& bytes, const std::vector<WrittenEntry>& entries,
                std::size_t plainEntries) {
  const auto viaOverlay = [&] {
    if (LoadBudget* budget = LoadBudget::current()) {
      // Every entry unpacked, and the archive written of them.
      std::uint64_t unpackedBytes = std::uint64_t(bytes.size());
      for (const WrittenEntry& entry : entries) unpackedBytes += entry.size;
      budget->spend(unpackedBytes, QStringLiteral("the imported document"));
    }
    EntryMap added;
    for (const WrittenEntry& entry : entries)
      added = added.inserted(QString::fromUtf8(entry.name), unpacked(entry, bytes.constData()));
    const NoteData imported = note.updateState(note.state().withAdded(std::move(added)));
    try {
      return NoteData::fromArchiveBytes(imported.exportAsBytes());
    } catch (const ArchiveLimitError&) {
      return imported;
    }
  };
  if (entries.size() > plainEntries || std::uint64_t(bytes.size()) >= 0xffffffffu) return viaOverlay();
  try {
    return NoteData::fromArchiveBytes(bytes);
  } catch (const ArchiveLimitError&) {
    return viaOverlay();
  }
}

NoteData metadataNote(const QString& title) {
  return NoteData().setMetadata(FileMetadata({.type = NoteFileType::document, .name = title}));
}

std::vector<EncodedZipEntry> encodeNew(const std::vector<std::pair<QString, QByteArray>>& entries) {
  std::vector<ZipContent> contents;
  contents.reserve(entries.size());
  for (const auto& [path, data] : entries) contents.push_back({path, &data, savedAsStored(path)});
  return encodeZipEntries(contents, saveDeflateLevel());
}

// Writes the new document's archive as a save of it would: the metadata,
// then the assets in the order the pages first show them (each stored
// once), then the pages. Compressed once here, every save after this copies
// the entries instead of compressing them again, and the document holds its
// pages compressed. While the title is known and no page has shown an
// asset, which is the common case, each page goes into the archive as it
// comes and leaves memory, so the archive is its only copy; otherwise the
// pages wait, compressed, for the archive to be written at the end.
class ImportArchive {
 public:
  explicit ImportArchive(std::size_t plainEntries) : plainEntries_(plainEntries) {}

  // The next page in page order; title once the document's title is final.
  void add(BuiltPage page, const QString* title) {
    if (streaming_ && !writer_) {
      streaming_ = title && page.assets.empty();
      if (streaming_) {
        note_ = metadataNote(*title);
        writer_.emplace(sink_, std::time(nullptr));
        std::vector<EncodedZipEntry> metadata = encodeNew({note_.state().added().begin(), note_.state().added().end()});
        for (EncodedZipEntry& e : metadata) write(*writer_, sink_, written_, e);
        metadataEntries_ = written_.size();
      }
    }
    if (streaming_ && !page.assets.empty()) streaming_ = false;
    if (streaming_) {
      write(*writer_, sink_, written_, page.entry);
    } else {
      held_.push_back(std::move(page));
    }
  }

  NoteData finish(const QString& title) {
    if (streaming_ && writer_) {
      writer_->finish();
      return opened(note_, sink_.bytes, written_, plainEntries_);
    }
    if (!writer_) note_ = metadataNote(title);
    std::vector<std::pair<QString, QByteArray>> fresh;
    if (!writer_) fresh.assign(note_.state().added().begin(), note_.state().added().end());
    QSet<QString> stored;
    for (BuiltPage& page : held_) {
      for (auto& [path, data] : page.assets) {
        if (stored.contains(path) || note_.getAsset(path)) continue;
        stored.insert(path);
        fresh.emplace_back(path, std::move(data));
      }
      page.assets.clear();
    }
    std::vector<EncodedZipEntry> assets = encodeNew(fresh);
    fresh.clear();
    // The entries written before an asset showed keep their data where it is.
    const QByteArray before = std::move(sink_.bytes);
    const auto view = [&](const WrittenEntry& w) {
      return EncodedZipEntry{
          w.name,        w.method, w.crc, w.size, QByteArray::fromRawData(before.constData() + w.offset, w.packedSize),
          w.centralExtra};
    };
    std::vector<EncodedZipEntry> entries;
    entries.reserve(written_.size() + assets.size() + held_.size());
    for (std::size_t k = 0; k < metadataEntries_; ++k) entries.push_back(view(written_[k]));
    for (EncodedZipEntry& e : assets) entries.push_back(std::move(e));
    for (std::size_t k = metadataEntries_; k < written_.size(); ++k) entries.push_back(view(written_[k]));
    for (BuiltPage& page : held_) entries.push_back(std::move(page.entry));
    held_.clear();

    std::uint64_t total = ZipStreamWriter::endSize();
    for (const EncodedZipEntry& e : entries) total += ZipStreamWriter::sizeOf(e);
    if (LoadBudget* budget = LoadBudget::current()) budget->spend(total, QStringLiteral("the imported document"));
    ByteSink sink;
    sink.expect(total);
    ZipStreamWriter writer(sink, std::time(nullptr));
    std::vector<WrittenEntry> written;
    written.reserve(entries.size());
    for (EncodedZipEntry& e : entries) write(writer, sink, written, e);
    writer.finish();
    return opened(note_, sink.bytes, written, plainEntries_);
  }

 private:
  // Adds the entry and lets its data go: the archive holds it now.
  static void write(ZipStreamWriter& writer, const ByteSink& sink, std::vector<WrittenEntry>& written,
                    EncodedZipEntry& e) {
    written.push_back(
        {e.name, e.method, e.crc, e.size, sink.bytes.size() + 30 + e.name.size(), e.data.size(), e.centralExtra});
    writer.addNew(e);
    e = EncodedZipEntry();
  }

  const std::size_t plainEntries_;
  bool streaming_ = true;
  NoteData note_;
  ByteSink sink_;
  std::optional<ZipStreamWriter> writer_;
  std::vector<WrittenEntry> written_;
  std::size_t metadataEntries_ = 0;
  std::vector<BuiltPage> held_;
};

// Takes the root's children as the parser hands them over and builds the
// pages on worker threads while the text after them is still being read;
// a few pages wait at most, so memory holds only the pages in the works.
// The pages come out in page order as the import of one page after the
// other would give them: those up to the first failure, then that failure.
// A page that failed, or whose counts take the totals past a limit, is built
// again alone on top of the totals before it, which throws exactly what the
// one-by-one import throws there (a worker may also have stopped only
// because other pages reached a limit first).
class PagePipeline : public xopp_import::XmlChildHandler {
 public:
  PagePipeline(std::shared_ptr<const ZipArchive> archive, const XoppLimits& limits, const XoppImportWatch& watch)
      : limits_(limits), watch_(watch), package_(std::move(archive)), attachments_(package_.get(), budget_) {}
  ~PagePipeline() override {
    // A worker reads its page and the archive: none may outlive them.
    for (auto& pending : pending_) pending.future.waitForFinished();
  }

  void root(const QString& name) override { isXournal_ = name == u"xournal"; }

  bool wants(const QString& name) override {
    if (!isXournal_) return false;
    if (name == u"title") return !titleSeen_;
    if (name != u"page" || failure_) return false;
    if (taken_ == limits_.maxPages) {
      // Still after whatever the pages before it throw.
      tooManyPages_ = true;
      return false;
    }
    return true;
  }

  void take(xopp_import::XmlTree child) override {
    const XmlElement element = *child.root();
    if (element.name() == u"title") {
      titleSeen_ = true;
      title_ = element.innerText();
      return;
    }
    auto tree = std::make_shared<const xopp_import::XmlTree>(std::move(child));
    const std::size_t number = taken_++;
    QString name = pageEntryName(number);
    auto hold = holdPage(*tree, number);
    // Below the pool's other work: the window that shows the pages read so
    // far paints on the same pool while the rest is read.
    QFuture<Attempt> future = QtConcurrent::task([this, tree, name] {
                                Attempt attempt;
                                try {
                                  attempt.page =
                                      importPage(*tree->root(), name, limits_, attachments_, attempt.counts, &shared_);
                                } catch (...) {
                                  attempt.error = std::current_exception();
                                }
                                return attempt;
                              })
                                  .withPriority(-1)
                                  .spawn();
    pending_.push_back({std::move(tree), std::move(name), std::move(future), std::move(hold)});
    while (!pending_.empty() && (pending_.size() > kPagesInFlight || pending_.front().future.isFinished()))
      settleFront();
  }

  bool isXournal() const { return isXournal_; }

  // The document, once the whole text is read. Throws the first page's
  // error, then the page limit's.
  NoteData finish() {
    while (!pending_.empty()) settleFront();
    if (failure_) std::rethrow_exception(failure_);
    if (tooManyPages_) failLimit(limits_.maxPages, "pages");
    return archive_.finish(title_);
  }

 private:
  struct Pending {
    std::shared_ptr<const xopp_import::XmlTree> tree;
    QString name;
    QFuture<Attempt> future;
    // The memory of the tree and of building the page, until it is settled.
    std::unique_ptr<LoadBudget::Hold> hold;
  };

  // Sets the page's memory aside from the load's budget, waiting for the
  // pages before it to settle when it lacks room (so that pages built one
  // after another fit where pages built at once would not); throws
  // LoadBudgetError when the page alone does not fit.
  std::unique_ptr<LoadBudget::Hold> holdPage(const xopp_import::XmlTree& tree, std::size_t number) {
    if (!budget_) return nullptr;
    const xopp_import::XmlTree::Footprint& footprint = tree.footprint();
    auto hold = std::make_unique<LoadBudget::Hold>(
        *budget_, QStringLiteral("page %1 of the Xournal++ document").arg(number + 1), treeBytes(footprint));
    const std::uint64_t need = pageBytes(footprint);
    while (!hold->tryTake(need) && !pending_.empty()) settleFront();
    if (hold->held() < need) hold->take(need);
    return hold;
  }

  // Keeps what stays of a settled page, its compressed entry and the images
  // it decoded, in the budget for the rest of the import (the attachments it
  // shows are there once already).
  void keep(const BuiltPage& page) {
    if (!budget_) return;
    std::uint64_t bytes = std::uint64_t(page.entry.data.size());
    for (const auto& [path, data] : page.assets)
      if (!attachments_.holds(data)) bytes += std::uint64_t(data.size());
    budget_->spend(bytes, page.entry.name);
  }

  void add(BuiltPage page) {
    keep(page);
    if (settled_++ == 0 && watch_.firstPage) watch_.firstPage(firstPageDocument(page));
    archive_.add(std::move(page), titleSeen_ ? &title_ : nullptr);
  }

  // The title read so far with the page and its assets, as the finished
  // document holds them.
  NoteData firstPageDocument(const BuiltPage& page) const {
    NoteData note = metadataNote(titleSeen_ ? title_ : QString());
    for (const auto& [path, data] : page.assets)
      if (!note.getAsset(path)) note = note.setAsset(path, data);
    return note.setAsset(QString::fromUtf8(page.entry.name), unpacked(page.entry));
  }

  void settleFront() {
    Pending pending = std::move(pending_.front());
    pending_.pop_front();
    Attempt attempt = pending.future.takeResult();
    if (failure_) return;
    const bool fits = !attempt.error && totals_.elements + attempt.counts.elements <= limits_.maxElements &&
                      totals_.assets + attempt.counts.assets <= limits_.maxAssets;
    if (fits) {
      totals_.elements += attempt.counts.elements;
      totals_.assets += attempt.counts.assets;
      add(std::move(attempt.page));
      return;
    }
    try {
      add(importPage(*pending.tree->root(), pending.name, limits_, attachments_, totals_, nullptr));
    } catch (...) {
      // The pages after it are no longer built; the parser still reads on,
      // since an error in the text after it comes first.
      failure_ = std::current_exception();
    }
  }

  const std::size_t kPagesInFlight = std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount())) + 2;
  const XoppLimits limits_;
  const XoppImportWatch& watch_;
  LoadBudget* budget_ = LoadBudget::current();
  std::shared_ptr<const ZipArchive> package_;
  AttachmentCache attachments_;
  SharedCounts shared_;
  Counts totals_;
  std::deque<Pending> pending_;
  ImportArchive archive_{limits_.plainArchiveEntries};
  std::exception_ptr failure_;
  std::size_t taken_ = 0;
  std::size_t settled_ = 0;
  bool isXournal_ = false;
  bool titleSeen_ = false;
  bool tooManyPages_ = false;
  QString title_;
};

// Reading the text with runs cut failed.
struct ReadAgain {};

// Tells the share read each time it grows by a thousandth, and stops the
// reading once the caller no longer wants it.
void watchReading(xopp_import::XoppTextSource& source, const XoppImportWatch& watch) {
  if (!watch.progress && !watch.cancelled) return;
  source.setChunkHook([&source, &watch, told = -1]() mutable {
    if (watch.cancelled && watch.cancelled()) throw XoppImportCancelled();
    const int share = int(source.readShare() * 1000);
    if (watch.progress && share > told) {
      told = share;
      watch.progress(share / 1000.0);
    }
  });
}

NoteData importDocument(const QByteArray& bytes, const XoppLimits& limits, const XoppImportWatch& watch, bool cutRuns) {
  xopp_import::XoppTextSource source(bytes, limits.maxXmlSize);
  watchReading(source, watch);
  PagePipeline pipeline(source.archive(), limits, watch);
  try {
    xopp_import::XmlTree::parseChildren(source, pipeline, limits.maxNodes, cutRuns);
  } catch (const XoppImportCancelled&) {
    throw;
  } catch (...) {
    if (cutRuns) throw ReadAgain();
    throw;
  }
  if (!pipeline.isXournal()) throw XoppFormatError("Xournal++ document has no xournal root");
  if (watch.progress) watch.progress(1.0);
  return pipeline.finish();
}

// Large layers are parsed on every core. A text that fails so is read again
// in one piece, which reports the failure one reading of the whole text
// meets first (runs parsed apart cannot tell which that is); the trees, and
// so the pages and their errors, are the same either way.
NoteData importDocument(const QByteArray& bytes, const XoppLimits& limits, const XoppImportWatch& watch) {
  try {
    return importDocument(bytes, limits, watch, true);
  } catch (const ReadAgain&) {
    // The first page was shown already: the same one comes again.
    XoppImportWatch again = watch;
    again.firstPage = nullptr;
    return importDocument(bytes, limits, again, false);
  }
}

}  // namespace

NoteData xoppMigrator(const QByteArray& bytes, const XoppLimits& limits, const XoppImportWatch& watch) {
  const LoadBudget::Scope budget;
  return guardLoad<XoppFormatError>([&] { return importDocument(bytes, limits, watch); });
}

}  // namespace quillet
