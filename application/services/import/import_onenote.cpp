#include <application/services/import/import_service.h>

#include <application/services/onenote/onenote_import.h>
#include <application/services/onenote/onenote_reader_bridge.h>

#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <memory>

namespace quillet {

QCoro::Task<std::optional<OneNoteXpsFallback>> ImportDialogs::askXpsFallback(bool, QString) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<OneNoteManualXpsAction>> ImportDialogs::askManualXpsConversion(QString, QString, bool,
                                                                                         std::optional<QString>) {
  co_return std::nullopt;
}

QCoro::Task<> ImportDialogs::exportXps(QByteArray, QString) { co_return; }

QCoro::Task<std::optional<PickedImportFile>> ImportDialogs::pickPdf(QString) { co_return std::nullopt; }

namespace {

// One OneNote import's progress display and its answers about printouts.
struct OneNoteImportState {
  std::unique_ptr<LoadingHandle> loading;
  bool manual = false;
  bool skipAll = false;
};

// The printout's file name without folder and extension, safe as a file name.
QString printoutName(const QString& fileName) {
  QString base = fileName;
  base.replace(u'\\', u'/');
  base = base.mid(base.lastIndexOf(u'/') + 1);
  if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0) base = base.left(dot);
  static const QRegularExpression unsafe(QStringLiteral("[^\\w.-]"));
  base.replace(unsafe, QStringLiteral("_"));
  return base.isEmpty() ? QStringLiteral("printout") : base;
}

}  // namespace

QCoro::Task<std::optional<ImportResult>> ImportService::importOneNote(QByteArray bytes, bool advanced, bool package,
                                                                     std::optional<QString> name) {
  auto keep = shared_from_this();
  auto state = std::make_shared<OneNoteImportState>();
  const auto showLoading = [this, state] {
    if (!state->loading && mounted()) state->loading = dialogs().showLoading();
  };
  const auto hideLoading = [state] {
    if (state->loading) state->loading->close();
    state->loading.reset();
  };
  showLoading();
  const bool isPackage = package || bytes.startsWith("MSCF");
  const QString trimmed = name.value_or(QString()).trimmed();
  const QString documentName = trimmed.isEmpty() ? QStringLiteral("OneNote") : trimmed;

  OneNotePrintoutCallback convert = [this, keep, state, showLoading,
                                     hideLoading](QByteArray xps, QString fileName) -> QCoro::Task<std::optional<QByteArray>> {
    if (state->skipAll) co_return std::nullopt;
    if (!state->manual) {
      bool notInstalled = false;
      try {
        auto converting = convertXpsToPdf(xps);
        co_return co_await converting;
      } catch (const XpsToPdfNotInstalledError&) {
        notInstalled = true;
      } catch (const std::exception&) {
      }
      if (!mounted()) co_return std::nullopt;
      hideLoading();
      auto asking = dialogs().askXpsFallback(notInstalled, fileName);
      const std::optional<OneNoteXpsFallback> answer = co_await asking;
      showLoading();
      if (answer != OneNoteXpsFallback::manual) {
        state->skipAll = true;
        co_return std::nullopt;
      }
      state->manual = true;
    }
    const QString printout = printoutName(fileName);
    bool exported = false;
    std::optional<QString> message;
    while (mounted()) {
      hideLoading();
      auto asking = dialogs().askManualXpsConversion(fileName, printout, exported, message);
      const std::optional<OneNoteManualXpsAction> action = co_await asking;
      if (action == OneNoteManualXpsAction::exportAgain) {
        auto exporting = dialogs().exportXps(xps, printout + QStringLiteral(".xps"));
        co_await exporting;
        exported = true;
        message.reset();
        continue;
      }
      if (action == OneNoteManualXpsAction::selectPdf) {
        auto picking = dialogs().pickPdf(QStringLiteral("Select the PDF converted from ") + fileName);
        const std::optional<PickedImportFile> picked = co_await picking;
        if (!picked) {
          message = QStringLiteral("No PDF was selected.");
        } else if (!picked->bytes) {
          message = QStringLiteral("Quillet could not read “") + picked->name + QStringLiteral("”: ") + picked->error;
        } else if (isPdfData(*picked->bytes)) {
          showLoading();
          co_return *picked->bytes;
        } else {
          message = QStringLiteral(
              "The selected file does not appear to be a valid PDF. A PDF header was not found in the first 1024 "
              "bytes. Please choose the converted PDF file.");
        }
        continue;
      }
      if (action != OneNoteManualXpsAction::skipFile) state->skipAll = true;
      break;
    }
    showLoading();
    co_return std::nullopt;
  };

  QString failure;
  std::optional<NoteData> document;
  try {
    // Lets the progress display show before the work begins.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    auto parsing = parseOneNoteData(OneNoteBridge::shared(), std::move(bytes), convert, isPackage, documentName);
    document = co_await parsing;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
    if (failure.isEmpty()) failure = QStringLiteral("The OneNote file could not be read");
  }
  hideLoading();
  if (!document) {
    auto reporting = failWith(failure);
    co_return co_await reporting;
  }
  auto importing = importDocument(std::move(*document), advanced);
  std::optional<ImportResult> result = co_await importing;
  hideLoading();
  co_return result;
}

}  // namespace quillet
