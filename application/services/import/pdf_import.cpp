/*
 * Turns the bytes of a PDF into an ImportResult whose elements each show one of its pages.
 * importPdf opens the file as a CheckedPdf, lets the user choose pages when advanced is set, then
 * walks the chosen pages in order. Depending on spreadToPages, a page becomes a document page of
 * its own or an element stacked below the one before. The coroutine may suspend while opening,
 * choosing and between pages, so mounted() is asked again after each of these. An error while
 * building one page is shown and that page skipped; other errors end the import and are reported
 * at the bottom.
 */
#include <application/services/import/import_service.h>

#include <application/bloc/document_state.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/pdf/checked_pdf.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/helpers/image_type.h>
#include <record_kit/core/unique_id.h>


#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace quillet {

namespace pdf_import {

// A page of 595 x 842 points gets the scale 512 / 842, about 0.608, and so 362 x 512 pixels. On a
// strip of 1 x 2000 the width would round to 0 and is raised to 1. An empty size skips the
// division and gives 1 x 1.
QSize previewSize(QSizeF points) {
  const double longer = std::max(points.width(), points.height());
  const double scale = longer > 0 ? std::min(1.0, 512.0 / longer) : 1.0;
  return QSize(std::max(1, int(std::lround(points.width() * scale))),
               std::max(1, int(std::lround(points.height() * scale))));
}

// The position counts from zero, so "Notes" at position 0 gives "Notes 1". Without a base name the
// result is empty, and the caller must put the localized text in its place.
QString pageName(const std::optional<QString>& base, int position) {
  if (base && !base->isEmpty()) return QStringLiteral("%1 %2").arg(*base).arg(position + 1);
  return QString();
}

}  // namespace pdf_import

namespace {

// The pages of a checked PDF; previews are drawn when asked for.
class OpenedPdf : public PdfPreviews {
 public:
  explicit OpenedPdf(std::shared_ptr<const CheckedPdf> pdf) : pdf_(std::move(pdf)) {}

  int pageCount() const override { return pdf_->pageCount(); }
  QSizeF pageSize(int index) const override { return pdf_->pagePointSize(index); }
  QCoro::Task<QImage> preview(int index) override {
    // An index outside the document yields a null image and never reaches the renderer.
    if (index < 0 || index >= pageCount()) return ready(QImage());
    return pdf_->render(index, pdf_import::previewSize(pageSize(index)));
  }

 private:
  // Wraps a finished image in a task, since preview is a plain function that returns a task on
  // both of its paths.
  static QCoro::Task<QImage> ready(QImage image) { co_return image; }

  // Shared, so the pages stay readable for as long as a chooser holds the previews.
  std::shared_ptr<const CheckedPdf> pdf_;
};

// The overlay, closed on every way out.
struct LoadingGuard {
  std::unique_ptr<LoadingHandle> handle;
  ~LoadingGuard() { close(); }
  // Dropping the handle makes a second call do nothing, so closing by hand and again in the
  // destructor is fine.
  void close() {
    if (handle) handle->close();
    handle.reset();
  }
  void progress(double value) const {
    if (handle) handle->setProgress(value);
  }
};

}  // namespace

