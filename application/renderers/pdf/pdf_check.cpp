/*
 * Hands the bytes of a PDF to a separate program over its standard input and turns the line it
 * prints into a verdict. check runs checkNow on a pool thread; checkNow looks for the bytes'
 * SHA-256 digest in the cache and calls runProgram only on a miss. The cache is shared between
 * threads under verdictsMutex, which is not held while the program runs, so a slow check does not
 * hold up lookups of other files.
 */
#include <application/renderers/pdf/pdf_check.h>

#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <atomic>
#include <mutex>

namespace quillet {

namespace {

std::mutex verdictsMutex;
// Small: a verdict is a few words, and a note holds few PDF files.
QCache<QByteArray, PdfInspection> verdicts(256);
std::atomic<int> checks = 0;

// What the program said, or why it said nothing (not kept: it may answer
// next time).
struct Answer {
  PdfInspection inspection;
  bool answered = false;
};

Answer refused(std::string problem) { return {PdfInspection{PdfVerdict::damaged, 0, std::move(problem)}, false}; }

Answer runProgram(const QByteArray& bytes) {
  const QString program = PdfCheck::program();
  if (program.isEmpty()) return refused("the PDF checking program quillet_pdf_check is missing");
  ++checks;
  QProcess process;
  process.setProgram(program);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QIODevice::ReadWrite);
  // Starting and finishing each get the whole limit, so at 60 s a call can hold its thread for
  // about 120 s.
  if (!process.waitForStarted(int(std::chrono::milliseconds(PdfCheck::kTimeLimit).count())))
    return refused("the PDF checking program did not start: " + process.errorString().toStdString());
  // QProcess buffers the bytes and sends them during the wait below; closing the channel tells the
  // program its input ends after them.
  process.write(bytes);
  process.closeWriteChannel();
  const bool finished = process.waitForFinished(int(std::chrono::milliseconds(PdfCheck::kTimeLimit).count()));
  if (!finished) {
    process.kill();
    process.waitForFinished();
    return refused("checking it took longer than " + std::to_string(PdfCheck::kTimeLimit.count()) + " s");
  }
  const QByteArray answer = process.readAllStandardOutput();
  // A crash or a non-zero exit code refuses the file even when something was printed.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return refused("checking it ended the checking program (it took more memory or time than allowed)");
  std::optional<PdfInspection> inspection = readInspectionLine(std::string_view(answer.constData(), answer.size()));
  if (!inspection) return refused("the checking program gave no answer");
  return {*inspection, true};
}

}  // namespace

QString PdfCheck::program() {
  const QString named = qEnvironmentVariable(kProgramVariable);
  if (!named.isEmpty()) return named;
  // applicationDirPath needs an application object, so without one this place is skipped.
  if (QCoreApplication::instance()) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillet_pdf_check"));
    if (QFileInfo(beside).isExecutable()) return beside;
  }
#ifdef QUILLET_PDF_CHECK_BUILT
  if (QFileInfo(QStringLiteral(QUILLET_PDF_CHECK_BUILT)).isExecutable()) return QStringLiteral(QUILLET_PDF_CHECK_BUILT);
#endif
  return QString();
}

int PdfCheck::checksRun() { return checks.load(); }

PdfInspection PdfCheck::checkNow(const QByteArray& bytes) {
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  {
    const std::lock_guard lock(verdictsMutex);
    // Copied while the lock is held, since an insert from another thread may evict the entry and
    // delete it.
    if (const PdfInspection* known = verdicts.object(digest)) return *known;
  }
  const auto [inspection, answered] = runProgram(bytes);
  if (answered) {
    const std::lock_guard lock(verdictsMutex);
    // The cache owns the verdict and, at the default cost of 1 each, drops the least recently used
    // beyond 256.
    verdicts.insert(digest, new PdfInspection(inspection));
  }
  return inspection;
}

QCoro::Task<PdfInspection> PdfCheck::check(QByteArray bytes) {
  // The wait for the program blocks a pool thread, never the caller's.
  auto future = QtConcurrent::run([bytes] { return checkNow(bytes); });
  co_await future;
  co_return future.result();
}

}  // namespace quillet
