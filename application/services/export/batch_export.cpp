#include <application/services/export/batch_export.h>

#include <application/api/save/export_helpers.h>
#include <application/services/export/export_source.h>
#include <application/services/export/pdf_ink_page.h>
#include <application/services/export/pdf_page_join.h>
#include <application/services/zip_writer.h>
#include <application/renderers/pdf/pdf_page_marks.h>
#include <pdf_inspector/pdf_page_forms.h>
#include <async_state/workers/workers.h>
#include <record_kit/core/spread_work.h>

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <climits>
#include <exception>
#include <cmath>
#include <set>
#include <stdexcept>

namespace quillet {

namespace {

QString sizeLimitMessage() {
  return QStringLiteral(
      "An export may have at most 16384 pixels on a side and 67 million pixels in all. Reduce the size or quality.");
}

[[noreturn]] void failInvalid() { throw std::runtime_error("Invalid export dimensions or resolution"); }

template <class F>
QCoro::Task<std::invoke_result_t<F&>> onWorkers(Workers* workers, F work) {
  if (!workers) co_return work();
  auto running = workers->run(std::move(work));
  co_return co_await running;
}

// Pages of ink alone are written in hundredths of a point: the pen
// outlines' corners lie on that grid and are written as whole numbers (a
// fractional one would take nine digits in Qt's writer). Text keeps Qt's
// writer at points, which its font sizes are given in.
constexpr int kInkPdfResolution = 7200;

// One page being written: a PDF file of its own, so that pages can be
// finished (their content compressed, fonts embedded) on the workers while
// the next one is painted. A page of ink alone is written as an ink page;
// Qt's writer takes every other page, and an ink page that met something it
// cannot write is painted again by it.
struct PdfPageWriter {
  PdfPageWriter(QSizeF points, const QString& title) : points(points), title(title) {}

  // Begins the page's painter on the ink page or on Qt's writer.
  QPainter* begin(bool ink, int resolution) {
    if (ink) {
      this->ink = std::make_unique<PdfInkPage>(points, resolution);
      if (!painter.begin(this->ink.get())) return nullptr;
    } else {
      this->ink.reset();
      writer = std::make_unique<QPdfWriter>(&buffer);
      writer->setPageMargins(QMarginsF(0, 0, 0, 0));
      writer->setCreator(QStringLiteral("Quillet"));
      writer->setTitle(title);
      writer->setPageSize(QPageSize(points, QPageSize::Point));
      writer->setResolution(resolution);
      buffer.open(QIODevice::WriteOnly);
      // Nothing left behind by a writer that had this address before.
      PdfPageMarks::take(writer.get());
      if (!painter.begin(writer.get())) return nullptr;
    }
    painter.scale(0.75 * resolution / 72, 0.75 * resolution / 72);
    return &painter;
  }