QCoro::Task<std::optional<ImportResult>> ImportService::importPdf(QByteArray bytes, std::optional<NoteData> document,
                                                                 bool advanced, std::optional<QString> name,
                                                                 std::optional<QPointF> position) {
  // Holds the service alive while the coroutine is suspended; the result takes this pointer too.
  auto keep = shared_from_this();
  if (!mounted()) co_return std::nullopt;
  LoadingGuard loading{dialogs().showLoading()};
  const QPointF origin = position.value_or(QPointF());
  // Both are declared outside the try because a catch handler may not co_await: the handlers only
  // note the failure, and it is reported after them.
  QString failure;
  std::optional<ImportResult> built;
  try {
    // Checked before Qt Pdf sees it, and opened off this thread.
    auto opening = CheckedPdf::open(bytes);
    std::shared_ptr<const CheckedPdf> checked = co_await opening;
    auto pdf = std::make_shared<OpenedPdf>(std::move(checked));
    if (!mounted()) co_return std::nullopt;
    const int count = pdf->pageCount();
    PageDialogCallback options;
    // The preselection is every page, by zero-based index; without a chooser this is what gets
    // imported.
    for (int i = 0; i < count; ++i) options.pages.push_back(i);
    options.spreadToPages = options_.context.settings && settings().spreadPages();
    options.name = name.value_or(QString());
    std::optional<QString> baseName = name;
    if (advanced) {
      // The overlay goes away while the chooser is open and comes back afterwards for the building
      // of the pages.
      loading.close();
      auto choosing = dialogs().choosePdfPages(pdf, name, options.spreadToPages);
      std::optional<PageDialogCallback> chosen = co_await choosing;
      if (!chosen || !mounted()) co_return std::nullopt;
      options = std::move(*chosen);
      // The name from the chooser replaces the given one, even when it is empty; pages and preset
      // then fall back to localized names.
      baseName = options.name;
      loading.handle = dialogs().showLoading();
    }

    // Read only after the waits above, so it is the state of this moment. An open document takes
    // precedence over the one passed in, for the backgrounds as for the preset's page.
    const auto state = editingState();
    List<Background> backgrounds;
    if (state) {
      backgrounds = state->page().backgrounds();
    } else if (document) {
      if (const std::optional<DocumentPage> page = document->getPage()) backgrounds = page->backgrounds();
    }
    QString presetPage;
    if (state) {
      presetPage = state->pageName();
    } else if (document && !document->getPages(true).isEmpty()) {
      presetPage = document->getPages(true).front();
    }
    // Every element refers to this one source, so the PDF's bytes go into the assets once, however
    // many pages are chosen.
    const QString source = options.spreadToPages ? quillet::importPdf(document.value_or(NoteData()), bytes).second
                                                 : QStringLiteral("asset://") + createUniqueId();
    const AppLocalizations& texts = dialogs().localizations();

    std::vector<PadElement> elements;
    std::vector<Area> areas;
    std::vector<ImportedPage> pages;
    std::vector<AreaPreset> presets;
    double y = origin.y();
    for (int i = 0; i < int(options.pages.size()); ++i) {
      const int k = options.pages[std::size_t(i)];
      // Thrown outside the inner try, so a page number the PDF does not have ends the whole import
      // instead of skipping one page.
      if (k < 0 || k >= count) throw std::out_of_range(QStringLiteral("The PDF has no page %1").arg(k + 1).toStdString());
      // The loop lets the window draw the overlay between pages.
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      if (!mounted()) co_return std::nullopt;
      // Counts the pages already done: with four pages the values are 0, 0.25, 0.5 and 0.75.
      loading.progress(double(i) / double(options.pages.size()));
      try {
        const QSizeF points = pdf->pageSize(k);
        // Converts points to document units: a page 612 points wide becomes 816 wide.
        const double w = points.width() / 0.75;
        const double h = points.height() / 0.75;
        // Numbered by the place among the chosen pages, not by the page in the PDF: choosing the
        // third and seventh gives "Notes 1" and "Notes 2".
        QString pageName = pdf_import::pageName(baseName, i);
        if (pageName.isEmpty()) pageName = texts.pageIndex(i + 1);
        // On pages of their own, all elements start at the origin; otherwise y carries the stack
        // downwards.
        const QPointF at(origin.x(), options.spreadToPages ? origin.y() : y);
        const PdfElement element({.position = at, .source = source, .page = k, .width = w, .height = h,
                                  .invert = options.invert, .background = SRGBColor(options.background)});
        const Area area({.name = pageName, .width = w, .height = h, .position = at});
        const QString targetPage = options.spreadToPages ? pageName : presetPage;
        // Without an area to name, the preset keeps the page's rectangle itself.
        presets.push_back(options.createAreas
                              ? AreaPreset({.page = targetPage, .name = pageName})
                              : AreaPreset({.page = targetPage, .area = area}));
        if (options.spreadToPages) {
          const DocumentLayer layer({.id = createUniqueId(), .name = QString(), .content = {PadElement(element)}});
          DocumentPage page({.layers = {layer}, .backgrounds = backgrounds});
          if (options.createAreas) page = page.withAreas({area});
          pages.push_back({pageName, std::move(page)});
        } else {
          elements.push_back(element);
          if (options.createAreas) areas.push_back(area);
          // Reached only when the page was built, so a page that failed leaves no gap in the
          // stack.
          y += h;
        }
      } catch (const std::exception& error) {
        // Not awaited, as this is a catch handler; the loop goes on with the next page.
        dialogs().showErrorLater(QString::fromUtf8(error.what()));
      }
    }
    loading.close();
    ImportResult result;
    result.service = keep;
    result.document = document;
    result.elements = List<PadElement>(std::move(elements));
    result.assets = Map<QByteArray>({{source, bytes}});
    result.pages = std::move(pages);
    result.areas = List<Area>(std::move(areas));
    // Without a given position the elements were laid out from (0, 0), and the user is still to
    // place them.
    result.choosePosition = !position;
    if (options.createPresets && !presets.empty()) {
      const QString presetName = baseName && !baseName->isEmpty() ? *baseName : texts.pdf();
      result.exportPresets = {ExportPreset({.name = presetName, .areas = List<AreaPreset>(std::move(presets))})};
    }
    built = std::move(result);
  } catch (const PdfUnreadableError& error) {
    failure = QString::fromUtf8(error.what());
    // The reason goes to the log only; the user sees the text of what().
    logLine(LogLevel::Warning, QStringLiteral("A PDF document could not be imported"), error.reason());
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // After a failure the overlay may still be open and has to go before the error is shown; after a
  // success this does nothing.
  loading.close();
  if (built) co_return built;
  if (!mounted()) co_return std::nullopt;
  auto reporting = reportError(failure);
  co_await reporting;
  co_return std::nullopt;
}

}  // namespace quillet
