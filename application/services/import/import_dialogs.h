#pragma once

// What the importers ask of the user and show them, as one port: the editor
// and the file browser answer it with real dialogs (application/dialogs),
// tests with scripted answers. Every question may be answered with none
// (dismissed), which the importers take as a cancel.

#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;

// The page and pack chooser's answer for an imported document.
struct NoteDialogCallback {
  QStringList pages;
  QStringList packs;
};

// The PDF page chooser's answer.
struct PageDialogCallback {
  // PDF page indexes (0 = first page), in import order.
  std::vector<int> pages;
  bool spreadToPages = false;
  bool createAreas = true;
  bool createPresets = true;
  bool invert = false;
  std::uint32_t background = 0x00FFFFFF;
  QString name;
};

// The pages of an opened PDF for its chooser. Previews are made when the
// chooser shows a page, not before: a PDF of thousands of pages would
// otherwise need a megabyte of pixels per page up front.
class PdfPreviews {
 public:
  virtual ~PdfPreviews() = default;
  virtual int pageCount() const = 0;
  // In points.
  virtual QSizeF pageSize(int index) const = 0;
  // The whole page, its longer side at most 512 pixels and never enlarged,
  // drawn off the interface thread; a null image when the page cannot be drawn.
  virtual QCoro::Task<QImage> preview(int index) = 0;
};

// A progress display above the window while a long import runs.
class LoadingHandle {
 public:
  virtual ~LoadingHandle() = default;
  // 0 to 1.
  virtual void setProgress(double value) = 0;
  // Removes it; later calls do nothing.
  virtual void close() = 0;
};

// The answer after xpstopdf failed on a printout of a OneNote file.
enum class OneNoteXpsFallback { manual, skipAll };
// The answer of the manual conversion of one printout.
enum class OneNoteManualXpsAction { exportAgain, selectPdf, skipFile, skipAll };

// A file the user picked: its name and its bytes, or why it could not be read.
struct PickedImportFile {
  QString name;
  std::optional<QByteArray> bytes;
  QString error;
};

class ImportDialogs {
 public:
  virtual ~ImportDialogs() = default;

  // False once the screen that asked is gone: importers then stop without a word.
  virtual bool mounted() const { return true; }
  // The error dialog ("Error while importing" and the text); completes when it is closed.
  virtual QCoro::Task<> showError(QString text) = 0;
  // The same, not waited for (several failing pages stack several dialogs).
  virtual void showErrorLater(QString text) = 0;
  // The password of an encrypted document; none when cancelled. Asked again
  // after a wrong one, with why it was refused.
  virtual QCoro::Task<std::optional<QString>> askPassword(std::optional<QString> refused) = 0;
  // Whether the imported template is to be kept as a template; none when dismissed.
  virtual QCoro::Task<std::optional<bool>> confirmTemplate(FileMetadata metadata) = 0;
  // Whether the imported pack is to be installed.
  virtual QCoro::Task<bool> confirmPack(FileMetadata metadata) = 0;
  // Which pages and packs of an imported document to take.
  virtual QCoro::Task<std::optional<NoteDialogCallback>> chooseDocumentParts(QStringList pages, QStringList packs) = 0;
  // Which PDF pages to take and how; spreadPages is the chooser's first
  // state of "spread to pages".
  virtual QCoro::Task<std::optional<PageDialogCallback>> choosePdfPages(std::shared_ptr<PdfPreviews> previews,
                                                                        std::optional<QString> name,
                                                                        bool spreadPages) = 0;
  // None where there is nowhere to show one: the import then runs without.
  virtual std::unique_ptr<LoadingHandle> showLoading() { return nullptr; }
  // The first part of a document that is still being read, whose whole the
  // import yields later (its pages begin with these): the screen may show it
  // meanwhile. Nothing by default.
  virtual void previewDocument(NoteData firstPart) { (void)firstPart; }
  // After xpstopdf failed (notInstalled: it is missing) on the printout of
  // that file name: convert by hand or skip every printout; none: dismissed.
  virtual QCoro::Task<std::optional<OneNoteXpsFallback>> askXpsFallback(bool notInstalled, QString fileName);
  // The manual conversion of one printout; message: what went wrong last.
  virtual QCoro::Task<std::optional<OneNoteManualXpsAction>> askManualXpsConversion(QString fileName,
                                                                                    QString printoutName, bool exported,
                                                                                    std::optional<QString> message);
  // Hands the printout's XPS bytes to the user (a save dialog).
  virtual QCoro::Task<> exportXps(QByteArray bytes, QString fileName);
  // One PDF file picked by the user; none when cancelled.
  virtual QCoro::Task<std::optional<PickedImportFile>> pickPdf(QString title);
  // A short message that needs no answer (a snack bar).
  virtual void tell(QString text) { (void)text; }
  // The texts of the language the asking screen speaks; English by default.
  virtual const AppLocalizations& localizations() const;
};

}  // namespace quillet
