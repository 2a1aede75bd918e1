#pragma once

// What every importer yields: content that is not yet part of any document.
// The caller decides what it becomes: events on the open document
// (submit), the document the editor opens (exportDocument), or a stored file
// the file browser writes (exportFile).

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/export/export_preset.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>

#include <record_kit/core/list.h>
#include <record_kit/core/map.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class ImportService;

// A whole page to add, under its name (none: the document's next free one).
struct ImportedPage {
  std::optional<QString> name;
  DocumentPage page;
};

struct ImportResult {
  // Its bloc receives submit's events; may be null for results that are
  // only exported.
  std::shared_ptr<const ImportService> service;
  // The target document given to the import, or the imported document itself.
  std::optional<NoteData> document;
  // A stored file passed on unopened (an encrypted file kept encrypted).
  std::optional<NoteFile> file;
  List<PadElement> elements;
  // By archive path ("QLET/images/...") or by the "asset:" source that
  // elements name.
  Map<QByteArray> assets;
  // Of a whole document (ready) they are read from it when first asked
  // for (pagesToAdd): an opened document never needs them one by one.
  std::vector<ImportedPage> pages;
  List<Area> areas;
  std::vector<NoteData> packs;
  List<ExportPreset> exportPresets;
  // The user places the elements and areas (no position was given).
  bool choosePosition = false;
  // The result is an entire imported document; export gives it as it is,
  // less the pages and packs a choice left out.
  bool wholeDocument = false;
  // The display names of the pages and the names of the packs chosen of a
  // whole document; none: all of them.
  std::optional<QStringList> chosenPages;
  std::optional<QStringList> chosenPacks;

  // An imported document with its pages and packs; with a choice, only the
  // chosen pages (by display name) and packs (by name).
  static ImportResult ready(const NoteData& document, std::shared_ptr<const ImportService> service,
                            const std::optional<QStringList>& pages = std::nullopt,
                            const std::optional<QStringList>& packs = std::nullopt);
  static ImportResult ofFile(NoteFile file, std::shared_ptr<const ImportService> service);

  // The pages to add, in page order: `pages`, and for a whole document its
  // chosen pages that can be read.
  const std::vector<ImportedPage>& pagesToAdd() const;

  // Entries that already carry their final archive path, and the rest.
  Map<QByteArray> archiveAssets() const;
  Map<QByteArray> importAssets() const;

  // Applies the result to the service's open document as events, or hands
  // the elements to the import tool for the user to place. Nothing without
  // an open document.
  void submit(const std::optional<QString>& pageName = std::nullopt,
              const std::optional<QString>& layer = std::nullopt) const;
  // The result as a document of its own. Throws the document model's errors.
  QCoro::Task<NoteData> exportDocument() const;
  QCoro::Task<NoteFile> exportFile() const;

 private:
  mutable std::optional<std::vector<ImportedPage>> readPages_;
};

// Whether the path lies in one of the document's asset folders.
bool isArchiveAssetPath(const QString& path);

// The archive path a pack is bundled under in an exported document: its
// name made safe for one path segment, and free among the names taken.
QString bundledPackName(const QString& packName, const QStringList& taken);

}  // namespace quillet
