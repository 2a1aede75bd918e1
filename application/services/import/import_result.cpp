/*
 * Turns what an importer produced into events on the open document, a document of its own or a
 * stored file. Assets are sorted by their key: those already under an archive folder are written
 * to the document directly, the rest travel with the elements that refer to them. A whole imported
 * document keeps its pages unread until pagesToAdd decodes and caches them; exporting it skips
 * that step and copies the document. Exporting a file builds on exporting a document, unless a
 * stored file was passed through.
 */
#include <application/services/import/import_result.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/handlers/handler_host.h>
#include <application/handlers/import_handler.h>
#include <application/models/document_defaults.h>
#include <application/services/import/import_service.h>
#include <quillet_api/helpers/element_assets.h>
#include <quillet_api/helpers/note_transfer.h>
#include <quillet_api/helpers/stored_packs.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/protocol/document_event.h>
#include <record_kit/core/unique_id.h>

#include <QSet>

namespace quillet {

// The match is a case-sensitive prefix: "QLET/images/a.png" qualifies, "asset:1" does not.
// archiveAssets and importAssets both ask this, so an asset falls into exactly one of the two
// maps.
bool isArchiveAssetPath(const QString& path) {
  for (const char* folder : {"QLET/images/", "QLET/textures/", "QLET/pdf/"})
    if (path.startsWith(QLatin1String(folder))) return true;
  return false;
}

QString bundledPackName(const QString& packName, const QStringList& taken) {
  QString name = packName.trimmed();
  for (QChar& c : name)
    if (c == u'/' || c == u'\\' || c.isNull() || c == u':') c = u'_';
  // Checked after the replacement: "a/b" is already "a_b" and stays, while blanks, "." and ".."
  // become "pack", since a dot name would be a path step rather than a file name.
  if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("pack");
  QSet<QString> used;
  for (const QString& t : taken) used.insert(t.toLower());
  QString candidate = name;
  // Names are compared in lower case but keep their spelling: with "basic" taken, "Basic" becomes
  // "Basic (1)". Each candidate starts from the cleaned name again, so the next is "Basic (2)",
  // not "Basic (1) (2)".
  for (int n = 1; used.contains(candidate.toLower()); ++n) candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
  return candidate;
}

ImportResult ImportResult::ready(const NoteData& document, std::shared_ptr<const ImportService> service,
                                 const std::optional<QStringList>& pages, const std::optional<QStringList>& packs) {
  ImportResult result;
  result.service = std::move(service);
  result.document = document;
  result.assets = getAllAssets(document);
  result.chosenPages = pages;
  result.chosenPacks = packs;
  for (const QString& name : getBundledPacks(document)) {
    // No choice takes every pack, an empty choice none. A pack that throws while being read is
    // dropped and the others still come.
    if (packs && !packs->contains(name)) continue;
    try {
      if (std::optional<NoteData> pack = getBundledPack(document, name)) result.packs.push_back(std::move(*pack));
    } catch (const std::exception&) {
    }
  }
  result.wholeDocument = true;
  return result;
}

// Explicit pages win over the document's. Once readPages_ is set, even to an empty list, the
// document is not read again, so a later change to chosenPages has no effect. The reference points
// into this result and must not outlive it.
const std::vector<ImportedPage>& ImportResult::pagesToAdd() const {
  if (!wholeDocument || !document || !pages.empty()) return pages;
  if (readPages_) return *readPages_;
  std::vector<ImportedPage> read;
  for (const PageName& page : document->getPagesWithNames()) {
    if (chosenPages && !chosenPages->contains(page.name)) continue;
    try {
      if (std::optional<DocumentPage> decoded = document->getPage(page.stem))
        read.push_back({page.name, std::move(*decoded)});
    } catch (const std::exception&) {
      // A page that cannot be read is left out; the rest comes.
    }
  }
  readPages_ = std::move(read);
  return *readPages_;
}

ImportResult ImportResult::ofFile(NoteFile file, std::shared_ptr<const ImportService> service) {
  ImportResult result;
  result.service = std::move(service);
  result.file = std::move(file);
  return result;
}

Map<QByteArray> ImportResult::archiveAssets() const {
  std::vector<Map<QByteArray>::Entry> entries;
  for (const auto& entry : assets)
    if (isArchiveAssetPath(entry.first)) entries.push_back(entry);
  return Map<QByteArray>::fromUniqueEntries(std::move(entries));
}

Map<QByteArray> ImportResult::importAssets() const {
  std::vector<Map<QByteArray>::Entry> entries;
  for (const auto& entry : assets)
    if (!isArchiveAssetPath(entry.first)) entries.push_back(entry);
  return Map<QByteArray>::fromUniqueEntries(std::move(entries));
}

// Without a host, placing by hand is impossible and the events go straight to the bloc; without an
// editing state, there is no current page or layer to fall back on.
void ImportResult::submit(const std::optional<QString>& pageName, const std::optional<QString>& layer) const {
  DocumentBloc* bloc = service ? service->bloc() : nullptr;
  if (!bloc) return;
  const auto state = service->editingState();
  EditorController* controller = service->editorController();
  HandlerHost* host = controller ? controller->handlerHost() : nullptr;

  // What the import makes besides its elements and areas.
  std::vector<DocumentEvent> besides;
  if (const std::vector<ImportedPage>& whole = pagesToAdd(); !whole.empty()) {
    std::vector<PageAddedDetails> added;
    for (const ImportedPage& page : whole)
      added.push_back(PageAddedDetails({.page = page.page, .addNumber = true, .name = page.name.value_or(QString())}));
    besides.push_back(PagesAdded({.pages = List<PageAddedDetails>(std::move(added))}));
  }
  for (const NoteData& pack : packs) besides.push_back(PackAdded({.pack = pack}));
  for (const ExportPreset& preset : exportPresets)
    besides.push_back(ExportPresetCreated({.name = preset.name(), .areas = preset.areas()}));

  std::vector<DocumentEvent> assetsOfDocument;
  for (const auto& entry : archiveAssets())
    assetsOfDocument.push_back(AssetUpdated({.path = entry.first, .data = entry.second}));

  // Placing by hand needs something to place: a result of just packs or pages is applied directly
  // even when choosePosition is set.
  const bool hasContent = !elements.empty() || !areas.empty();
  if (choosePosition && state && hasContent && host) {
    // The preview draws from the document's assets, so they come first; the
    // rest comes with the placement, in its undo step.
    for (DocumentEvent& event : assetsOfDocument) bloc->add(std::move(event));
    // besides is captured by value, so the callback stays valid even if it runs after this method
    // has returned.
    host->changeTemporaryHandler(Tool(ImportTool({.elements = elements, .areas = areas, .assets = importAssets()})),
                                 TemporaryState::removeAfterRelease, [besides](Handler& installed) {
                                   if (auto* importing = dynamic_cast<ImportHandler*>(&installed))
                                     importing->placeWith(besides);
                                 });
    return;
  }
  // The whole import is one undo step. Empty lists send no event: an empty
  // step in the history would undo nothing.
  std::vector<DocumentEvent> step = std::move(assetsOfDocument);
  const QString targetPage = pageName ? *pageName : state ? state->pageName() : QString();
  if (!areas.empty()) {
    std::vector<AreaPreset> presets;
    for (const Area& area : areas)
      presets.push_back(AreaPreset({.page = targetPage, .name = QString(), .quality = 1, .area = area}));
    step.push_back(AreasCreated({.areas = List<AreaPreset>(std::move(presets))}));
  }
  // Page and layer stay unset when neither the caller nor an editing state names them, unlike the
  // areas' page name, which then becomes empty.
  if (!elements.empty()) {
    std::optional<QString> page = pageName;
    if (!page && state) page = state->pageName();
    std::optional<QString> target = layer;
    if (!target && state) target = state->currentLayer();
    step.push_back(ElementsCreated({.elements = elements, .assets = importAssets(), .pageName = page, .layer = target}));
  }
  // Archive assets lead the step, ahead of the elements that may refer to them; new pages, packs
  // and presets close it.
  step.insert(step.end(), besides.begin(), besides.end());
  if (step.empty()) return;
  // Through the editor when there is one: what it places lands where it shows.
  if (host)
    host->addDocumentEvents(std::move(step));
  else
    bloc->addAsOneStep(std::move(step));
}

QCoro::Task<NoteData> ImportResult::exportDocument() const {
  if (wholeDocument && document) {
    // The pages and packs the user left out of the chooser stay out.
    NoteData chosen = *document;
    // The loop walks the original document while chosen is replaced at each removal, so the list
    // being walked does not change. Pages are matched by display name but removed by stem.
    if (chosenPages)
      for (const PageName& page : document->getPagesWithNames())
        if (!chosenPages->contains(page.name)) chosen = chosen.removePage(page.stem);
    if (chosenPacks)
      for (const QString& pack : getBundledPacks(*document))
        if (!chosenPacks->contains(pack)) chosen = removeBundledPack(chosen, pack);
    co_return chosen;
  }
  NoteData data = document ? *document : DocumentDefaults::createDocument(QString(), false);
  for (const auto& entry : archiveAssets()) data = data.setAsset(entry.first, entry.second);

  // Elements join the page open in the editor if there is one, else the document's own page, else
  // a new one. Just the first case has a name for setPage to write back under.
  const auto state = service ? service->editingState() : nullptr;
  std::optional<QString> targetName;
  DocumentPage target;
  if (state) {
    target = state->page();
    targetName = state->pageName();
  } else if (std::optional<DocumentPage> existing = data.getPage()) {
    target = *existing;
  } else {
    target = DocumentDefaults::createPage();
  }
  // Both maps are passed by pointer and shared by the calls for the elements and for each page
  // layer, so they must live until the last call, and what one call records there the next one
  // sees.
  QHash<QString, QString> alreadyImported;
  QHash<QString, QByteArray> given;
  for (const auto& entry : importAssets()) given.insert(entry.first, entry.second);
  const ImportAssetsOptions assetOptions{.alreadyImported = &alreadyImported, .assets = &given};
  if (!elements.empty()) {
    ImportAssetsResult imported = quillet::importAssets(data, elements, assetOptions);
    data = imported.document;
    if (!imported.elements.empty()) {
      // The page's present content comes first and the imported elements after it, in a single new
      // layer that replaces the page's layers.
      std::vector<PadElement> content = target.content().toVector();
      for (const PadElement& element : imported.elements) content.push_back(element);
      target = target.withLayers(
          {DocumentLayer({.id = createUniqueId(), .name = QString(), .content = List<PadElement>(std::move(content))})});
      data = data.setPage(target, targetName.value_or(QString())).first;
    }
  }
  for (const ImportedPage& entry : pages) {
    std::vector<DocumentLayer> layers;
    for (const DocumentLayer& layer : entry.page.layers()) {
      ImportAssetsResult imported = quillet::importAssets(data, layer.content(), assetOptions);
      data = imported.document;
      layers.push_back(layer.withContent(imported.elements.empty() ? layer.content() : imported.elements));
    }
    data = data.addPage(entry.page.withLayers(List<DocumentLayer>(std::move(layers))), entry.name.value_or(QString()))
               .first;
  }
  for (const NoteData& pack : packs) {
    const std::optional<FileMetadata> metadata = pack.getMetadata();
    // Two packs of one name, or a name that is no file name, would overwrite
    // each other or make entries outside the packs folder.
    const QString name = bundledPackName(metadata ? metadata->name() : QString(), getBundledPacks(data));
    // The taken names are read from data anew for each pack, so packs just added count: two named
    // "Basic" become "Basic" and "Basic (1)".
    data = setBundledPack(data, pack, name);
  }
  co_return data;
}

QCoro::Task<NoteFile> ImportResult::exportFile() const {
  // A stored file wins over anything else in the result and is returned as it is, so an encrypted
  // one is not opened here.
  if (file) co_return *file;
  auto exporting = exportDocument();
  const NoteData data = co_await exporting;
  co_return NoteFile(data.exportAsBytes());
}

}  // namespace quillet
