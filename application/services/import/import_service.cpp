/*
 * Routes content to the importer for its type and combines the results. Loaded content is reduced
 * to bytes or a stored file and dispatched by type; dropped items are first given a type, then
 * imported one after another as a batch and merged into one result. The importers share the
 * options held here: the bloc may be null and is cleared on disconnecting, so the helpers check it
 * at each call. The entry points take shared_from_this to outlive their awaits, which requires the
 * service to be owned by a shared_ptr, as create makes it.
 */
#include <application/services/import/import_service.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/handlers/renderer_element.h>
#include <application/helpers/area_helper.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>
#include <application/services/import/import_types.h>
#include <application/services/quillet_file_system.h>
#include <application/services/typed_file_systems.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/pack/pack_item.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillet {

// Defined here because the port's header just forward-declares AppLocalizations, and calling
// english() needs the full type.
const AppLocalizations& ImportDialogs::localizations() const { return AppLocalizations::english(); }

namespace {

QString baseNameOf(const QString& fileName) {
  // Just the last extension goes: "a.tar.gz" gives "a.tar". A name without a dot, or with its one
  // dot in front such as ".notes", stays whole.
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot <= 0 ? fileName : fileName.left(dot);
}

// The bounds of a result's elements and areas, none when it has neither.
std::optional<QRectF> resultBounds(const std::vector<std::shared_ptr<RendererBase>>& renderers, const List<Area>& areas) {
  std::optional<QRectF> bounds;
  // The first rectangle starts the bounds and later ones widen them, so none still means that
  // nothing had a rectangle. 10 by 20 at (0, 0) with 10 by 10 at (5, 30) gives 15 by 40.
  const auto unite = [&bounds](const QRectF& rect) { bounds = bounds ? bounds->united(rect) : rect; };
  for (const auto& renderer : renderers)
    if (const auto rect = renderer->rect()) unite(*rect);
  for (const Area& area : areas) unite(AreaHelper::rect(area));
  return bounds;
}

}  // namespace

std::shared_ptr<ImportService> ImportService::create(Options options) {
  return std::make_shared<ImportService>(std::move(options));
}

ImportService::ImportService(Options options) : options_(std::move(options)) {}

// Imports still running are not stopped. From here on mounted() is false, errors are no longer
// shown, and editingState, editorController and placedScale return nothing.
void ImportService::disconnect() {
  disconnected_ = true;
  options_.bloc = nullptr;
}

// The dialogs pointer is tested before dialogs() is used; keep this order.
bool ImportService::mounted() const { return !disconnected_ && options_.context.dialogs && dialogs().mounted(); }

// Needs context.settings to be set; placedScale tests for it before calling.
const QuilletSettings& ImportService::settings() const { return options_.context.settings->state(); }

std::optional<ExternalStorage> ImportService::effectiveStorage() const {
  if (options_.useDefaultStorage) return settings().getDefaultRemote();
  return options_.storage;
}

std::shared_ptr<const DocumentLoadSuccess> ImportService::editingState() const {
  if (!options_.bloc) return nullptr;
  const DocumentStatePtr& state = options_.bloc->state();
  // The kind check is what justifies the static cast below, which verifies nothing at run time.
  // The shared pointer returned keeps that state alive even after the bloc has moved on to
  // another.
  if (!state || state->kind() != DocumentState::Kind::editing) return nullptr;
  return std::static_pointer_cast<const DocumentLoadSuccess>(state);
}

EditorController* ImportService::editorController() const {
  if (!options_.bloc) return nullptr;
  // The pointer is not owning, and is null when the runtime is of another type.
  return dynamic_cast<EditorController*>(options_.bloc->runtime().get());
}

QCoro::Task<> ImportService::reportError(QString text) const {
  if (!mounted()) co_return;
  auto showing = dialogs().showError(std::move(text));
  co_await showing;
}

// Lets an importer report and end in one expression: the result is none, and it comes after the
// dialog is closed, or at once when nothing is mounted.
QCoro::Task<std::optional<ImportResult>> ImportService::failWith(QString text) const {
  auto reporting = reportError(std::move(text));
  co_await reporting;
  co_return std::nullopt;
}

QCoro::Task<std::shared_ptr<TypedDirectoryFileSystem<NoteFile>>> ImportService::documentStore() const {
  // In a coroutine this reaches the caller where the task is awaited. The store is handed out
  // after its initialization has finished, so callers can use it directly.
  if (!options_.context.fileSystem) throw std::logic_error("There is no document storage");
  auto store = options_.useDefaultStorage ? options_.context.fileSystem->buildDefaultDocumentSystem()
                                          : options_.context.fileSystem->buildDocumentSystem(options_.storage);
  auto initializing = store->initialize();
  co_await initializing;
  co_return store;
}

QCoro::Task<std::optional<NamedItem<TextStyleSheet>>> ImportService::findStyleSheet() const {
  if (!options_.context.fileSystem) co_return std::nullopt;
  auto finding = options_.context.fileSystem->findDefaultStyleSheet(effectiveStorage());
  const std::optional<PackItem<TextStyleSheet>> found = co_await finding;
  if (!found) co_return std::nullopt;
  co_return found->toNamed();
}

