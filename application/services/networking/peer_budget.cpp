/*
 * Measures what a message costs against a PeerMessageBudget, for messages received and for those
 * about to be sent. A received text passes three stages, cheapest first: its length and a bound on
 * the memory to read it, then the parse under a load budget, then a count of what the finished
 * records hold. The sender's overloads share these checks, so both sides draw the same limits. The
 * overPeerBudget functions return the reason as text; the read functions throw it as
 * PeerBudgetError.
 */
#include <application/services/networking/peer_budget.h>

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/load_errors.h>

#include <record_kit/json/json_read.h>

#include <vector>

namespace quillet {

namespace {

// Prints one decimal, so 16 << 20 bytes give "16.0 MiB", a text the tests look for in the reason.
QString mib(qint64 bytes) { return QString::number(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MiB"); }

// What a message holds, counted over every element it carries.
struct Contents {
  std::size_t elements = 0;
  // The largest single element, not a sum: strokes of 30,000 and 40,000 points give 40,000, which
  // passes a limit of 50,000.
  std::size_t mostPoints = 0;
  qint64 assetBytes = 0;

  void add(const PadElement& element) {
    ++elements;
    std::size_t points = 0;
    if (const auto* pen = element.as<PenElement>()) points = pen->points().size();
    if (const auto* polygon = element.as<PolygonElement>()) points = polygon->points().size();
    mostPoints = std::max(mostPoints, points);
    // A file may also travel inside the element, as a data URI.
    const QString* source = nullptr;
    if (const auto* image = element.as<ImageElement>()) source = &image->source();
    if (const auto* svg = element.as<SvgElement>()) source = &svg->source();
    if (const auto* pdf = element.as<PdfElement>()) source = &pdf->source();
    // Base64 writes three bytes as four characters, so 4,000 characters count as 3,000 bytes. The
    // "data:" header is counted along with them, which makes this an estimate.
    if (source && source->startsWith(QStringLiteral("data:"))) assetBytes += source->size() / 4 * 3;
  }
  template <class Elements>
  void addAll(const Elements& elements) {
    for (const PadElement& element : elements) add(element);
  }
  void addPage(const DocumentPage& page) {
    for (const DocumentLayer& layer : page.layers()) addAll(layer.content());
  }
};

// An event of a kind not named here counts as zero and passes overContents whatever it holds, so a
// new kind that carries elements or files needs its own branch.
Contents contentsOf(const DocumentEvent& event) {
  Contents out;
  if (const auto* created = event.as<ElementsCreated>()) {
    out.addAll(created->elements());
    for (const auto& [source, bytes] : created->assets()) out.assetBytes += bytes.size();
  } else if (const auto* changed = event.as<ElementsChanged>()) {
    for (const auto& [id, elements] : changed->elements()) out.addAll(elements);
  } else if (const auto* pages = event.as<PagesAdded>()) {
    for (const PageAddedDetails& details : pages->pages())
      if (details.page()) out.addPage(*details.page());
  } else if (const auto* asset = event.as<AssetUpdated>()) {
    out.assetBytes = asset->data().size();
  } else if (const auto* thumbnail = event.as<ThumbnailCaptured>()) {
    out.assetBytes = thumbnail->data().size();
  }
  return out;
}

// The limits are inclusive: 10,000 elements pass a maxElements of 10,000 and 10,001 do not. When
// several are passed, only the first in this order is reported.
std::optional<QString> overContents(const Contents& contents, const PeerMessageBudget& budget) {
  if (contents.elements > budget.maxElements)
    return QStringLiteral("it holds %1 elements, more than the %2 a change may hold")
        .arg(contents.elements)
        .arg(budget.maxElements);
  if (contents.mostPoints > budget.maxPointsPerElement)
    return QStringLiteral("a stroke of it has %1 points, more than the %2 a stroke may have")
        .arg(contents.mostPoints)
        .arg(budget.maxPointsPerElement);
  if (contents.assetBytes > budget.maxAssetBytes)
    return QStringLiteral("its files take %1, more than the %2 a change may carry")
        .arg(mib(contents.assetBytes), mib(budget.maxAssetBytes));
  return std::nullopt;
}

// The text parsed within the budget's memory, as the record reader reads an
// entry of a file: the parse and a bound of the records it can make are set
// aside before anything is parsed.
template <class Read>
auto readWithin(const QByteArray& text, const PeerMessageBudget& budget, const QString& subject, Read&& read) {
  if (auto over = overPeerBudget(text, budget)) throw PeerBudgetError(over->toStdString());
  // Declared before the hold and so destroyed after it: the hold ends while its scope still
  // stands.
  const LoadBudget::Scope scope(budget.readBytes);
  LoadBudget::Hold hold(subject, std::uint64_t(text.size()));
  try {
    const json::Document document =
        parseEntry(text, [&](std::size_t bytes) { hold.take(bytes + recordBytesBound(text)); });
    // The parsed document ends with this function, so `read` must return a value that refers to
    // nothing in it.
    return read(document.root());
  } catch (const LoadBudgetError& error) {
    throw PeerBudgetError(error.what());
  }
}

}  // namespace

std::optional<QString> overPeerBudget(const QByteArray& text, const PeerMessageBudget& budget) {
  if (text.size() > budget.maxTextBytes)
    return QStringLiteral("it takes %1, more than the %2 a change may take")
        .arg(mib(text.size()), mib(budget.maxTextBytes));
  const std::uint64_t reading = json::Document::parserBytes(std::size_t(text.size())) + recordBytesBound(text) +
                                std::uint64_t(text.size()) + json::Document::kPadding;
  if (reading > budget.readBytes)
    return QStringLiteral("reading it takes more than the %1 a change may take").arg(mib(qint64(budget.readBytes)));
  return std::nullopt;
}

std::optional<QString> overPeerBudget(const DocumentEvent& event, const PeerMessageBudget& budget) {
  return overContents(contentsOf(event), budget);
}

// Only the foreground is counted; the name and the page name are bounded by the text's size alone.
std::optional<QString> overPeerBudget(const PeerPresence& presence, const PeerMessageBudget& budget) {
  Contents contents;
  contents.addAll(presence.user.foreground);
  return overContents(contents, budget);
}

PeerEvent readPeerEvent(const QByteArray& text, const PeerMessageBudget& budget) {
  PeerEvent out = readWithin(text, budget, QStringLiteral("collaboration event"), [](const json::In& root) {
    // A sequence that is missing, not an integer or outside 64 bits becomes 0, the value for an
    // unnumbered event, and does not refuse the event.
    PeerEvent read{json::readRecord<DocumentEvent>(root, "event")};
    if (auto sequence = root.find("sequence"); sequence && sequence->isInteger())
      read.sequence = sequence->int64Value().value_or(0);
    return read;
  });
  // Elements and points can be counted only once the records exist. A stroke of 60,000 short
  // points is about 2 MB of text, passes the first stage and is refused here.
  if (auto over = overPeerBudget(out.event, budget)) throw PeerBudgetError(over->toStdString());
  return out;
}

PeerPresence readPeerPresence(const QByteArray& text, const PeerMessageBudget& budget) {
  PeerPresence out = readWithin(text, budget, QStringLiteral("collaboration presence"),
                                [](const json::In& root) { return networkingUserFromJson(root); });
  if (auto over = overPeerBudget(out, budget)) throw PeerBudgetError(over->toStdString());
  return out;
}

}  // namespace quillet
