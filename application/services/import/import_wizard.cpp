/*
 * Asks for content through the hooks, hands it to the import service in one call and submits the
 * result. For files, the import type is mapped to the kinds it offers, those kinds become the
 * dialog's filters, and each picked file is mapped back to a kind by its extension, whichever
 * filter it was chosen under. Camera and SVG text need no file dialog and pass a single item of a
 * fixed kind. On both paths the loaded document is looked up only after the user has answered.
 */
#include <application/services/import/import_wizard.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/services/import/import_service.h>

namespace quillet {

namespace {

QString filterLabel(AssetFileType type) {
  switch (type) {
    case AssetFileType::note: return QStringLiteral("Documents");
    case AssetFileType::textNote: return QStringLiteral("Text documents");
    case AssetFileType::page: return QStringLiteral("Pages");
    case AssetFileType::image: return QStringLiteral("Images");
    case AssetFileType::markdown: return QStringLiteral("Markdown");
    case AssetFileType::rawText: return QStringLiteral("Text");
    case AssetFileType::pdf: return QStringLiteral("PDF");
    case AssetFileType::svg: return QStringLiteral("SVG");
    case AssetFileType::xopp: return QStringLiteral("Xournal++");
    case AssetFileType::oneNote: return QStringLiteral("OneNote sections");
    case AssetFileType::oneNotePackage: return QStringLiteral("OneNote notebooks");
    case AssetFileType::archive: return QStringLiteral("Archives");
  }
  return QString();
}

// The document the content goes into: the editing state's, or the one a
// presentation returns to; none when nothing is loaded.
std::optional<NoteData> loadedDocument(const ImportService& service) {
  DocumentBloc* bloc = service.bloc();
  if (!bloc || !bloc->state()) return std::nullopt;
  const DocumentStatePtr& state = bloc->state();
  if (state->kind() == DocumentState::Kind::editing)
    return static_cast<const DocumentLoadSuccess&>(*state).data();
  if (state->kind() == DocumentState::Kind::presenting)
    return static_cast<const DocumentPresentationState&>(*state).editing()->data();
  return std::nullopt;
}

QString baseName(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // Only the last extension goes, so "scan.v2.pdf" gives "scan.v2". A dot at index 0 is no
  // extension here: ".pdf" stays whole rather than becoming an empty name.
  return dot <= 0 ? fileName : fileName.left(dot);
}

}  // namespace

ImportFileChoice importFileChoice(ImportType type) {
  using T = AssetFileType;
  switch (type) {
    case ImportType::file:
      return {{T::note, T::textNote, T::page, T::image, T::markdown, T::rawText, T::pdf, T::svg, T::xopp, T::oneNote,
               T::oneNotePackage, T::archive},
              true};
    case ImportType::oneNote: return {{T::oneNote, T::oneNotePackage}, false};
    case ImportType::image: return {{T::image}, true};
    case ImportType::svg: return {{T::svg}, false};
    case ImportType::pdf: return {{T::pdf}, false};
    case ImportType::document: return {{T::note, T::textNote, T::oneNote, T::oneNotePackage}, false};
    case ImportType::markdown: return {{T::markdown}, false};
    case ImportType::xopp: return {{T::xopp}, false};
    case ImportType::camera:
    case ImportType::svgText: return {};
  }
  return {};
}

// Two kinds with the extensions png and svg give three filters, the combined one first: it lists
// "*.png *.svg", and each kind's own filter follows in the order of the types.
QStringList importFileFilters(const std::vector<AssetFileType>& types) {
  QStringList filters;
  QStringList all;
  for (const AssetFileType type : types) {
    QStringList patterns;
    for (const QString& extension : AssetFileTypeHelper::getFileExtensions(type)) patterns << "*." + extension;
    // A kind without extensions would give a filter with empty brackets, so it is left out.
    if (patterns.isEmpty()) continue;
    all += patterns;
    filters << QStringLiteral("%1 (%2)").arg(filterLabel(type), patterns.join(u' '));
  }
  // With a single filter a combined one would only repeat it, so it is added from two on.
  if (filters.size() > 1) filters.prepend(QStringLiteral("All supported files (%1)").arg(all.join(u' ')));
  return filters;
}

AssetFileType pickedFileType(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // A name without a dot looks up the empty text. Unlike in baseName, a leading dot counts here,
  // so ".svg" looks up "svg".
  return AssetFileTypeHelper::fromFileExtension(dot < 0 ? QString() : fileName.mid(dot + 1))
      .value_or(AssetFileType::note);
}

// The parameters are taken by value because the coroutine outlives the call that starts it: its
// own copies, the shared service among them, must last across each wait.
QCoro::Task<> showImportAssetWizard(std::shared_ptr<ImportService> service, ImportType type, ImportWizardHooks hooks,
                                    bool advanced, std::optional<QPointF> position) {
  if (!service) co_return;
  std::optional<ImportResult> result;
  if (type == ImportType::camera || type == ImportType::svgText) {
    // Stays empty when the hook is not set as well as when the user cancels, so both end at the
    // same check below.
    std::optional<QByteArray> bytes;
    if (type == ImportType::camera && hooks.takePhoto) {
      auto taking = hooks.takePhoto();
      bytes = co_await taking;
    } else if (type == ImportType::svgText && hooks.askSvgText) {
      auto asking = hooks.askSvgText();
      const std::optional<QString> text = co_await asking;
      if (text) bytes = text->toUtf8();
    }
    // Looked up after the wait, since the document may have been changed or closed while the user
    // was answering.
    const std::optional<NoteData> document = loadedDocument(*service);
    if (!bytes || !document) co_return;
    auto importing = service->import(type == ImportType::camera ? AssetFileType::image : AssetFileType::svg,
                                     std::move(*bytes),
                                     {.advanced = advanced, .document = document, .position = position});
    result = co_await importing;
  } else {
    const ImportFileChoice choice = importFileChoice(type);
    if (choice.types.empty() || !hooks.pickFiles) co_return;
    auto picking = hooks.pickFiles({.title = QString(), .nameFilters = importFileFilters(choice.types),
                                    .multiple = choice.multiple});
    std::vector<PickedFile> files = co_await picking;
    const std::optional<NoteData> document = loadedDocument(*service);
    if (files.empty() || !document) co_return;
    std::vector<ImportItem> items;
    // "scan.v2.pdf" is looked up by "pdf" and passed on under the name "scan.v2". The bytes are
    // moved out, so the picked files must not be used after this loop.
    for (PickedFile& file : files)
      items.push_back({pickedFileType(file.name), std::move(file.bytes), baseName(file.name),
                       file.path.isEmpty() ? std::nullopt : std::optional<QString>(file.path)});
    auto importing = service->importBatch(std::move(items), advanced, document, position);
    result = co_await importing;
  }
  if (result) result->submit();
}

}  // namespace quillet
