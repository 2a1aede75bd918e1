/*
 * Gathers a document's stored assets, and moves data embedded in elements into the document's
 * archive. importAssets runs one AssetImporter over the elements in order; a newly stored source
 * replaces the importer's document and is noted in a hash, so a later element with the same source
 * text takes the same path without storing again. The final document and the rewritten elements
 * belong together, since the new sources are paths inside that document.
 */
#include <quillet_api/helpers/element_assets.h>

#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/image_type.h>

#include <record_kit/core/unique_id.h>

#include <QUrl>

#include <optional>
#include <type_traits>
#include <vector>

namespace quillet {

Map<QByteArray> getAllAssets(const NoteData& note) {
  std::vector<Map<QByteArray>::Entry> entries;
  for (const QString& path : getValidAssets(note))
    if (auto bytes = note.getAsset(path)) entries.emplace_back(path, std::move(*bytes));
  return Map<QByteArray>::fromUniqueEntries(std::move(entries));
}

namespace {

// How an element's embedded data is stored in the archive.
enum class StoredForm { image, svg, pdf };

template <class Kind>
constexpr StoredForm storedFormOf() {
  if constexpr (std::is_same_v<Kind, PdfElement>) return StoredForm::pdf;
  if constexpr (std::is_same_v<Kind, SvgElement>) return StoredForm::svg;
  return StoredForm::image;
}

// Holds the growing document for one importAssets call. It keeps the options' pointers, so the
// hashes behind them must outlive it, and imported_ may refer to its own ownImported_, so a copy
// would still write into the original's hash.
class AssetImporter {
 public:
  AssetImporter(NoteData document, const ImportAssetsOptions& options)
      : document_(std::move(document)),
        imported_(options.alreadyImported ? *options.alreadyImported : ownImported_),
        assets_(options.assets) {}

  PadElement import(const PadElement& element) {
    return element.visit([&](const auto& kind) -> PadElement {
      using Kind = std::decay_t<decltype(kind)>;
      if constexpr (std::is_same_v<Kind, ImageElement> || std::is_same_v<Kind, SvgElement> ||
                    std::is_same_v<Kind, PdfElement>) {
        const QString source = newSource(kind.source(), storedFormOf<Kind>());
        if (source == kind.source()) return element;
        return PadElement(kind.withSource(source));
      } else {
        return element;
      }
    });
  }

  const NoteData& document() const { return document_; }

 private:
  QString newSource(const QString& source, StoredForm form) {
    // A hit returns the path without looking for the entry in document_, so a hash kept between
    // calls must go with the document those calls returned.
    if (const auto it = imported_.constFind(source); it != imported_.constEnd()) return *it;
    // A file source would read the local disk on behalf of whoever made the
    // element (a peer, a pasted document): it stays as it is.
    if (source.startsWith(u"file:", Qt::CaseInsensitive)) return source;
    std::optional<QByteArray> bytes;
    if (auto uri = parseDataUri(source)) {
      bytes = std::move(uri->data);
    } else {
      const QUrl url(source, QUrl::StrictMode);
      if (url.isValid() && url.scheme() == u"asset" && assets_) {
        // QUrl lower-cases the scheme, but the key is the text as written, so the hash must hold
        // exactly that spelling.
        if (const auto it = assets_->constFind(source); it != assets_->constEnd()) bytes = *it;
      }
    }
    // Empty data still counts as bytes and is stored; only a source for which no bytes were found
    // stays as it is.
    if (!bytes) return source;
    auto [document, path] = store(*bytes, form);
    document_ = std::move(document);
    imported_.insert(source, path);
    return path;
  }

  std::pair<NoteData, QString> store(const QByteArray& bytes, StoredForm form) const {
    switch (form) {
      case StoredForm::pdf: return importPdf(document_, bytes);
      case StoredForm::svg: return importImage(document_, bytes, QStringLiteral("svg"));
      case StoredForm::image: break;
    }
    // The signature picks the extension, not the URI's media type: PNG bytes declared as
    // "image/gif" are stored as ".png".
    return importImage(document_, bytes, imageExtension(bytes));
  }

  NoteData document_;
  QHash<QString, QString> ownImported_;
  QHash<QString, QString>& imported_;
  const QHash<QString, QByteArray>* assets_;
};

}  // namespace

ImportAssetsResult importAssets(const NoteData& document, const List<PadElement>& elements,
                                const ImportAssetsOptions& options) {
  AssetImporter importer(document, options);
  std::vector<PadElement> out;
  out.reserve(elements.size());
  for (const PadElement& element : elements) {
    PadElement imported = importer.import(element);
    // Only a missing id is replaced; an empty one is the element's own.
    if (!imported.id()) imported = imported.withId(createUniqueId());
    out.push_back(std::move(imported));
  }
  return {importer.document(), List<PadElement>(std::move(out))};
}

}  // namespace quillet
