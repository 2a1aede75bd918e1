#pragma once

// The OneNote import: the bytes of a section or notebook package through the
// reader library into the OneNote model, its XPS printouts into PDF through
// the caller's callback, and the model into a new document.

#include <application/services/onenote/onenote_converter.h>
#include <application/services/onenote/onenote_reader_bridge.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quillet {

// PDF bytes for a printout's XPS bytes and file name; none skips it.
using OneNotePrintoutCallback = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray xps, QString fileName)>;

class XpsToPdfNotInstalledError : public std::runtime_error {
 public:
  XpsToPdfNotInstalledError() : std::runtime_error("xpstopdf is not installed") {}
};

// xpstopdf ran and failed, or left no output; the code is its exit code.
class XpsToPdfFailedError : public std::runtime_error {
 public:
  XpsToPdfFailedError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Initialises the bridge once, parses and converts. Printouts are all
// converted, one after the other, before the first page is built. A file
// that gives no page fails with a OneNoteEmptyError.
QCoro::Task<NoteData> parseOneNoteData(OneNoteBridge& bridge, QByteArray bytes, OneNotePrintoutCallback callback,
                                       bool package, QString name);
// The same for the files of a notebook's folder (readOneNoteNotebookFolder).
QCoro::Task<NoteData> parseOneNoteNotebookFiles(OneNoteBridge& bridge, std::vector<OneNoteNotebookFile> files,
                                                OneNotePrintoutCallback callback, QString name);

// A section or notebook that gave no page, saying why when it knows.
class OneNoteEmptyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<onenote::OneNoteImage> sectionImages(const onenote::OneNoteSection& section);
std::vector<onenote::OneNoteImage> notebookImages(const onenote::OneNoteNotebook& notebook);

// One callback call per distinct printout, told apart by content alone.
QCoro::Task<OneNotePrintouts> convertOneNoteXpsFiles(std::vector<onenote::OneNoteImage> images,
                                                     OneNotePrintoutCallback callback);

// Runs xpstopdf (found on the program path, no shell) on the bytes in a
// private temporary folder that is removed afterwards in every case.
QCoro::Task<QByteArray> convertXpsToPdf(QByteArray xps, QString program = QStringLiteral("xpstopdf"));

// Whether "%PDF-" starts within the first 1024 bytes.
bool isPdfData(const QByteArray& bytes);

}  // namespace quillet
