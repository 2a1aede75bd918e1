/*
 * Drives the printout questions of a OneNote import against scripted dialogs and checks which
 * questions appear, in which order and with which result. A test fills the answer queues and calls
 * convert, which builds a fresh callback around the shared dialogs and runs convertOneNoteXpsFiles
 * to its end. The dialogs append each question to asked, so comparing that list as a whole also
 * catches a question too many or too few. The showing flag links both sides: the callback's busy
 * and idle hooks set it, and the dialogs read it through a pointer while they are asked.
 */
#include <application/services/import/onenote_printout_questions.h>
#include <application/services/onenote/tests/onenote_test_support.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace quillet {
namespace {

using onenote::OneNoteImage;
using test_support::runWithEvents;

// Answers the printout questions from a script and writes down each one
// asked, in order.
class ScriptedPrintoutDialogs : public ImportDialogs {
 public:
  // Answers leave each queue from the front. An entry of std::nullopt plays a dialog that was
  // closed without a choice.
  std::deque<std::optional<OneNoteXpsFallback>> fallbacks;
  std::deque<std::optional<OneNoteManualXpsAction>> actions;
  std::deque<std::optional<PickedImportFile>> picks;
  QStringList asked;
  // The import's progress; a question asked while it shows is noted.
  const bool* progressShown = nullptr;

  bool mounted() const override { return true; }
  // These overrides complete the interface with empty or negative answers. They write nothing to
  // asked, so a call to one of them would not show up in the compared list.
  QCoro::Task<> showError(QString) override { co_return; }
  void showErrorLater(QString) override {}
  QCoro::Task<std::optional<QString>> askPassword(std::optional<QString>) override { co_return std::nullopt; }
  QCoro::Task<std::optional<bool>> confirmTemplate(FileMetadata) override { co_return false; }
  QCoro::Task<bool> confirmPack(FileMetadata) override { co_return false; }
  QCoro::Task<std::optional<NoteDialogCallback>> chooseDocumentParts(QStringList, QStringList) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<PageDialogCallback>> choosePdfPages(std::shared_ptr<PdfPreviews>, std::optional<QString>,
                                                                bool) override {
    co_return std::nullopt;
  }
  void tell(QString) override {}

  QCoro::Task<std::optional<OneNoteXpsFallback>> askXpsFallback(bool notInstalled, QString fileName) override {
    noteProgress();
    asked << QStringLiteral("fallback %1 %2").arg(notInstalled ? "missing" : "failed", fileName);
    co_return next(fallbacks);
  }
  QCoro::Task<std::optional<OneNoteManualXpsAction>> askManualXpsConversion(QString fileName, QString printout,
                                                                            bool exported,
                                                                            std::optional<QString> message) override {
    noteProgress();
    // The multi-argument arg fills all places in one pass, so a percent sign in a file name is not
    // taken for a place. The message is cut to 24 characters: the expectations pin how it begins,
    // not its full wording.
    asked << QStringLiteral("manual %1 %2%3%4")
                 .arg(fileName, printout, exported ? " exported" : "",
                      message ? QStringLiteral(" «") + message->left(24) + QStringLiteral("»") : QString());
    co_return next(actions);
  }
  QCoro::Task<> exportXps(QByteArray bytes, QString fileName) override {
    asked << QStringLiteral("export %1 %2").arg(fileName, QString::fromLatin1(bytes));
    co_return;
  }
  QCoro::Task<std::optional<PickedImportFile>> pickPdf(QString title) override {
    asked << title;
    co_return next(picks);
  }