std::optional<double> ImportService::placedScale(double width, double height) const {
  if (!options_.bloc || !options_.context.settings) return std::nullopt;
  const double imageScale = settings().imageScale();
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(imageScale > 0)) return std::nullopt;
  const double fraction = std::clamp(imageScale, 0.0, 1.0);
  double s = 1;
  const std::optional<QSizeF> window = options_.context.windowSize ? options_.context.windowSize() : std::nullopt;
  if (window) {
    if (width > 0 && std::isfinite(window->width())) s = std::min(s, window->width() * fraction / width);
    if (height > 0 && std::isfinite(window->height())) s = std::min(s, window->height() * fraction / height);
  }
  double zoom = 1;
  if (EditorController* controller = editorController()) zoom = controller->camera().size;
  // Guards the division: an unusable zoom counts as 1.
  if (!std::isfinite(zoom) || zoom <= 0) zoom = 1;
  return s / zoom;
}

// --- dispatch ---------------------------------------------------------------------------

QCoro::Task<std::optional<ImportResult>> ImportService::import(AssetFileType type, QByteArray bytes,
                                                              Arguments arguments) {
  // Holds the service until this coroutine ends, even if the caller drops its own pointer during
  // an await.
  auto keep = shared_from_this();
  switch (type) {
    case AssetFileType::note:
    case AssetFileType::textNote: {
      auto importing = importQlet(NoteFile(std::move(bytes)), std::move(arguments));
      co_return co_await importing;
    }
    case AssetFileType::image: {
      auto importing = importImage(std::move(bytes), std::move(arguments.document), arguments.position);
      co_return co_await importing;
    }
    case AssetFileType::svg: {
      auto importing = importSvg(std::move(bytes), std::move(arguments.document), arguments.position);
      co_return co_await importing;
    }
    case AssetFileType::markdown:
    case AssetFileType::rawText: {
      auto importing =
          importText(std::move(bytes), std::move(arguments.document), type == AssetFileType::markdown, arguments.position);
      co_return co_await importing;
    }
    case AssetFileType::pdf: {
      auto importing = importPdf(std::move(bytes), std::move(arguments.document), arguments.advanced,
                                 std::move(arguments.name), arguments.position);
      co_return co_await importing;
    }
    case AssetFileType::page: {
      auto importing = importPage(std::move(bytes), std::move(arguments.document), arguments.position);
      co_return co_await importing;
    }
    // This importer gets neither the target document nor the position, so both are ignored for
    // this type.
    case AssetFileType::xopp: {
      auto importing = importXopp(std::move(bytes));
      co_return co_await importing;
    }
    case AssetFileType::oneNote:
    case AssetFileType::oneNotePackage: {
      // An opened file has no name of its own here, but the new document
      // prepared for it is named after the file.
      std::optional<QString> name = arguments.name;
      if (!name && arguments.document)
        if (const auto metadata = arguments.document->getMetadata()) name = metadata->name();
      auto importing = importOneNote(std::move(bytes), arguments.advanced, type == AssetFileType::oneNotePackage,
                                     std::move(name), std::move(arguments.sourcePath));
      co_return co_await importing;
    }
    // An archive yields no result to the caller, so a batch goes on as if the item had been
    // cancelled.
    case AssetFileType::archive: {
      auto importing = importArchive(std::move(bytes));
      co_await importing;
      co_return std::nullopt;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<ImportResult>> ImportService::load(LoadContent content, std::optional<NoteData> document,
                                                            QString type, bool preserveEncrypted,
                                                            std::optional<QString> sourcePath) {
  auto keep = shared_from_this();
  QByteArray bytes;
  // Points into content, a parameter kept in the coroutine's frame, so it stays valid across the
  // awaits below.
  const NoteFile* file = std::get_if<NoteFile>(&content);
  if (const auto* raw = std::get_if<QByteArray>(&content)) {
    bytes = *raw;
  } else if (const auto* text = std::get_if<QString>(&content)) {
    bytes = text->toUtf8();
  } else if (const auto* data = std::get_if<NoteData>(&content)) {
    // An already decoded document needs no type: this returns before the type text is looked at.
    auto importing = importDocument(*data, false);
    co_return co_await importing;
  }
  const std::optional<AssetFileType> found = importTypeOfText(type);
  if (!found) {
    // The localized text comes from the dialogs, which may be absent, hence the check of mounted()
    // first.
    auto reporting = reportError(mounted() ? dialogs().localizations().unknownImportType()
                                           : QStringLiteral("Unknown import type"));
    co_await reporting;
    co_return std::nullopt;
  }
  Arguments arguments{.advanced = false,
                      .document = std::move(document),
                      .preserveEncrypted = preserveEncrypted,
                      .sourcePath = std::move(sourcePath)};
  // A stored document is opened as its file lies, not read whole first.
  if (file && (*found == AssetFileType::note || *found == AssetFileType::textNote)) {
    // The size is asked of the source, so an empty file is noticed without reading it. Empty
    // content ends in none with no error shown, here and below.
    if (file->source()->size() == 0) co_return std::nullopt;
    auto importing = importQlet(*file, std::move(arguments));
    co_return co_await importing;
  }
  if (file) bytes = file->data();
  if (bytes.isEmpty()) co_return std::nullopt;
  auto importing = import(*found, std::move(bytes), std::move(arguments));
  co_return co_await importing;
}

QCoro::Task<std::optional<ImportResult>> ImportService::importBatch(std::vector<ImportItem> items, bool advanced,
                                                                   std::optional<NoteData> document,
                                                                   std::optional<QPointF> position) {
  auto keep = shared_from_this();
  std::vector<ImportResult> results;
  // Each import is awaited before the next starts, so the questions of two items do not overlap.
  // Items that yield none are left out; an exception ends the whole batch.
  for (ImportItem& item : items) {
    auto importing = import(item.type, std::move(item.bytes),
                            Arguments{.advanced = advanced,
                                      .document = document,
                                      .name = item.name,
                                      .position = position,
                                      .sourcePath = std::move(item.sourcePath)});
    std::optional<ImportResult> result = co_await importing;
    if (result) results.push_back(std::move(*result));
  }
  if (results.empty()) co_return std::nullopt;
  // A single result goes back untouched and keeps wholeDocument, file and its choices, which the
  // merged result does not carry over.
  if (results.size() == 1) co_return std::move(results.front());

  // Several results stack downwards: each starts where the previous one's
  // bounds end in height; horizontal positions stay.
  ImportResult merged;
  merged.service = keep;
  merged.document = document;
  std::vector<PadElement> elements;
  std::vector<Area> areas;
  std::vector<Map<QByteArray>::Entry> assets;
  std::vector<ExportPreset> presets;
  double offset = 0;
  for (const ImportResult& result : results) {
    std::vector<std::shared_ptr<RendererBase>> renderers;
    for (const PadElement& element : result.elements) {
      try {
        renderers.push_back(RendererBase::fromInstance(element));
      } catch (const std::exception&) {
        // An element no renderer can be made for is kept unmoved. It counts for nothing in the
        // bounds and lands ahead of the other elements of its result.
        elements.push_back(element);
      }
    }
    const std::optional<QRectF> bounds = resultBounds(renderers, result.areas);
    RendererBase::TransformOptions move;
    move.position = QPointF(0, offset);
    for (const auto& renderer : renderers) {
      const auto moved = renderer->transform(move);
      const std::optional<PadElement> element = moved ? elementOfRenderer(*moved) : std::nullopt;
      // If moving yields no element, the source element is kept where it was rather than lost.
      elements.push_back(element ? *element : *renderer->sourceElement());
    }
    for (const Area& area : result.areas) areas.push_back(area.withPosition(area.position() + QPointF(0, offset)));
    for (const auto& entry : result.assets) assets.push_back(entry);
    // pagesToAdd rather than pages: a whole document's pages are still unread, and the merged
    // result, not being a whole document, would not read them later.
    for (const ImportedPage& page : result.pagesToAdd()) merged.pages.push_back(page);
    for (const NoteData& pack : result.packs) merged.packs.push_back(pack);
    for (const ExportPreset& preset : result.exportPresets) presets.push_back(preset);
    merged.choosePosition = merged.choosePosition || result.choosePosition;
    // Just the height counts, not the top edge: results 100 and 50 high put the next ones at
    // offsets 100 and 150. A result without bounds, such as one of packs alone, adds nothing.
    if (bounds) offset += bounds->height();
  }
  merged.elements = List<PadElement>(std::move(elements));
  merged.areas = List<Area>(std::move(areas));
  // Two results may bring the same key, so the entries cannot be passed as unique here.
  merged.assets = Map<QByteArray>(std::move(assets));
  merged.exportPresets = List<ExportPreset>(std::move(presets));
  co_return merged;
}

QCoro::Task<std::optional<ImportResult>> ImportService::importContents(std::vector<DroppedItem> items,
                                                                      std::optional<NoteData> document,
                                                                      std::optional<QPointF> position,
                                                                      std::function<void(const QString&)> onError) {
  auto keep = shared_from_this();
  std::vector<ImportItem> found;
  for (DroppedItem& item : items) {
    const ContentType type = contentTypeOf(item.name, item.content.type);
    // The type is either a file type or the text of an error. An item with an error is reported,
    // if onError is set, and skipped; the others are still imported.
    if (const auto* error = std::get_if<QString>(&type)) {
      if (onError) onError(*error);
      continue;
    }
    // The name loses its extension, so "Plan.pdf" is imported as "Plan". The data is moved out
    // here, after the type has been settled.
    found.push_back({std::get<AssetFileType>(type), std::move(item.content.data),
                     item.name ? std::optional(baseNameOf(*item.name)) : std::nullopt, std::move(item.sourcePath)});
  }
  auto importing = importBatch(std::move(found), true, std::move(document), position);
  co_return co_await importing;
}

}  // namespace quillet
