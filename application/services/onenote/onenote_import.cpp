/*
 * Turns OneNote bytes into a document in three stages: the bridge parses them, embedded XPS
 * printouts are converted to PDF, and the converter builds the pages from the parsed model and
 * those PDFs. The printouts have to be finished first, because the page conversion is synchronous
 * and only looks results up by XPS content. How a printout becomes a PDF is left to the caller's
 * callback; an external-program conversion is provided alongside. Each import ends by throwing if
 * the document has no pages, with the parser's warnings as the explanation.
 */
#include <application/services/onenote/onenote_import.h>

#include <application/services/onenote/onenote_reader_bridge.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcoroprocess.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <string>
#include <utility>

namespace quillet {

namespace {

using namespace onenote;

// Declared ahead because elements and items call each other: an element has child items, and an
// item is an element or a group of further items.
void collectElement(const OneNoteOutlineElement& element, std::vector<OneNoteImage>& images);

void collectItem(const OneNoteOutlineItem& item, std::vector<OneNoteImage>& images) {
  if (item.isElement()) {
    collectElement(item.asElement(), images);
    return;
  }
  for (const OneNoteOutlineItem& child : item.asGroup().items) collectItem(child, images);
}

void collectElement(const OneNoteOutlineElement& element, std::vector<OneNoteImage>& images) {
  for (const OneNoteContent& content : element.contents) {
    if (content.isImage()) images.push_back(content.asImage());
    // Cells hold elements directly, so they go back through this function, which also reaches
    // tables nested in cells.
    if (!content.isTable()) continue;
    for (const OneNoteTableRow& row : content.asTable().rows)
      for (const OneNoteTableCell& cell : row.cells)
        for (const OneNoteOutlineElement& inner : cell.contents) collectElement(inner, images);
  }
  for (const OneNoteOutlineItem& child : element.children) collectItem(child, images);
}

void collectEntries(const std::vector<OneNoteSectionEntry>& entries, std::vector<OneNoteImage>& images) {
  for (const OneNoteSectionEntry& entry : entries) {
    if (entry.isSection()) {
      const auto found = sectionImages(entry.asSection());
      images.insert(images.end(), found.begin(), found.end());
    } else {
      collectEntries(entry.asSectionGroup().entries, images);
    }
  }
}

}  // namespace

// Images come in document order, and repeated ones are kept; convertOneNoteXpsFiles drops the
// duplicates.
std::vector<OneNoteImage> sectionImages(const OneNoteSection& section) {
  std::vector<OneNoteImage> images;
  for (const OneNotePageSeries& series : section.pageSeries)
    for (const OneNotePage& page : series.pages)
      for (const OneNotePageContent& content : page.contents) {
        if (content.isImage()) images.push_back(content.asImage());
        if (content.isOutline())
          for (const OneNoteOutlineItem& item : content.asOutline().items) collectItem(item, images);
      }
  return images;
}

std::vector<OneNoteImage> notebookImages(const OneNoteNotebook& notebook) {
  std::vector<OneNoteImage> images;
  collectEntries(notebook.entries, images);
  return images;
}

// The callback runs for one printout at a time, once per distinct content. An exception from it
// leaves this task and ends the whole import; to skip a single printout it must return no value.
QCoro::Task<OneNotePrintouts> convertOneNoteXpsFiles(std::vector<OneNoteImage> images, OneNotePrintoutCallback callback) {
  OneNotePrintouts printouts;
  for (const OneNoteImage& image : images) {
    if (!image.data || image.data->empty()) continue;
    // The stored extension wins when there is one, and the file name is consulted only without it:
    // "Plan.XPS" alone counts as xps, but with the extension "png" beside it the image is passed
    // over.
    const auto name = image.extension ? image.extension : image.fileName;
    if (onenote_convert::fileExtension(name ? std::optional(QString::fromStdString(*name)) : std::nullopt) != u"xps")
      continue;
    QByteArray bytes(reinterpret_cast<const char*>(image.data->data()), qsizetype(image.data->size()));
    // Two printouts of one name may still differ: only equal bytes are one.
    if (printouts.contains(bytes)) continue;
    // The default name stands in only for an absent one; a name of nothing but spaces reaches the
    // callback as an empty string.
    const QString fileName =
        image.fileName ? QString::fromStdString(*image.fileName).trimmed() : QStringLiteral("printout.xps");
    auto converting = callback(bytes, fileName);
    std::optional<QByteArray> pdf = co_await converting;
    // A skipped printout is recorded too, with no value, so an identical later one does not call
    // the callback again.
    printouts.insert(bytes, std::move(pdf));
  }
  co_return printouts;
}

QCoro::Task<QByteArray> convertXpsToPdf(QByteArray xps, QString program) {
  const QString executable = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
  if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) throw XpsToPdfNotInstalledError();
  // Created private to this user; removed with what is in it when this ends.
  QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("quillet_xps_XXXXXX")));
  if (!folder.isValid()) throw XpsToPdfFailedError("No temporary folder for xpstopdf: " + folder.errorString().toStdString(), 0);
  const QString input = folder.filePath(QStringLiteral("input.xps"));
  const QString output = folder.filePath(QStringLiteral("output.pdf"));
  {
    // The inner block destroys the QFile, which flushes and closes the input before the other
    // process opens it.
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(xps) != xps.size())
      throw XpsToPdfFailedError("The printout could not be written for xpstopdf: " + file.errorString().toStdString(), 0);
  }
  QProcess process;
  process.setProgram(executable);
  process.setArguments({input, output});
  // With the null device as input, a program that reads from it gets end of file instead of
  // waiting for the whole timeout.
  process.setStandardInputFile(QProcess::nullDevice());
  auto waiting = qCoro(process).start();
  const bool started = co_await waiting;
  if (!started) {
    if (process.error() == QProcess::FailedToStart) throw XpsToPdfNotInstalledError();
    throw XpsToPdfFailedError("xpstopdf could not be run: " + process.errorString().toStdString(), 0);
  }
  auto finishing = qCoro(process).waitForFinished(std::chrono::minutes(5));
  const bool finished = co_await finishing;
  if (!finished) {
    // Kill only requests the end, so up to a second is given for the process to go before its
    // folder is removed. Unlike the co_await above, this wait blocks the thread.
    process.kill();
    process.waitForFinished(1000);
    throw XpsToPdfFailedError("xpstopdf did not finish within five minutes", 0);
  }
  const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  // After a crash the exit code means nothing, so -1 marks it as a failure. A clean exit with code
  // 0 still fails below when no output file exists.
  const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  QFile result(output);
  if (code != 0 || !result.exists())
    throw XpsToPdfFailedError(errors.isEmpty() ? std::string("xpstopdf exited with code ") + std::to_string(code)
                                               : errors.toStdString(),
                              code);
  if (!result.open(QIODevice::ReadOnly))
    throw XpsToPdfFailedError("The PDF of xpstopdf could not be read: " + result.errorString().toStdString(), 0);
  // The PDF is read fully into memory here, since the folder and the file in it vanish when the
  // coroutine ends.
  co_return result.readAll();
}