  QSizeF points;
  QString title;
  QByteArray bytes;
  QBuffer buffer{&bytes};
  std::unique_ptr<QPdfWriter> writer;
  std::unique_ptr<PdfInkPage> ink;
  QPainter painter;
  // The PDF pages painted on it, put in as themselves once the file is joined.
  std::vector<PdfPageMarks::Mark> marks;
};

void finishPdfPage(PdfPageWriter& page) {
  if (!page.painter.end()) throw std::runtime_error("Could not finish the PDF");
  if (page.writer) page.marks = PdfPageMarks::take(page.writer.get());
  if (page.ink) {
    page.bytes = page.ink->finish(page.title);
    page.ink.reset();
  }
}

// Each item is one page of its padded size at 0.75 point per unit, painted
// as vectors: paths stay paths and text stays text. Pages are painted in
// order on this thread; one the source says shares nothing with this thread
// is finished on the workers, and the pages are joined at the end.
QCoro::Task<ExportOutput> buildPdf(ExportSource& source, std::vector<ExportItem> items, ExportProgress progress,
                                   Workers* workers) {
  std::vector<std::shared_ptr<PdfPageWriter>> pages;
  std::vector<QCoro::Task<>> finishing;
  // Painted pages waiting for a worker hold their whole content uncompressed:
  // one for each worker at most.
  const std::size_t inFlight = std::max<std::size_t>(spareCores(), 1);
  std::size_t awaited = 0;
  std::exception_ptr error;
  try {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ExportItem& item = items[i];
      const ImageExportOptions options = item.options.toImageOptions();
      const ExportPadding& p = options.padding();
      const QSizeF points((options.width() + p.left() + p.right()) * 0.75,
                          (options.height() + p.top() + p.bottom()) * 0.75);
      if (!(points.width() > 0) || !(points.height() > 0)) failInvalid();
      auto page = std::make_shared<PdfPageWriter>(points, source.documentName());
      bool inkOnly = true;
      auto start = [page, &inkOnly](bool offThread) -> QPainter* {
        return page->begin(offThread && inkOnly, offThread ? kInkPdfResolution : 72);
      };
      if (i + 1 < items.size()) source.readAhead(items[i + 1].pageName());
      auto painting = source.renderPdfPage(item, start);
      PdfPagePaint painted = co_await painting;
      if (painted.painted && page->ink && !page->ink->complete()) {
        page->painter.end();
        inkOnly = false;
        auto again = source.renderPdfPage(item, start);
        painted = co_await again;
      }
      if (!page->painter.isActive()) throw std::runtime_error("Could not start the PDF");
      if (!painted.painted) {
        page->painter.end();
        throw std::runtime_error(("Could not render " + item.name()).toStdString());
      }
      pages.push_back(page);
      if (workers && painted.offThread) {
        finishing.push_back(workers->run([page] { finishPdfPage(*page); }));
        if (finishing.size() - awaited > inFlight) co_await finishing[awaited++];
      } else {
        finishPdfPage(*page);
      }
      if (progress) progress(double(i + 1) / double(items.size()));
    }
  } catch (...) {
    error = std::current_exception();
  }
  // No page is left to a worker when this ends, failed or not.
  for (; awaited < finishing.size(); ++awaited) {
    try {
      co_await finishing[awaited];
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
  std::vector<QByteArray> files;
  files.reserve(pages.size());
  std::vector<std::pair<int, PdfPageMarks::Mark>> marks;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    files.push_back(std::move(pages[i]->bytes));
    for (auto& mark : pages[i]->marks) marks.emplace_back(int(i), std::move(mark));
  }
  pages.clear();
  auto joining = onWorkers(workers, [files = std::move(files), marks = std::move(marks)] {
    QByteArray joined = joinPdfPages(files);
    if (marks.empty()) return joined;
    std::vector<PdfPageForm> forms;
    for (const auto& [page, mark] : marks)
      forms.push_back({.targetPage = page,
                       .source = mark.pdf.constData(),
                       .sourceSize = std::size_t(mark.pdf.size()),
                       .sourcePage = mark.page,
                       .markerWidth = mark.marker.width(),
                       .markerHeight = mark.marker.height()});
    const std::string placed = placePdfPageForms(joined.toStdString(), forms);
    return QByteArray(placed.data(), qsizetype(placed.size()));
  });
  QByteArray bytes = co_await joining;
  co_return ExportOutput{.bytes = std::move(bytes),
                         .fileName = exportFileName(source, items, ExportFormat::pdf),
                         .mimeType = QStringLiteral("application/pdf"),
                         .uti = QStringLiteral("com.adobe.pdf")};
}

}  // namespace

QString uniqueFileName(const QString& base, const QString& extension, std::set<QString>& used) {
  QString name = base + u'.' + extension;
  for (int n = 2; used.contains(name.toLower()); ++n) name = QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension);
  used.insert(name.toLower());
  return name;
}

QSize exportPixelSize(const ExportOptions& options) {
  const double quality = options.toImageOptions().quality();
  const ExportPadding& p = options.padding();
  const double w = std::ceil((options.width() + std::max(p.left(), 0.0) + std::max(p.right(), 0.0)) * quality);
  const double h = std::ceil((options.height() + std::max(p.top(), 0.0) + std::max(p.bottom(), 0.0)) * quality);
  auto side = [](double v) { return std::isfinite(v) && v < double(INT_MAX) ? int(v) : INT_MAX; };
  return QSize(side(w), side(h));
}

