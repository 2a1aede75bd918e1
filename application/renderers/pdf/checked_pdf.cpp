#include <application/renderers/pdf/checked_pdf.h>

#include <application/renderers/pdf/pdf_check.h>
#include <async_state/async/completer.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/helpers/image_type.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPainter>
#include <QPdfDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

namespace quillet {

namespace {

// Qt Pdf draws one thing at a time behind a lock of its own; its threads are
// apart from the program's workers, so that one it never gives back leaves
// saving and the rest of the program theirs. Never destroyed: its
// destruction would wait for such a thread.
QThreadPool& pdfThreads() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(2);
    made->setExpiryTimeout(-1);
    return made;
  }();
  return *pool;
}

// The job on Qt Pdf's threads, or none when it has not ended within the
// limit. Whichever comes first settles it, and the watcher and its timer go
// at once: nothing waits out the limit after the job has ended (a program
// ending meanwhile leaves nothing behind), and a job that never ends only
// keeps its thread.
template <class R, class F>
QCoro::Task<std::optional<R>> onPdfThread(F job, std::chrono::milliseconds limit) {
  Completer<std::optional<R>> done;
  auto* watcher = new QFutureWatcher<R>(QCoreApplication::instance());
  auto* timer = new QTimer(watcher);
  timer->setSingleShot(true);
  QObject::connect(watcher, &QFutureWatcher<R>::finished, watcher, [watcher, done]() mutable {
    done.complete(watcher->future().result());
    watcher->deleteLater();
  });
  QObject::connect(timer, &QTimer::timeout, watcher, [watcher, done]() mutable {
    done.complete(std::nullopt);
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run(&pdfThreads(), std::move(job)));
  timer->start(limit);
  auto waiting = done.wait();
  co_return co_await waiting;
}

// Deleted on the thread it belongs to; the last holder may be a Qt Pdf thread
// still drawing after its caller gave up.
std::shared_ptr<QPdfDocument> makeDocument(const QByteArray& bytes) {
  auto* document = new QPdfDocument();
  auto* buffer = new QBuffer(document);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  return std::shared_ptr<QPdfDocument>(document, [](QPdfDocument* d) {
    if (QThread::currentThread() == d->thread())
      delete d;
    else
      d->deleteLater();
  });
}

struct Loaded {
  QPdfDocument::Status status = QPdfDocument::Status::Error;
  QPdfDocument::Error error = QPdfDocument::Error::Unknown;
  std::vector<QSizeF> sizes;
};

QString loadFailure(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("The PDF document is protected by a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return QStringLiteral("The PDF document uses a security scheme that cannot be read");
    default: return QString::fromLatin1(CheckedPdf::kDamaged);
  }
}

[[noreturn]] void refuse(const QString& sentence, const QString& reason) { throw PdfUnreadableError(sentence, reason); }

QString loadReason(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::None: return QStringLiteral("Qt Pdf opened no document");
    case QPdfDocument::Error::Unknown: return QStringLiteral("Qt Pdf could not read it");
    case QPdfDocument::Error::DataNotYetAvailable: return QStringLiteral("Qt Pdf found the data incomplete");
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("Qt Pdf found no file");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("Qt Pdf found no PDF document in it");
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("it needs a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("its security scheme is unsupported");
  }
  return QStringLiteral("Qt Pdf could not read it");
}

}  // namespace

CheckedPdf::CheckedPdf(std::shared_ptr<QPdfDocument> document, std::vector<QSizeF> sizes, QByteArray bytes)
    : document_(std::move(document)), bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}

QSizeF CheckedPdf::pagePointSize(int page) const {
  return page >= 0 && page < pageCount() ? sizes_[std::size_t(page)] : QSizeF();
}

QCoro::Task<std::shared_ptr<const CheckedPdf>> CheckedPdf::open(QByteArray bytes) {
  if (!isPdf(bytes)) refuse(QString::fromLatin1(kDamaged), QStringLiteral("it does not begin as a PDF file"));
  auto checking = PdfCheck::check(bytes);
  const PdfInspection inspection = co_await checking;
  const QString reason = QStringLiteral("refused by its check: ") + QString::fromStdString(inspection.problem);
  if (inspection.verdict == PdfVerdict::passwordProtected)
    refuse(QStringLiteral("The PDF document is protected by a password"), reason);
  if (inspection.verdict != PdfVerdict::readable) refuse(QString::fromLatin1(kDamaged), reason);

  std::shared_ptr<QPdfDocument> document = makeDocument(bytes);
  const int checkedPages = inspection.pages;
  auto loading = onPdfThread<Loaded>(
      [document, checkedPages] {
        Loaded loaded;
        document->load(document->findChild<QBuffer*>());
        loaded.status = document->status();
        loaded.error = document->error();
        if (loaded.status != QPdfDocument::Status::Ready) return loaded;
        // The check counted the pages it found; Qt Pdf may believe a
        // page tree's own count, which can claim more.
        const int pages = std::min(document->pageCount(), checkedPages);
        loaded.sizes.reserve(std::size_t(std::max(0, pages)));
        for (int page = 0; page < pages; ++page) loaded.sizes.push_back(document->pagePointSize(page));
        return loaded;
      },
      kTimeLimit);
  const std::optional<Loaded> loaded = co_await loading;
  if (!loaded)
    refuse(QString::fromLatin1(kDamaged),
           QStringLiteral("Qt Pdf did not open it within %1 s; until the program starts again, other PDF pages "
                          "may not be drawn")
               .arg(kTimeLimit.count()));
  if (loaded->status != QPdfDocument::Status::Ready || loaded->error != QPdfDocument::Error::None)
    refuse(loadFailure(loaded->error), loadReason(loaded->error));
  co_return std::make_shared<const CheckedPdf>(std::move(document), loaded->sizes, std::move(bytes));
}

QCoro::Task<QImage> CheckedPdf::render(int page, QSize size, QRect clip) const {
  if (page < 0 || page >= pageCount() || size.isEmpty()) co_return QImage();
  if (!clip.isNull()) {
    clip &= QRect(QPoint(), size);
    if (clip.isEmpty()) co_return QImage();
  }
  auto document = document_;
  auto drawing = onPdfThread<QImage>(
      [document, page, size, clip] {
        QPdfDocumentRenderOptions options;
        if (!clip.isNull()) {
          options.setScaledSize(size);
          options.setScaledClipRect(clip);
        }
        const QSize pixels = clip.isNull() ? size : clip.size();
        const QImage drawn = document->render(page, pixels, options);
        if (drawn.isNull()) return QImage();
        // Pages without a background of their own show on paper, as in a viewer.
        QImage paper(pixels, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, drawn);
        painter.end();
        return paper;
      },
      kTimeLimit);
  const std::optional<QImage> image = co_await drawing;
  if (!image)
    logLine(LogLevel::Error, QStringLiteral("Qt Pdf did not draw a PDF page within %1 s").arg(kTimeLimit.count()));
  co_return image.value_or(QImage());
}

}  // namespace quillet