// The marker must lie wholly within the first 1024 bytes, so it can start at offset 1019 at the
// latest. Leading junk before it is accepted; empty data gives false.
bool isPdfData(const QByteArray& bytes) {
  const qsizetype limit = std::min<qsizetype>(bytes.size(), 1024);
  const qsizetype at = QByteArrayView(bytes.constData(), limit).indexOf(QByteArrayView("%PDF-"));
  return at >= 0;
}

namespace {

// What a file that gave no page says: its warnings name why, when any do.
void requirePages(const NoteData& document, const char* kind, const std::vector<OneNoteWarning>& warnings) {
  if (!document.getPages().isEmpty()) return;
  std::string message = std::string("The OneNote ") + kind + " holds no pages";
  // Two warnings "a" and "b" on a section give "The OneNote section holds no pages: a; b".
  for (std::size_t i = 0; i < warnings.size(); ++i) message += (i == 0 ? ": " : "; ") + warnings[i].message;
  throw OneNoteEmptyError(message);
}

QCoro::Task<NoteData> convertNotebook(OneNoteNotebook notebook, OneNotePrintoutCallback callback, QString name) {
  auto converting = convertOneNoteXpsFiles(notebookImages(notebook), std::move(callback));
  const OneNotePrintouts printouts = co_await converting;
  NoteData document = convertOneNoteNotebook(notebook, name, printouts);
  // The notebook's own warnings come first, then those of its sections at any depth.
  std::vector<OneNoteWarning> warnings = notebook.warnings;
  // A notebook without a section that could be read says why of each.
  std::function<void(const std::vector<OneNoteSectionEntry>&)> collect = [&](const auto& entries) {
    for (const OneNoteSectionEntry& entry : entries) {
      if (entry.isSection()) warnings.insert(warnings.end(), entry.asSection().warnings.begin(), entry.asSection().warnings.end());
      else collect(entry.asSectionGroup().entries);
    }
  };
  collect(notebook.entries);
  requirePages(document, "notebook", warnings);
  co_return document;
}

}  // namespace

// The bridge is held by reference across suspensions, so it must outlive the task; the other
// arguments are owned by the coroutine. The package flag selects notebook parsing, otherwise the
// bytes are read as a single section.
QCoro::Task<NoteData> parseOneNoteData(OneNoteBridge& bridge, QByteArray bytes, OneNotePrintoutCallback callback,
                                       bool package, QString name) {
  auto initializing = bridge.ensureInitialized();
  co_await initializing;
  if (package) {
    auto parsing = bridge.parsePackageBytes(std::move(bytes));
    OneNoteNotebook notebook = co_await parsing;
    auto converting = convertNotebook(std::move(notebook), std::move(callback), name);
    co_return co_await converting;
  }
  // Only the parser sees the name with ".one" added; the document gets the plain name.
  auto parsing = bridge.parseSectionBytes(std::move(bytes), name + QStringLiteral(".one"));
  const OneNoteSection section = co_await parsing;
  auto converting = convertOneNoteXpsFiles(sectionImages(section), std::move(callback));
  const OneNotePrintouts printouts = co_await converting;
  NoteData document = convertOneNoteSection(section, name, printouts);
  requirePages(document, "section", section.warnings);
  co_return document;
}

// The files are parsed together into one notebook, which then takes the same path as a package.
QCoro::Task<NoteData> parseOneNoteNotebookFiles(OneNoteBridge& bridge, std::vector<OneNoteNotebookFile> files,
                                                OneNotePrintoutCallback callback, QString name) {
  auto initializing = bridge.ensureInitialized();
  co_await initializing;
  auto parsing = bridge.parseNotebookFiles(std::move(files));
  OneNoteNotebook notebook = co_await parsing;
  auto converting = convertNotebook(std::move(notebook), std::move(callback), name);
  co_return co_await converting;
}

}  // namespace quillet