bool withinExportLimits(QSize pixels) {
  return pixels.width() <= kMaxExportSide && pixels.height() <= kMaxExportSide &&
         qint64(pixels.width()) * qint64(pixels.height()) <= kMaxExportPixels;
}

void validateExportOptions(const ExportOptions& options) {
  const ExportPadding& p = options.padding();
  const double quality = options.toImageOptions().quality();
  for (double v : {options.width(), options.height(), options.x(), options.y(), options.scale(), options.rotation(),
                   p.top(), p.right(), p.bottom(), p.left(), quality})
    if (!std::isfinite(v)) failInvalid();
  for (double v : {options.width(), options.height(), options.scale(), quality})
    if (!(v > 0)) failInvalid();
  if (!withinExportLimits(exportPixelSize(options))) throw std::runtime_error(sizeLimitMessage().toStdString());
}

QString exportFileName(const ExportSource& source, const std::vector<ExportItem>& items, ExportFormat format) {
  QString base;
  if (items.size() == 1 && format != ExportFormat::pdf) base = items.front().name();
  if (base.isEmpty()) base = source.documentName();
  const QString extension =
      format == ExportFormat::pdf || items.size() < 2 ? exportFormatName(format) : QStringLiteral("zip");
  return sanitizeExportFileName(base, int(extension.size()) + 1) + u'.' + extension;
}

QByteArray zipExports(const std::vector<std::pair<QString, QByteArray>>& entries) {
  ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.addFile(name, bytes);
  return zip.finish();
}

QCoro::Task<ExportOutput> buildExport(ExportSource& source, std::vector<ExportItem> items, ExportFormat format,
                                      ExportProgress progress, Workers* workers) {
  if (items.empty()) throw std::runtime_error("No export entries selected");
  std::vector<ExportItem> copies;
  copies.reserve(items.size());
  for (const ExportItem& item : items) copies.push_back(item.copy());
  for (const ExportItem& item : copies) validateExportOptions(item.options);
  if (format == ExportFormat::pdf) {
    auto building = buildPdf(source, std::move(copies), std::move(progress), workers);
    co_return co_await building;
  }

  const QString extension = exportFormatName(format);
  std::vector<std::pair<QString, QByteArray>> entries;
  std::set<QString> used;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const ExportItem& item = copies[i];
    QByteArray bytes;
    if (format == ExportFormat::svg) {
      auto rendering = source.renderSvg(item);
      bytes = (co_await rendering).toUtf8();
    } else {
      auto rendering = source.renderPng(item, false);
      const std::optional<QByteArray> png = co_await rendering;
      if (!png) throw std::runtime_error(("Could not render " + item.name()).toStdString());
      auto encoding = onWorkers(workers, [png = *png, format] { return encodeExportImage(png, format); });
      bytes = co_await encoding;
    }
    const QString base =
        sanitizeExportFileName(item.name().isEmpty() ? source.documentName() : item.name(), int(extension.size()) + 8);
    entries.emplace_back(uniqueFileName(base, extension, used), std::move(bytes));
    if (progress) progress(double(i + 1) / double(copies.size()));
  }
  if (entries.size() == 1)
    co_return ExportOutput{.bytes = std::move(entries.front().second),
                           .fileName = exportFileName(source, copies, format),
                           .mimeType = exportFormatMimeType(format),
                           .uti = exportFormatUti(format)};
  auto zipping = onWorkers(workers, [entries = std::move(entries)] { return zipExports(entries); });
  QByteArray zip = co_await zipping;
  co_return ExportOutput{.bytes = std::move(zip),
                         .fileName = exportFileName(source, copies, format),
                         .mimeType = QStringLiteral("application/zip"),
                         .uti = QStringLiteral("public.zip-archive")};
}

}  // namespace quillet
