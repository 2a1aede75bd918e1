/*
 * Builds the callback that turns each XPS printout of a OneNote import into PDF bytes, or into
 * nothing when it is skipped. The converter is tried first; its failure leads to one question,
 * whose answer is kept in a state shared by all calls, so later printouts go straight to the
 * manual loop or are skipped at once. Each question is preceded by idle, and busy follows once the
 * questions are over.
 */
#include <application/services/import/onenote_printout_questions.h>

#include <QRegularExpression>

#include <exception>

namespace quillet {

namespace {

// Both start false, which means that the converter is still tried. Once set, neither is reset;
// skipAll is tested first and therefore wins over manual.
struct PrintoutChoices {
  bool manual = false;
  bool skipAll = false;
};

}  // namespace

// "C:\docs\My plan.v2.one" becomes "My_plan.v2": backslashes turn into slashes, the folders and
// the last extension go, and each character other than ASCII letters, digits, "_", "." and "-"
// becomes "_". A name that ends in a slash leaves nothing and gives "printout".
QString oneNotePrintoutName(const QString& fileName) {
  QString base = fileName;
  base.replace(u'\\', u'/');
  base = base.mid(base.lastIndexOf(u'/') + 1);
  if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0) base = base.left(dot);
  static const QRegularExpression unsafe(QStringLiteral("[^\\w.-]"));
  base.replace(unsafe, QStringLiteral("_"));
  return base.isEmpty() ? QStringLiteral("printout") : base;
}

OneNotePrintoutCallback oneNotePrintoutCallback(std::shared_ptr<ImportDialogs> dialogs, OneNotePrintoutHooks hooks) {
  auto choices = std::make_shared<PrintoutChoices>();
  auto shared = std::make_shared<OneNotePrintoutHooks>(std::move(hooks));
  // The captures live in the callback object, not in the coroutine's frame, so the callback must
  // be kept until the task it returned has finished.
  return [dialogs, choices, shared](QByteArray xps, QString fileName) -> QCoro::Task<std::optional<QByteArray>> {
    const OneNotePrintoutHooks& hooks = *shared;
    if (choices->skipAll) co_return std::nullopt;
    if (!choices->manual) {
      bool notInstalled = false;
      try {
        auto converting = convertXpsToPdf(xps, hooks.converter);
        co_return co_await converting;
      } catch (const XpsToPdfNotInstalledError&) {
        // A catch block cannot contain co_await, so the reason is noted here and the question is
        // asked after it.
        notInstalled = true;
      } catch (const std::exception&) {
        // Any other failure of the converter also leads to the question.
      }
      if (!hooks.mounted()) co_return std::nullopt;
      hooks.idle();
      auto asking = dialogs->askXpsFallback(notInstalled, fileName);
      const std::optional<OneNoteXpsFallback> answer = co_await asking;
      hooks.busy();
      // A dismissed question has no value, compares unequal to manual and so skips this printout
      // and the rest.
      if (answer != OneNoteXpsFallback::manual) {
        choices->skipAll = true;
        co_return std::nullopt;
      }
      choices->manual = true;
    }
    const QString printout = oneNotePrintoutName(fileName);
    // Both are kept across the rounds of the loop, so the next question can show that an export
    // was made or why the last pick was refused.
    bool exported = false;
    std::optional<QString> message;
    while (hooks.mounted()) {
      hooks.idle();
      auto asking = dialogs->askManualXpsConversion(fileName, printout, exported, message);
      const std::optional<OneNoteManualXpsAction> action = co_await asking;
      if (action == OneNoteManualXpsAction::exportAgain) {
        auto exporting = dialogs->exportXps(xps, printout + QStringLiteral(".xps"));
        co_await exporting;
        exported = true;
        message.reset();
        continue;
      }
      if (action == OneNoteManualXpsAction::selectPdf) {
        auto picking = dialogs->pickPdf(QStringLiteral("Select the PDF converted from ") + fileName);
        const std::optional<PickedImportFile> picked = co_await picking;
        if (!picked) {
          message = QStringLiteral("No PDF was selected.");
        } else if (!picked->bytes) {
          message = QStringLiteral("Quillet could not read “") + picked->name + QStringLiteral("”: ") + picked->error;
        } else if (isPdfData(*picked->bytes)) {
          hooks.busy();
          co_return *picked->bytes;
        } else {
          message = QStringLiteral(
              "The selected file does not appear to be a valid PDF. A PDF header was not found in the first 1024 "
              "bytes. Please choose the converted PDF file.");
        }
        continue;
      }
      // Closing the question counts as skipping every printout, so an
      // import is never stuck on a dialog the user dismissed.
      if (action != OneNoteManualXpsAction::skipFile) choices->skipAll = true;
      break;
    }
    hooks.busy();
    co_return std::nullopt;
  };
}

}  // namespace quillet
