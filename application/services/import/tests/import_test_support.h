/*
 * Provides a fixture that builds import services over the storage fixture's settings and file
 * system, with scripted dialogs in place of a user. A test sets the answer fields, runs an import
 * and then reads the recorded messages and counters. One dialogs object serves every service of a
 * test, so counters and messages add up until the test clears them.
 */
#pragma once

// The import service over a real data folder, with the user's answers
// scripted: every question is recorded and answered from the fields.

#include <application/services/import/import_service.h>
#include <application/services/tests/storage_fixture.h>
#include <application/renderers/tests/render_test_support.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>

#include <deque>

namespace quillet::test_support {

class ScriptedImportDialogs : public ImportDialogs {
 public:
  QStringList errors;
  QStringList told;
  int passwordQuestions = 0;
  // Answers are used up from the front, one per question. With a single entry the first question
  // gets it and the second gets nothing, as if the user had cancelled.
  std::deque<std::optional<QString>> passwords;
  // Why each question said the password before it was refused.
  std::vector<std::optional<QString>> refusals;
  // An empty optional stands for a question closed without an answer, which is different from the
  // default of false.
  std::optional<bool> templateAnswer = false;
  bool packAnswer = true;
  int packQuestions = 0;
  // The chooser's answer; none answers with everything offered.
  std::optional<NoteDialogCallback> documentChoice;
  bool dismissDocumentChooser = false;
  int documentChoosers = 0;
  // Takes precedence over the default answer when set, and may return nothing to act out a cancel.
  std::function<std::optional<PageDialogCallback>(PdfPreviews&, bool spreadPages)> pdfChoice;
  int pdfChoosers = 0;
  bool mountedFlag = true;

  bool mounted() const override { return mountedFlag; }
  QCoro::Task<> showError(QString text) override {
    errors << text;
    co_return;
  }
  // Goes into the same list as showError, so a test sees both kinds of message in order but cannot
  // tell them apart.
  void showErrorLater(QString text) override { errors << text; }
  QCoro::Task<std::optional<QString>> askPassword(std::optional<QString> refused) override {
    ++passwordQuestions;
    refusals.push_back(std::move(refused));
    std::optional<QString> answer;
    if (!passwords.empty()) {
      answer = passwords.front();
      passwords.pop_front();
    }
    co_return answer;
  }
  QCoro::Task<std::optional<bool>> confirmTemplate(FileMetadata) override { co_return templateAnswer; }
  QCoro::Task<bool> confirmPack(FileMetadata) override {
    ++packQuestions;
    co_return packAnswer;
  }
  QCoro::Task<std::optional<NoteDialogCallback>> chooseDocumentParts(QStringList pages, QStringList packs) override {
    // Counted before any answer is chosen, so a dismissed chooser counts as well. A dismissal also
    // wins over a prepared documentChoice.
    ++documentChoosers;
    if (dismissDocumentChooser) co_return std::nullopt;
    if (documentChoice) co_return std::optional<NoteDialogCallback>(documentChoice);
    co_return NoteDialogCallback{pages, packs};
  }
  QCoro::Task<std::optional<PageDialogCallback>> choosePdfPages(std::shared_ptr<PdfPreviews> previews,
                                                                std::optional<QString> name,
                                                                bool spreadPages) override {
    ++pdfChoosers;
    if (pdfChoice) co_return pdfChoice(*previews, spreadPages);
    PageDialogCallback all;
    // Page numbers start at zero: a PDF of three pages is answered with 0, 1 and 2.
    for (int i = 0; i < previews->pageCount(); ++i) all.pages.push_back(i);
    all.spreadToPages = spreadPages;
    all.name = name.value_or(QString());
    co_return all;
  }
  void tell(QString text) override { told << text; }
};

class ImportServiceTest : public StorageTest {
 protected:
  ImportServiceTest() : dialogs(std::make_shared<ScriptedImportDialogs>()) { ensureGuiApplication(); }

  // Settings, file system and dialogs are always replaced by the fixture's own. Everything else in
  // the options, such as a bloc or a window size, is passed on as given.
  std::shared_ptr<ImportService> service(ImportService::Options options = {}) {
    options.context.settings = cubit.get();
    options.context.fileSystem = fs.get();
    options.context.dialogs = dialogs;
    return ImportService::create(std::move(options));
  }
  QString documents() const { return data + QStringLiteral("/Documents"); }
  // Every file below the folder, relative to it.
  static QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so the names are sorted to make comparisons with a fixed
    // list reliable.
    files.sort();
    return files;
  }

  std::shared_ptr<ScriptedImportDialogs> dialogs;
};

// Encodes a plain blue picture of the given size. The format name goes to QImage::save, so it must
// be one that Qt can write.
inline QByteArray imageBytes(QSize size, const char* format = "PNG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace quillet::test_support
