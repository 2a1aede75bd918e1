#pragma once

#include <pdf_inspector/pdf_inspection.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace quillet {

// The check every PDF passes before Qt Pdf opens it (pdf_inspector): run in
// the program quillet_pdf_check, apart from this one, so that a file which
// makes the parser itself run away costs that process (held to its memory
// and processor limits, and ended after kTimeLimit) and never the open
// notes. Verdicts are kept per content for the run, so a page shown again
// or a file imported twice is not checked again. Never throws: a checker
// that cannot be started, ends without an answer or takes too long refuses
// the file, with the reason in the verdict.
class PdfCheck {
 public:
  static constexpr std::chrono::seconds kTimeLimit{60};
  // Names the checking program instead of the one found beside this one.
  static constexpr const char* kProgramVariable = "QUILLET_PDF_CHECK";

  static QCoro::Task<PdfInspection> check(QByteArray bytes);
  // The same, on the calling thread, waiting for the program.
  static PdfInspection checkNow(const QByteArray& bytes);
  // The checking program: kProgramVariable, else the one beside the running
  // program, else the one of the build tree.
  static QString program();
  // Checks the program has run so far (not those answered from memory).
  static int checksRun();
};

}  // namespace quillet