 private:
  // Adds a line of its own to asked when a question comes up while the progress is showing, which
  // makes the list comparison fail. The callback therefore has to call idle before it asks.
  void noteProgress() {
    if (progressShown && *progressShown) asked << QStringLiteral("asked over the progress");
  }
  template <class T>
  static std::optional<T> next(std::deque<std::optional<T>>& answers) {
    // An empty queue answers like a closed dialog, so an unplanned question does not crash the
    // test but is still found in asked.
    if (answers.empty()) return std::nullopt;
    std::optional<T> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The bytes are plain text instead of a real XPS file. The result is looked up by these bytes, so
// the printouts of one run need different texts to get separate entries.
OneNoteImage printout(const char* bytes, const char* name) {
  OneNoteImage image;
  image.data = std::vector<std::uint8_t>(bytes, bytes + std::strlen(bytes));
  image.extension = ".xps";
  image.fileName = std::string(name);
  return image;
}

class OneNotePrintoutQuestionsTest : public ::testing::Test {
 protected:
  // Runs the printouts through a fresh import's callback with the given
  // converter; the progress shown and hidden around questions is counted.
  OneNotePrintouts convert(std::vector<OneNoteImage> images, const QString& converter) {
    OneNotePrintoutCallback callback = oneNotePrintoutCallback(
        dialogs, {.mounted = [] { return true; }, .busy = [this] { showing = true; }, .idle = [this] { showing = false; },
                  .converter = converter});
    return runWithEvents(convertOneNoteXpsFiles(std::move(images), callback));
  }
  // Writes a shell script that starts, prints to stderr and exits with 3, which leads to the
  // "failed" wording. The file is closed before use so that its text is on disk, and it needs the
  // execute permission to start at all.
  QString failingConverter() {
    QFile file(tools.filePath("fails"));
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\necho broken >&2\nexit 3\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return file.fileName();
  }
  // Nothing creates this file in the fresh temporary directory, so the path leads to the "missing"
  // wording.
  QString missingConverter() const { return tools.filePath("xpstopdf"); }

  OneNotePrintoutQuestionsTest() { dialogs->progressShown = &showing; }

  std::shared_ptr<ScriptedPrintoutDialogs> dialogs = std::make_shared<ScriptedPrintoutDialogs>();
  QTemporaryDir tools;
  bool showing = true;
};

TEST_F(OneNotePrintoutQuestionsTest, SkippingAllWhenTheConverterIsMissingAsksOnceForTheWholeImport) {
  dialogs->fallbacks = {OneNoteXpsFallback::skipAll};
  const OneNotePrintouts printouts =
      convert({printout("one", "C:\\Print\\Plan.xps"), printout("two", "Other.xps")}, missingConverter());
  EXPECT_EQ(dialogs->asked, QStringList{"fallback missing C:\\Print\\Plan.xps"});
  ASSERT_EQ(printouts.size(), 2);
  // A skipped printout still has an entry, with no PDF in it.
  for (const std::optional<QByteArray>& pdf : printouts) EXPECT_FALSE(pdf.has_value());
  EXPECT_TRUE(showing);
  // Closing the question is the same as skipping all.
  dialogs->asked.clear();
  dialogs->fallbacks = {std::nullopt};
  // The second run has a callback of its own, so the earlier skipAll is forgotten and the question
  // comes again, once for both files.
  EXPECT_EQ(convert({printout("one", "a.xps"), printout("two", "b.xps")}, failingConverter()).size(), 2);
  EXPECT_EQ(dialogs->asked, QStringList{"fallback failed a.xps"});
}

TEST_F(OneNotePrintoutQuestionsTest, ByHandEachPrintoutIsExportedAndItsPdfPickedUntilOneIsAPdf) {
  dialogs->fallbacks = {OneNoteXpsFallback::manual};
  // The first printout uses five answers: one export, then four selections that take the four
  // picks below in turn. The first three picks fail, each bringing the question back with its
  // message, and the fourth is accepted.
  dialogs->actions = {OneNoteManualXpsAction::exportAgain, OneNoteManualXpsAction::selectPdf,
                      OneNoteManualXpsAction::selectPdf,   OneNoteManualXpsAction::selectPdf,
                      OneNoteManualXpsAction::selectPdf,
                      // The second printout: skipped alone, the third still asked.
                      OneNoteManualXpsAction::skipFile,
                      // The third: every printout left is skipped.
                      OneNoteManualXpsAction::skipAll};
  dialogs->picks = {std::nullopt, PickedImportFile{.name = "gone.pdf", .bytes = std::nullopt, .error = "Denied"},
                    PickedImportFile{.name = "notes.txt", .bytes = QByteArray("plain text"), .error = {}},
                    PickedImportFile{.name = "plan.pdf", .bytes = QByteArray("%PDF-1.7 plan"), .error = {}}};
  const OneNotePrintouts printouts = convert({printout("one", "C:\\Print\\Q3 plan.xps"), printout("two", "b.xps"),
                                              printout("three", "c.xps"), printout("four", "d.xps")},
                                             missingConverter());
  // The directory and extension are removed from the name and its space becomes an underscore,
  // giving Q3_plan. Once exported, the question keeps saying so. After skipAll on c.xps, d.xps is
  // never asked about.
  EXPECT_EQ(dialogs->asked, (QStringList{
                                "fallback missing C:\\Print\\Q3 plan.xps",
                                "manual C:\\Print\\Q3 plan.xps Q3_plan",
                                "export Q3_plan.xps one",
                                "manual C:\\Print\\Q3 plan.xps Q3_plan exported",
                                "Select the PDF converted from C:\\Print\\Q3 plan.xps",
                                "manual C:\\Print\\Q3 plan.xps Q3_plan exported «No PDF was selected.»",
                                "Select the PDF converted from C:\\Print\\Q3 plan.xps",
                                "manual C:\\Print\\Q3 plan.xps Q3_plan exported «Quillet could not read “»",
                                "Select the PDF converted from C:\\Print\\Q3 plan.xps",
                                "manual C:\\Print\\Q3 plan.xps Q3_plan exported «The selected file does n»",
                                "Select the PDF converted from C:\\Print\\Q3 plan.xps",
                                "manual b.xps b",
                                "manual c.xps c",
                            }));
  ASSERT_EQ(printouts.size(), 4);
  EXPECT_EQ(printouts.value(QByteArray("one")), QByteArray("%PDF-1.7 plan"));
  for (const char* skipped : {"two", "three", "four"}) {
    // The entry is checked first because value would return an empty optional for an absent key
    // too.
    ASSERT_TRUE(printouts.contains(QByteArray(skipped)));
    EXPECT_FALSE(printouts.value(QByteArray(skipped))) << skipped;
  }
  // The progress comes back once the questions are answered.
  EXPECT_TRUE(showing);
}

}  // namespace
}  // namespace quillet
