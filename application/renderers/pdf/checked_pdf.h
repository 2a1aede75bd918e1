#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

class QPdfDocument;

namespace quillet {

// A PDF that cannot be shown: what() is the sentence for the user, reason()
// what the check or Qt Pdf found, for the log.
class PdfUnreadableError : public std::runtime_error {
 public:
  PdfUnreadableError(const QString& sentence, QString reason)
      : std::runtime_error(sentence.toStdString()), reason_(std::move(reason)) {}
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};

// The one way a PDF reaches Qt Pdf. `open` has the file checked first
// (PdfCheck: the page tree, what each page decodes to), then opens it and
// reads its pages' sizes on a thread of Qt Pdf's own; `render` draws there
// too. Neither ever waits on the caller's thread, and each gives up after
// kTimeLimit: a file that runs Qt Pdf away costs one of its threads, never
// the window. Shared as a const value; the document closes with its last holder.
class CheckedPdf {
 public:
  static constexpr std::chrono::seconds kTimeLimit{20};
  static constexpr const char* kDamaged = "The PDF document is damaged or cannot be read";

  // Throws PdfUnreadableError: damaged, refused by the check, protected by a
  // password, of a security scheme Qt Pdf does not read, or not opened in time.
  static QCoro::Task<std::shared_ptr<const CheckedPdf>> open(QByteArray bytes);

  int pageCount() const { return int(sizes_.size()); }
  // In points; empty for a page the document does not have.
  QSizeF pagePointSize(int page) const;
  // The whole page scaled into exactly that many pixels, on white paper; a
  // null image for a page the document does not have, and when drawing
  // fails or takes longer than kTimeLimit. With a clip, only that part of
  // the page so scaled (a clip of its pixels, the image of the clip's size):
  // a page far larger than any image is drawn in parts.
  QCoro::Task<QImage> render(int page, QSize size, QRect clip = QRect()) const;
  // The file as checked.
  const QByteArray& bytes() const { return bytes_; }

  // Private in effect: made by open.
  CheckedPdf(std::shared_ptr<QPdfDocument> document, std::vector<QSizeF> sizes, QByteArray bytes);

 private:
  std::shared_ptr<QPdfDocument> document_;
  QByteArray bytes_;
  std::vector<QSizeF> sizes_;
};

}  // namespace quillet
