/*
 * Reads a OneNote section, package or notebook folder into a document and passes that to
 * importDocument, with a progress display while the reading runs. A table of contents leads to the
 * files beside sourcePath; other bytes are parsed on their own. Both ways get the same printout
 * callback, which can show and hide the progress display through state shared with the importer.
 * Errors are kept as text and reported once the display is gone. The default ImportDialogs answers
 * at the top count as dismissed.
 */
#include <application/services/import/import_service.h>

#include <application/services/import/onenote_printout_questions.h>

#include <application/services/onenote/onenote_import.h>
#include <application/services/onenote/onenote_notebook_folder.h>
#include <application/services/onenote/onenote_reader_bridge.h>
#include <async_state/workers/workers.h>

#include <QDir>
#include <QFileInfo>

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <memory>

namespace quillet {

// A port that does not override this question answers at once with none, so an importer never
// waits for a dialog that does not exist.
QCoro::Task<std::optional<OneNoteXpsFallback>> ImportDialogs::askXpsFallback(bool, QString) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<OneNoteManualXpsAction>> ImportDialogs::askManualXpsConversion(QString, QString, bool,
                                                                                         std::optional<QString>) {
  co_return std::nullopt;
}

// Completes at once and saves nothing unless a port overrides it.
QCoro::Task<> ImportDialogs::exportXps(QByteArray, QString) { co_return; }

QCoro::Task<std::optional<PickedImportFile>> ImportDialogs::pickPdf(QString) { co_return std::nullopt; }

namespace {

// A table of contents holds no pages: they are in the sections beside it.
const char kTableOfContentsAlone[] =
    "This is a OneNote notebook's table of contents (.onetoc2), which holds no pages of its own: open it from the "
    "folder that holds the notebook's sections, or open the notebook's package (.onepkg) or its sections (.one)";

QString noSectionsBeside(const QString& path) {
  return QStringLiteral(
             "No OneNote sections (.one) lie beside the notebook's table of contents \"%1\", which holds no pages of "
             "its own: open the notebook's package (.onepkg) or its sections (.one)")
      .arg(QFileInfo(path).fileName());
}

// One OneNote import's progress display.
struct OneNoteImportState {
  // Null while nothing is shown. The lambdas of the import hold this state by shared pointer, so
  // the copies inside the printout callback act on the same display.
  std::unique_ptr<LoadingHandle> loading;
};

}  // namespace

QCoro::Task<std::optional<ImportResult>> ImportService::importOneNote(QByteArray bytes, bool advanced, bool package,
                                                                     std::optional<QString> name,
                                                                     std::optional<QString> sourcePath) {
  auto keep = shared_from_this();
  auto state = std::make_shared<OneNoteImportState>();
  // May be called repeatedly: a display that is up stays, and after hideLoading a new one is made.
  // The handle stays null if the screen is gone or the port shows none.
  const auto showLoading = [this, state] {
    if (!state->loading && mounted()) state->loading = dialogs().showLoading();
  };
  const auto hideLoading = [state] {
    if (state->loading) state->loading->close();
    state->loading.reset();
  };
  showLoading();
  // The cabinet signature at the start marks a package even when the caller did not say so, for
  // example when the file was renamed.
  const bool isPackage = package || bytes.startsWith("MSCF");
  const QString trimmed = name.value_or(QString()).trimmed();
  const QString documentName = trimmed.isEmpty() ? QStringLiteral("OneNote") : trimmed;

  // The copy of keep in the mounted lambda holds the service for as long as the callback exists,
  // which the plain this pointers in these lambdas rely on.
  OneNotePrintoutCallback convert = oneNotePrintoutCallback(
      options_.context.dialogs,
      {.mounted = [this, keep] { return mounted(); }, .busy = showLoading, .idle = hideLoading});

  QString failure;
  std::optional<NoteData> document;
  try {
    // Lets the progress display show before the work begins.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (isOneNoteTableOfContents(bytes)) {
      if (!sourcePath || sourcePath->isEmpty()) throw std::runtime_error(kTableOfContentsAlone);
      // A notebook is named by its folder; its table by the language of
      // the OneNote that made it ("Open Notebook").
      const QString folderName = QFileInfo(*sourcePath).absoluteDir().dirName();
      // The folder is read on a worker, away from this thread. The path is copied and the bytes
      // are moved, so bytes must not be used after this.
      auto reading = workers().run([path = *sourcePath, table = std::move(bytes)]() mutable {
        return readOneNoteNotebookFolder(path, std::move(table));
      });
      OneNoteNotebookFolder folder = co_await reading;
      if (folder.sections == 0) throw std::runtime_error(noSectionsBeside(*sourcePath).toStdString());
      auto parsing = parseOneNoteNotebookFiles(OneNoteBridge::shared(), std::move(folder.files), convert,
                                               folderName.trimmed().isEmpty() ? documentName : folderName);
      document = co_await parsing;
    } else {
      auto parsing = parseOneNoteData(OneNoteBridge::shared(), std::move(bytes), convert, isPackage, documentName);
      document = co_await parsing;
    }
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
    if (failure.isEmpty()) failure = QStringLiteral("The OneNote file could not be read");
  }
  // Taken down before an error or a question of importDocument appears, so the display does not
  // stand over it.
  hideLoading();
  if (!document) {
    auto reporting = failWith(failure);
    co_return co_await reporting;
  }
  auto importing = importDocument(std::move(*document), advanced);
  std::optional<ImportResult> result = co_await importing;
  // Does nothing unless the display was shown again in the meantime.
  hideLoading();
  co_return result;
}

}  // namespace quillet
