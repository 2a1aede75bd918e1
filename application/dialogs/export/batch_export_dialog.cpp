/*
 * Lets the user gather views, pages and areas of a document, set how they are rendered, watch a
 * preview and write them out as one export. The state is the item list, the selected index and the
 * format; handlers change these and then call update(), which rebuilds or refreshes the widgets
 * and starts a new preview. The items' options must match the format, SVG options for SVG and
 * image options otherwise, so code that brings in items ends in setFormat(). Work that waits runs
 * as coroutines holding a lifetime token, and what they need from the list is copied before the
 * wait. While an export runs, the dialog is disabled and cannot be dismissed. showExportDialog()
 * at the end turns the document's state and camera into the starting items.
 */
#include <application/dialogs/export/batch_export_dialog.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/transform_cubit.h>
#include <application/dialogs/ask_name.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/export/export_presets_dialog.h>
#include <application/i18n/app_localizations.h>
#include <application/services/export/batch_export.h>
#include <application/widgets/plain_text.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/offset_list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <tov_file_system_api/names/name_validators.h>
#include <tov_sysapi/api/export_file.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// Gives the render callback a task to return when the dialog is gone. The callback itself thereby
// stays an ordinary function and not a coroutine, so no suspended frame depends on its captures.
QCoro::Task<std::optional<QByteArray>> nothingToPreview() { co_return std::nullopt; }

// A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8. Zero would
// pass the bit test and is ruled out first.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// SVG options carry no quality, so it is lost here; setFormat() puts it aside in the item
// beforehand.
SvgExportOptions toSvg(const ExportOptions& o) {
  return SvgExportOptions({.width = o.width(),
                           .height = o.height(),
                           .x = o.x(),
                           .y = o.y(),
                           .scale = o.scale(),
                           .rotation = o.rotation(),
                           .padding = o.padding(),
                           .renderBackground = o.renderBackground()});
}

// The options with these fields replaced, keeping their kind.
template <class Fn>
ExportOptions modifiedOptions(const ExportOptions& options, Fn fn) {
  // Both branches hand over the same eight fields in the same order, and callers pick theirs by
  // position. A field added or moved has to be changed in both branches and in every lambda passed
  // in.
  if (const auto* image = options.as<ImageExportOptions>())
    return image->modified([&](ImageExportOptions::Fields& f) {
      fn(f.width, f.height, f.x, f.y, f.scale, f.rotation, f.padding, f.renderBackground);
    });
  // Relies on the variant holding SVG options whenever it holds no image options; std::get would
  // throw for anything else.
  const auto& svg = std::get<SvgExportOptions>(options.variant());
  return svg.modified([&](SvgExportOptions::Fields& f) {
    fn(f.width, f.height, f.x, f.y, f.scale, f.rotation, f.padding, f.renderBackground);
  });
}

QString scopeName(const AppLocalizations& l, ExportScope scope) {
  switch (scope) {
    case ExportScope::view: return l.currentView();
    case ExportScope::page: return l.page();
    case ExportScope::area: return l.area();
    case ExportScope::allPages: return l.allPagesInNote();
    case ExportScope::pageAreas: return l.allAreasOnPage();
    case ExportScope::allAreas: return l.allAreasInNote();
  }
  return {};
}

}  // namespace

// The narrowest match is tested first, since four equal sides are also symmetric. Top and bottom 5
// with left and right 10 is symmetric; changing one of the four makes it per side. The comparison
// is exact, without a tolerance.
PaddingMode derivePaddingMode(const ExportPadding& p) {
  if (p.top() == p.right() && p.right() == p.bottom() && p.bottom() == p.left()) return PaddingMode::all;
  if (p.left() == p.right() && p.top() == p.bottom()) return PaddingMode::symmetric;
  return PaddingMode::perSide;
}

BatchExportDialog::BatchExportDialog(QWidget* parent, std::shared_ptr<DocumentExportSource> source,
                                     std::vector<ExportItem> initialItems, ExportFormat format, Workers* workers,
                                     PlatformMessenger* messenger)
    : ResponsiveDialog(
          parent, 600, [](bool) { return new QWidget; }, QSize(900, 2000)),
      source_(std::move(source)),
      workers_(workers),
      messenger_(messenger),
      tasks_(QStringLiteral("export dialog")) {
  setObjectName(QStringLiteral("batchExportDialog"));
  setWindowTitle(AppLocalizations::of(parent ? parent : this).export_());
  // The dialog edits its own copies, so cancelling leaves the caller's items as they were.
  for (const ExportItem& item : initialItems) items_.push_back(item.copy());
  // Starting without items means exporting the current view, so the dialog opens with something to
  // show.
  if (items_.empty()) items_.push_back(source_->view());
  // The frame must exist before setFormat(), whose update fills the list, the settings and the
  // preview label. setFormat() also brings the initial items to the kind of options the format
  // needs.
  buildFrame();
  setFormat(format);
}

// The runner is disposed of in the destructor's body, while the members that a preview uses still
// exist.
BatchExportDialog::~BatchExportDialog() { previewRunner_.dispose(); }

// The pointer leads into items_ and is void once the list is changed; code that waits must copy
// the item first. It is null when the list is empty.
const ExportItem* BatchExportDialog::item() const {
  if (items_.empty() || selected_ < 0 || selected_ >= int(items_.size())) return nullptr;
  return &items_[std::size_t(selected_)];
}

// Decides whether the list is shown. A PDF counts as a collection even with one item, and so does
// an empty list; the region box and pinning are left to the single item of another format.
bool BatchExportDialog::multiple() const { return format_ == ExportFormat::pdf || items_.size() != 1; }

// Returns the message of the first rule broken, going item by item, and none when the export may
// run. The const_cast is there because the text lookup takes a non-const widget.
std::optional<QString> BatchExportDialog::constraint() const {
  const AppLocalizations& l = AppLocalizations::of(const_cast<BatchExportDialog*>(this));
  for (const ExportItem& entry : items_) {
    // SVG items are measured as images of quality 1, because their own options have no quality
    // that could scale the pixels.
    const QSize pixels = exportPixelSize(format_ == ExportFormat::svg ? ExportOptions(entry.options.toImageOptions().withQuality(1))
                                                                       : entry.options);
    if (!withinExportLimits(pixels)) return l.exportSizeLimit();
    if ((format_ == ExportFormat::ico || format_ == ExportFormat::cur) &&
        (pixels.width() > 256 || pixels.height() > 256))
      return l.iconExportSize();
    // The image must be square, at least 8 pixels wide and a power of two: 64 × 64 passes, while
    // 48 × 48 and 4 × 4 do not.
    if (format_ == ExportFormat::pvr &&
        (pixels.width() != pixels.height() || pixels.width() < 8 || !isPowerOfTwo(pixels.width())))
      return l.pvrExportSize();
  }
  return std::nullopt;
}

// An earlier error does not block the export, so the user can simply try again.
bool BatchExportDialog::canExport() const { return !items_.empty() && !exporting_ && !constraint(); }

QString BatchExportDialog::outputFileName() const { return exportFileName(*source_, items_, format_); }

QString BatchExportDialog::summary() const {
  const AppLocalizations& l = AppLocalizations::of(const_cast<BatchExportDialog*>(this));
  const qint64 count = qint64(items_.size());
  QString text = format_ == ExportFormat::pdf ? l.pdfExportSummary(count)
                                              : l.imageExportSummary(count, exportFormatLabel(format_));
  text += QStringLiteral(" · ");
  if (const ExportItem* selected = item()) {
    // The pixel size is that of the selected item, whereas the count in front covers the whole
    // list. SVG is measured as in constraint().
    const ExportOptions options = format_ == ExportFormat::svg
                                      ? ExportOptions(selected->options.toImageOptions().withQuality(1))
                                      : selected->options;
    const QSize pixels = exportPixelSize(options);
    text += QStringLiteral("%1 × %2 px").arg(pixels.width()).arg(pixels.height());
  }
  return text;
}

// The current view goes by its label even if the item has a name; otherwise the item's own name
// wins over the label of its region.
QString BatchExportDialog::itemName(const ExportItem& entry) const {
  const AppLocalizations& l = AppLocalizations::of(const_cast<BatchExportDialog*>(this));
  if (entry.region == ExportRegion::view) return l.currentView();
  if (!entry.name().isEmpty()) return entry.name();
  return entry.region == ExportRegion::page ? l.page() : l.custom();
}

// Turns the items into preset areas. Under SVG the options have no quality, so the one remembered
// in the item goes into the preset.
std::vector<AreaPreset> BatchExportDialog::currentAreas() const {
  std::vector<AreaPreset> areas;
  for (const ExportItem& entry : items_) {
    const auto* image = entry.options.as<ImageExportOptions>();
    areas.push_back(AreaPreset({.page = entry.pageName(),
                                .name = itemName(entry),
                                .quality = image ? image->quality() : entry.quality,
                                .area = Area({.name = itemName(entry),
                                              .width = entry.options.width(),
                                              .height = entry.options.height(),
                                              .position = QPointF(entry.options.x(), entry.options.y()),
                                              .isInitial = false}),
                                .options = entry.options}));
  }
  return areas;
}

// --- operations ---

void BatchExportDialog::update(bool structural) {
  // An error belongs to the state before the change, so it is dropped here. Pass true when the
  // list, the selection or the format changed. Edits from a settings control pass false, because a
  // rebuild would replace the very control that is sending the change.
  error_.reset();
  if (structural) rebuildPanes();
  refreshChrome();
  regeneratePreview();
}

void BatchExportDialog::setFormat(ExportFormat format) {
  format_ = format;
  for (ExportItem& entry : items_) {
    // Keeps the quality across a stay in SVG: an image at 2 becomes SVG, and on the way back to
    // PNG 2 is put in again. For an item already in SVG the remembered value is left alone.
    if (const auto* image = entry.options.as<ImageExportOptions>()) entry.quality = image->quality();
    if (format == ExportFormat::svg)
      entry.options = toSvg(entry.options);
    else
      entry.options = entry.options.toImageOptions().withQuality(entry.quality);
  }
  update(true);
}

void BatchExportDialog::change(const ExportOptions& options) {
  if (items_.empty()) return;
  // The index is used unchecked: an item exists, and selected_ is kept inside the list by the
  // methods that alter it.
  ExportItem& entry = items_[std::size_t(selected_)];
  const ExportOptions& old = entry.options;
  // Compares the fields that define the visible rectangle. Quality, padding and background are
  // left out, so changing them keeps the item a view or a page. This has to come before the
  // assignment below, since old refers to the entry's own options.
  const bool sameView = old.width() == options.width() && old.height() == options.height() &&
                        old.x() == options.x() && old.y() == options.y() && old.scale() == options.scale() &&
                        old.rotation() == options.rotation();
  entry.options = options;
  // A moved, resized, scaled or turned rectangle is no longer the view or the page it came from;
  // the region box then shows no entry.
  if (!sameView) entry.region = ExportRegion::custom;
  update(false);
}

void BatchExportDialog::applyToAll() {
  const ExportItem* chosen = item();
  if (!chosen) return;
  // Taken as a copy because the loop rewrites the chosen item too.
  const ExportOptions from = chosen->options;
  const double quality = from.as<ImageExportOptions>() ? from.as<ImageExportOptions>()->quality() : 1;
  for (ExportItem& entry : items_) {
    // Size and position stay with their item; scale, rotation, padding and background are taken
    // over. The quality follows separately, as image options alone have one.
    ExportOptions next = modifiedOptions(entry.options, [&](auto&, auto&, double&, double&, double& scale,
                                                            double& rotation, ExportPadding& padding, bool& background) {
      scale = from.scale();
      rotation = from.rotation();
      padding = from.padding();
      background = from.renderBackground();
    });
    if (const auto* image = next.as<ImageExportOptions>()) next = image->withQuality(quality);
    entry.options = next;
  }
  update(true);
}

void BatchExportDialog::select(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  selected_ = index;
  // The padding mode was chosen for the item being left; the new one starts with the mode its
  // values show.
  paddingMode_.reset();
  update(true);
}

void BatchExportDialog::removeItem(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  const int before = selected_;
  items_.erase(items_.begin() + index);
  // The selection stays on its item. With index 2 selected, removing 0 moves it to 1, and removing
  // an item behind it changes nothing. Since one item is already erased, size + 1 is the old
  // length.
  if (before != index && before < int(items_.size()) + 1)
    selected_ = before > index ? before - 1 : before;
  else
    selected_ = std::clamp(index, 0, std::max(0, int(items_.size()) - 1));
  update(true);
}

void BatchExportDialog::moveItem(int from, int to) {
  // The arrow buttons pass the neighbouring index without checking, so moving the first item up
  // arrives as -1 and is ignored here.
  if (from < 0 || from >= int(items_.size()) || to < 0 || to >= int(items_.size()) || from == to) return;
  const bool movingSelected = from == selected_;
  ExportItem moved = items_[std::size_t(from)];
  items_.erase(items_.begin() + from);
  // The target counts positions after the removal, so the item ends up exactly at that index, even
  // at the end of the list.
  items_.insert(items_.begin() + to, std::move(moved));
  // The selection follows its item. With 2 selected, moving 0 to 3 pulls it down to 1; with 1
  // selected, moving 3 to 0 pushes it up to 2.
  if (movingSelected)
    selected_ = to;
  else if (from < selected_ && to >= selected_)
    --selected_;
  else if (from > selected_ && to <= selected_)
    ++selected_;
  update(true);
}

QCoro::Task<> BatchExportDialog::add(ExportScope scope) {
  // The token stands for the dialog across the waits below: once the dialog is gone they end with
  // OwnerGone instead of carrying on here.
  const LifetimeToken alive = tasks_.token();
  try {
    std::vector<ExportItem> added;
    if (scope == ExportScope::area) {
      auto listing = source_->items(ExportScope::allAreas);
      const std::vector<ExportItem> areas = co_await guarded(alive, std::move(listing));
      if (areas.empty()) {
        SnackBarHost::ensureFor(this).show({.text = AppLocalizations::of(this).noExportItems()});
        co_return;
      }
      QStringList names;
      // Page and area name together form the choice, and the position in this list is the position
      // in areas.
      for (const ExportItem& entry : areas) names << source_->displayName(entry.pageName()) + QStringLiteral(" · ") + itemName(entry);
      bool chosen = false;
      const QString picked = QInputDialog::getItem(this, AppLocalizations::of(this).area(),
                                                   AppLocalizations::of(this).area(), names, 0, false, &chosen);
      // The input dialog runs its own event loop, in which this dialog may be destroyed; the check
      // comes before any member is used again.
      alive.check();
      if (!chosen) co_return;
      // Maps the chosen text back to its item; a text that is not found falls to the first entry.
      added.push_back(areas[std::size_t(std::max<qsizetype>(0, names.indexOf(picked)))]);
    } else {
      auto listing = source_->items(scope);
      added = co_await guarded(alive, std::move(listing));
    }
    if (added.empty()) {
      SnackBarHost::ensureFor(this).show({.text = AppLocalizations::of(this).noExportItems()});
      co_return;
    }
    paddingMode_.reset();
    // Set before the items are appended, so the first new one becomes selected: with three items
    // and two added that is index 3.
    selected_ = int(items_.size());
    for (ExportItem& entry : added) items_.push_back(std::move(entry));
    // The format is unchanged, but the new items may carry the other kind of options; this
    // converts them and refreshes the dialog.
    setFormat(format_);
  } catch (const OwnerGone&) {
    // The dialog no longer exists, so the error must not reach showFailure(), which would touch
    // its members.
    throw;
  } catch (...) {
    showFailure(std::current_exception());
  }
}

void BatchExportDialog::loadPreset(const ExportPreset& preset) {
  try {
    // Loaded into a local first: if the source throws, the present items stay and the error is
    // shown over them.
    std::vector<ExportItem> loaded = source_->fromPreset(preset);
    items_ = std::move(loaded);
    selected_ = 0;
    setFormat(format_);
  } catch (...) {
    showFailure(std::current_exception());
  }
}

void BatchExportDialog::savePreset(const QString& name) {
  std::vector<AreaPreset> areas = currentAreas();
  // Names are not checked here; the presets menu tests them against those already taken before it
  // calls this.
  source_->savePreset(ExportPreset({.name = name, .areas = List<AreaPreset>(areas.begin(), areas.end())}));
  update(false);
}

void BatchExportDialog::pin() {
  const ExportItem* chosen = item();
  // The same condition as for showing the pin button in refreshChrome(); keep the two in step.
  if (!chosen || multiple() || (format_ != ExportFormat::png && format_ != ExportFormat::svg)) return;
  source_->pin(*chosen);
  accept();
}

QCoro::Task<> BatchExportDialog::output(bool share) {
  // Also stops a second start, because canExport() is false while exporting_ is set.
  if (!canExport()) co_return;
  const LifetimeToken alive = tasks_.token();
  // The preview is given up before the export begins, and the refresh that follows disables the
  // controls so the items stay unchanged while they are read.
  previewRunner_.cancel();
  exporting_ = true;
  progress_ = 0;
  error_.reset();
  refreshChrome();
  bool saved = false;
  try {
    // Progress may be reported after the dialog has been destroyed, so the callback holds a
    // guarded pointer instead of this.
    QPointer<BatchExportDialog> self(this);
    auto building = buildExport(
        *source_, items_, format_,
        [self](double value) {
          if (!self) return;
          // A fraction from 0 to 1; the bar shows it in thousandths.
          self->progress_ = value;
          self->refreshChrome();
        },
        workers_);
    ExportOutput out = co_await guarded(alive, std::move(building));
    // One SVG file is always saved, never shared.
    const bool sharing = share && !(format_ == ExportFormat::svg && items_.size() < 2);
    auto saving = exportFileSaved({.bytes = std::move(out.bytes),
                                   .fileName = out.fileName,
                                   .title = AppLocalizations::of(this).export_(),
                                   .mimeType = out.mimeType,
                                   .uti = out.uti,
                                   .fileExtension = std::nullopt,
                                   .share = sharing},
                                  messenger_);
    saved = co_await guarded(alive, std::move(saving));
  } catch (const OwnerGone&) {
    throw;
  } catch (...) {
    // Kept for the message label, which refreshChrome() fills below. The dialog stays open with
    // its items.
    error_ = describeException(std::current_exception());
  }
  // Must be cleared before the refresh below, which would otherwise leave the controls disabled.
  exporting_ = false;
  // A cancelled save dialog keeps the dialog and its items for another try.
  if (saved) {
    accept();
    co_return;
  }
  refreshChrome();
  rebuildSettings();
}

void BatchExportDialog::showFailure(std::exception_ptr failure) {
  // The text stays until the next update() clears it, and it takes the place of a constraint
  // message meanwhile.
  error_ = describeException(failure);
  refreshChrome();
  rebuildSettings();
}

QCoro::Task<> BatchExportDialog::changeRegion(ExportRegion region) {
  const ExportItem* chosen = item();
  if (!chosen) co_return;
  const LifetimeToken alive = tasks_.token();
  // Index and item are noted before the wait, because the list can change during it and the
  // pointer from item() would then dangle.
  const int at = selected_;
  const ExportItem old = *chosen;
  try {
    ExportItem fresh = source_->view();
    if (region != ExportRegion::view) {
      auto bounding = source_->page(old.pageName());
      fresh = co_await guarded(alive, std::move(bounding));
    }
    // If the selection moved during the wait, the answer belongs to another item and is dropped.
    if (selected_ != at || at >= int(items_.size())) co_return;
    const ExportOptions& n = fresh.options;
    // Only the rectangle, scale and rotation come from the new region. Starting from the old
    // options keeps their kind, padding and background.
    fresh.options = modifiedOptions(old.options, [&](auto& w, auto& h, double& x, double& y, double& scale,
                                                     double& rotation, ExportPadding&, bool&) {
      w = n.width();
      h = n.height();
      x = n.x();
      y = n.y();
      scale = n.scale();
      rotation = n.rotation();
    });
    // The quality remembered for a return from SVG has to move along, since the whole item is
    // replaced.
    fresh.quality = old.quality;
    items_[std::size_t(at)] = std::move(fresh);
    paddingMode_.reset();
    update(true);
  } catch (const OwnerGone&) {
    throw;
  } catch (...) {
    showFailure(std::current_exception());
  }
}

// --- preview ---

void BatchExportDialog::regeneratePreview() {
  const ExportItem* chosen = item();
  if (!chosen) {
    // Without an item a render still under way must not fill the label afterwards, so the runner
    // is cancelled and the preview emptied at once.
    previewRunner_.cancel();
    preview_.reset();
    previewLoading_ = false;
    showPreview(std::nullopt);
    return;
  }
  previewLoading_ = true;
  preview_.reset();
  if (previewLabel_) previewLabel_->setText(QStringLiteral("…"));
  QPointer<BatchExportDialog> self(this);
  // The runner gets a copy of the item, so edits made while it renders do not reach it. The three
  // callbacks test the guarded pointer, as they can run after the dialog is gone.
  detach(previewRunner_.run([self, copy = chosen->copy()](CancelToken token) -> QCoro::Task<std::optional<QByteArray>> {
           if (!self) return nothingToPreview();
           return self->renderPreview(copy, token);
         },
         [self](std::optional<QByteArray> png) {
           if (self) self->showPreview(std::move(png));
         },
         [self](std::exception_ptr failure) {
           if (!self) return;
           self->previewLoading_ = false;
           self->showFailure(failure);
         }),
         QStringLiteral("export preview"));
}

QCoro::Task<std::optional<QByteArray>> BatchExportDialog::renderPreview(ExportItem copy, CancelToken token) {
  const LifetimeToken alive = tasks_.token();
  // Holds the source for the last wait, which is not tied to the dialog's lifetime; after it no
  // member is used any more.
  std::shared_ptr<DocumentExportSource> source = source_;
  auto locking = previewLock_.lock();
  // Renders take turns. During quick edits requests queue up here, and one that was cancelled
  // while queueing leaves below without rendering.
  AsyncMutexLock held = co_await guarded(alive, std::move(locking));
  if (token.isCancelled()) co_return std::nullopt;
  auto rendering = source->renderPng(copy, true);
  co_return co_await rendering;
}

void BatchExportDialog::showPreview(std::optional<QByteArray> png) {
  previewLoading_ = false;
  preview_ = std::move(png);
  if (!previewLabel_) return;
  QPixmap pixmap;
  if (preview_ && pixmap.loadFromData(*preview_, "PNG")) {
    // Larger images are shrunk to fit with their proportions kept, smaller ones are shown as they
    // are: 640 × 260 becomes 320 × 130, while 100 × 80 stays.
    const QSize room(320, 260);
    previewLabel_->setPixmap(pixmap.size().boundedTo(room) == pixmap.size()
                                 ? pixmap
                                 : pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else {
    // No image, or one that cannot be read: the old picture and the waiting dots are both removed.
    previewLabel_->setPixmap(QPixmap());
    previewLabel_->setText(QString());
  }
}

// --- views ---

void BatchExportDialog::buildFrame() {
  // Runs once and lays out the parts that last for the dialog's lifetime. List rows and settings
  // are filled by the rebuild methods, whose pointers are null until this has run.
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(24, 16, 24, 24);
  column->addWidget(buildHeader());
  auto* body = new QHBoxLayout;
  auto* left = new QWidget;
  left->setObjectName(QStringLiteral("export-preview-scroll"));
  auto* leftColumn = new QVBoxLayout(left);
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("exportItems"));
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 means no current row. The comparison with selected_ avoids rebuilding for the row
    // that is already chosen.
    if (row >= 0 && row != selected_) select(row);
  });
  leftColumn->addWidget(list_);
  listButtons_ = new QWidget;
  auto* buttons = new QHBoxLayout(listButtons_);
  buttons->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* up = new QToolButton;
  up->setText(QStringLiteral("↑"));
  up->setObjectName(QStringLiteral("moveUp"));
  connect(up, &QToolButton::clicked, this, [this] { moveItem(selected_, selected_ - 1); });
  auto* down = new QToolButton;
  down->setText(QStringLiteral("↓"));
  down->setObjectName(QStringLiteral("moveDown"));
  connect(down, &QToolButton::clicked, this, [this] { moveItem(selected_, selected_ + 1); });
  auto* remove = new QToolButton;
  remove->setText(l.remove());
  remove->setObjectName(QStringLiteral("removeItem"));
  connect(remove, &QToolButton::clicked, this, [this] { removeItem(selected_); });
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch();
  buttons->addWidget(remove);
  leftColumn->addWidget(listButtons_);
  auto* regionRow = new QHBoxLayout;
  regionLabel_ = new QLabel;
  regionBox_ = new QComboBox;
  regionBox_->setObjectName(QStringLiteral("exportRegion"));
  // The region is kept as the entry's data, not as its index. The custom region has no entry, so
  // looking it up gives -1 and an empty box.
  regionBox_->addItem(l.currentView(), int(ExportRegion::view));
  regionBox_->addItem(l.page(), int(ExportRegion::page));
  // activated fires for a choice by the user and not for setCurrentIndex(), so showing another
  // item does not start a region change.
  connect(regionBox_, &QComboBox::activated, this, [this](int index) {
    tasks_.spawn(changeRegion(ExportRegion(regionBox_->itemData(index).toInt())), QStringLiteral("export region"));
  });
  regionRow->addWidget(regionLabel_, 1);
  regionRow->addWidget(regionBox_);
  leftColumn->addLayout(regionRow);
  previewLabel_ = new QLabel;
  previewLabel_->setObjectName(QStringLiteral("exportPreview"));
  previewLabel_->setAlignment(Qt::AlignCenter);
  previewLabel_->setMinimumSize(320, 240);
  previewLabel_->setStyleSheet(QStringLiteral("background: palette(alternate-base);"));
  leftColumn->addWidget(previewLabel_, 1);
  body->addWidget(left, 4);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("export-settings-scroll"));
  scroll->setWidgetResizable(true);
  settings_ = new QWidget;
  settingsLayout_ = new QVBoxLayout(settings_);
  scroll->setWidget(settings_);
  body->addWidget(scroll, 6);
  column->addLayout(body, 1);
  progressBar_ = new QProgressBar;
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  progressBar_->hide();
  column->addWidget(progressBar_);
  column->addWidget(buildFooter());
}

QWidget* BatchExportDialog::buildHeader() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  // Asked once while the header is built; the button is not added or removed later.
  if (isFullScreenForm()) {
    // Filling a narrow window, the dialog has a way back besides Escape.
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("exportBack"));
    back->setIcon(KitIcons::icon(KitIcons::Glyph::back, VireoTheme::of(this).scheme.onSurface));
    back->setToolTip(KitTexts::close());
    back->setAutoRaise(true);
    // Goes through the overridden reject(), so an export that is running also holds back this
    // button.
    connect(back, &QToolButton::clicked, this, [this] { reject(); });
    row->addWidget(back);
  }
  auto* title = new QLabel(l.export_());
  QFont font = title->font();
  font = scaledFont(font, 1.4);
  title->setFont(font);
  row->addWidget(title, 1);

  pinButton_ = new QToolButton;
  pinButton_->setObjectName(QStringLiteral("pin"));
  pinButton_->setText(l.pin());
  pinButton_->setToolTip(l.pin());
  connect(pinButton_, &QToolButton::clicked, this, [this] { pin(); });
  row->addWidget(pinButton_);

  presetsButton_ = new QToolButton;
  presetsButton_->setObjectName(QStringLiteral("presets"));
  presetsButton_->setText(l.presets());
  presetsButton_->setToolTip(l.presets());
  presetsButton_->setPopupMode(QToolButton::InstantPopup);
  auto* presets = new QMenu(presetsButton_);
  // Filled anew each time it opens, so presets saved or removed in the meantime are right. The
  // actions hold their preset by value and do not depend on the source's list staying as it is.
  connect(presets, &QMenu::aboutToShow, this, [this, presets] {
    const AppLocalizations& t = AppLocalizations::of(this);
    presets->clear();
    for (const ExportPreset& preset : source_->presets())
      presets->addAction(preset.name(), this, [this, preset] { loadPreset(preset); });
    if (!source_->presets().empty()) presets->addSeparator();
    QAction* save = presets->addAction(t.saveExportSelection(), this, [this] {
      // The taken names are gathered at the moment of saving and handed to the validator, which
      // the name dialog uses to check the input.
      QStringList taken;
      for (const ExportPreset& preset : source_->presets()) taken << preset.name();
      const std::optional<QString> name = NameDialog::ask(
          this, {.validator = nameDialogCheck(defaultNameValidator(nameValidatorMessages(this), taken))});
      if (name) savePreset(*name);
    });
    save->setObjectName(QStringLiteral("saveExportSelection"));
    save->setEnabled(!items_.empty());
    presets->addAction(t.managePresets(), this, [this] { openPresetsDialog(); })
        ->setObjectName(QStringLiteral("managePresets"));
  });
  presetsButton_->setMenu(presets);
  row->addWidget(presetsButton_);

  auto* addButton = new QToolButton;
  addButton->setObjectName(QStringLiteral("addExport"));
  addButton->setText(l.addExport());
  addButton->setToolTip(l.addExport());
  addButton->setPopupMode(QToolButton::InstantPopup);
  auto* adding = new QMenu(addButton);
  for (ExportScope scope : {ExportScope::view, ExportScope::page, ExportScope::area, ExportScope::allPages,
                            ExportScope::pageAreas, ExportScope::allAreas}) {
    // The separator divides the scopes that add one item from those that can add several.
    if (scope == ExportScope::allPages) adding->addSeparator();
    // The task is spawned on tasks_, which also hands out the token that add() checks after its
    // waits.
    adding->addAction(scopeName(l, scope), this, [this, scope] { tasks_.spawn(add(scope), QStringLiteral("add export")); })
        ->setObjectName(toString(scope));
  }
  addButton->setMenu(adding);
  row->addWidget(addButton);
  return header;
}

QWidget* BatchExportDialog::buildFooter() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* footer = new QWidget;
  auto* row = new QHBoxLayout(footer);
  auto* info = new QVBoxLayout;
  fileName_ = new QLabel;
  fileName_->setObjectName(QStringLiteral("exportFileName"));
  // File names come from the document's content; as plain text, markup in them is shown and not
  // interpreted.
  fileName_->setTextFormat(Qt::PlainText);
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("exportSummary"));
  info->addWidget(fileName_);
  info->addWidget(summary_);
  row->addLayout(info, 1);
  share_ = new QPushButton(l.share());
  share_->setObjectName(QStringLiteral("share"));
  share_->setFlat(true);
  // Share and export run the same output(); the flag decides how the finished file is handed over.
  connect(share_, &QPushButton::clicked, this, [this] { tasks_.spawn(output(true), QStringLiteral("share export")); });
  export_ = new QPushButton(l.export_());
  export_->setObjectName(QStringLiteral("export"));
  export_->setDefault(true);
  connect(export_, &QPushButton::clicked, this, [this] { tasks_.spawn(output(false), QStringLiteral("export")); });
  row->addWidget(share_);
  row->addWidget(export_);
  return footer;
}

// Brings the lasting widgets up to date without rebuilding them, so it can run for each progress
// report. The null checks let it run while parts are not built yet.
void BatchExportDialog::refreshChrome() {
  const bool can = canExport();
  // Stands for the whole footer: export_ is the last of these widgets to be created, after the
  // progress bar and the labels.
  if (export_) {
    export_->setEnabled(can);
    share_->setEnabled(can);
    fileName_->setText(outputFileName());
    summary_->setText(summary());
    progressBar_->setVisible(exporting_);
    progressBar_->setValue(int(progress_ * 1000));
  }
  if (pinButton_)
    pinButton_->setVisible(!multiple() && item() && (format_ == ExportFormat::png || format_ == ExportFormat::svg));
  if (message_) {
    // A failure outranks a broken rule, as it tells what just happened; without either the label
    // is hidden.
    const std::optional<QString> text = error_ ? error_ : constraint();
    message_->setText(text.value_or(QString()));
    message_->setVisible(text.has_value());
  }
  if (regionLabel_) {
    const ExportItem* chosen = item();
    regionLabel_->setText(chosen ? source_->displayName(chosen->pageName()) : QString());
    // The region of the one item: view or page, neither for an area or a custom rectangle.
    regionBox_->setVisible(chosen != nullptr && !multiple());
    const int shown = !chosen ? -1 : regionBox_->findData(int(chosen->region));
    if (regionBox_->currentIndex() != shown) {
      const QSignalBlocker quiet(regionBox_);
      regionBox_->setCurrentIndex(shown);
    }
  }
  // Busy: no input reaches the dialog but the progress.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != progressBar_) child->setEnabled(!exporting_);
}

void BatchExportDialog::rebuildPanes() {
  rebuildList();
  rebuildSettings();
}

void BatchExportDialog::rebuildList() {
  if (!list_) return;
  // Clearing and filling change the current row. Unblocked, that would call select(), which
  // updates the dialog and lands here again.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const ExportItem& entry = items_[i];
    const QString name = itemName(entry);
    const QString page = source_->displayName(entry.pageName());
    // The page is named only where it tells something the name does not.
    const bool pageLine = !page.isEmpty() && entry.region != ExportRegion::page && page != name;
    // Rows count from 1, and the page, where shown, stands on a second line.
    list_->addItem(QStringLiteral("%1  %2").arg(i + 1).arg(name) + (pageLine ? QStringLiteral("\n") + page : QString()));
  }
  list_->setCurrentRow(selected_);
  list_->setVisible(multiple());
  listButtons_->setVisible(multiple());
}

void BatchExportDialog::rebuildSettings() {
  if (!settingsLayout_) return;
  // This often runs inside a signal of one of these widgets, such as the format menu or the
  // padding box. deleteLater() lets that handler finish first; the layout items send no signals
  // and go at once.
  while (QLayoutItem* old = settingsLayout_->takeAt(0)) {
    if (QWidget* w = old->widget()) w->deleteLater();
    delete old;
  }
  // The label was among the widgets just discarded; refreshChrome() must find null here until the
  // new one exists.
  message_ = nullptr;
  const AppLocalizations& l = AppLocalizations::of(this);

  // Format row with its three submenus.
  auto* formatRow = new QWidget;
  auto* formatLayout = new QHBoxLayout(formatRow);
  formatLayout->setContentsMargins(0, 0, 0, 0);
  formatLayout->addWidget(new QLabel(l.exportAs()), 1);
  formatButton_ = new QToolButton;
  formatButton_->setObjectName(QStringLiteral("export-format"));
  formatButton_->setText(exportFormatLabel(format_) + QStringLiteral(" ▾"));
  formatButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(formatButton_);
  const std::pair<QString, std::vector<ExportFormat>> groups[] = {
      {l.images(), {ExportFormat::png, ExportFormat::jpg, ExportFormat::webp}},
      {l.vectorAndPdf(), {ExportFormat::svg, ExportFormat::pdf}},
      {l.otherImages(),
       {ExportFormat::tiff, ExportFormat::gif, ExportFormat::bmp, ExportFormat::tga, ExportFormat::ico,
        ExportFormat::cur, ExportFormat::pvr}}};
  for (const auto& group : groups) {
    QMenu* sub = menu->addMenu(literalMnemonicText(group.first));
    for (ExportFormat format : group.second) {
      QAction* action = sub->addAction(exportFormatLabel(format), this, [this, format] { setFormat(format); });
      action->setObjectName(exportFormatName(format));
      action->setCheckable(true);
      action->setChecked(format == format_);
    }
  }
  formatButton_->setMenu(menu);
  formatLayout->addWidget(formatButton_);
  settingsLayout_->addWidget(formatRow);

  message_ = new QLabel;
  message_->setObjectName(QStringLiteral("exportMessage"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setStyleSheet(QStringLiteral("color: #b3261e;"));
  settingsLayout_->addWidget(message_);

  const ExportItem* chosen = item();
  // With an empty list the format can still be changed, and refreshChrome() still has to fill the
  // new message label.
  if (!chosen) {
    settingsLayout_->addStretch();
    refreshChrome();
    return;
  }
  // These values fill the controls once. The handlers below read item() again when they fire,
  // since other fields may have changed by then and a captured copy would undo them.
  const ExportOptions options = chosen->options;

  auto* sizeTile = new OffsetListTile(QPointF(options.width(), options.height()),
                                      {.title = l.size(),
                                       .xLabel = l.width(),
                                       .yLabel = l.height(),
                                       .fractionDigits = 3,
                                       .inlineLayout = true,
                                       .trimZeros = true,
                                       .min = 1});
  sizeTile->setObjectName(QStringLiteral("exportSize"));
  connect(sizeTile, &OffsetListTile::valueChanged, this, [this](QPointF v) {
    if (const ExportItem* now = item())
      change(modifiedOptions(now->options, [&](auto& w, auto& h, auto&&...) {
        // Width and height are held at 1 or more, whatever the tile reports.
        w = std::max(v.x(), 1.0);
        h = std::max(v.y(), 1.0);
      }));
  });
  settingsLayout_->addWidget(sizeTile);

  // SVG has no quality; a change there would also turn the item's options into image options.
  if (format_ != ExportFormat::svg) {
    auto* quality = new ExactSlider(options.toImageOptions().quality(),
                                    {.header = l.quality(), .min = 0.1, .max = 10, .defaultValue = 1, .step = 0.1,
                                     .clamp = true});
    quality->setObjectName(QStringLiteral("export-slider-") + l.quality());
    connect(quality, &ExactSlider::valueChanged, this, [this](double v) {
      if (const ExportItem* now = item()) change(now->options.toImageOptions().withQuality(v));
    });
    settingsLayout_->addWidget(quality);
  }

  auto* background = new QCheckBox(l.background());
  background->setObjectName(QStringLiteral("exportBackground"));
  background->setChecked(options.renderBackground());
  connect(background, &QCheckBox::toggled, this, [this](bool on) {
    if (const ExportItem* now = item())
      change(modifiedOptions(now->options, [&](auto&, auto&, auto&, auto&, auto&, auto&, auto&, bool& b) { b = on; }));
  });
  settingsLayout_->addWidget(background);

  auto* more = new QToolButton;
  more->setObjectName(QStringLiteral("moreOptions"));
  more->setText(l.moreOptions() + (moreOptionsOpen_ ? QStringLiteral(" ▴") : QStringLiteral(" ▾")));
  more->setAutoRaise(true);
  connect(more, &QToolButton::clicked, this, [this] {
    // Kept in a member, because the panel is built anew on each toggle and on other rebuilds, and
    // would otherwise close again.
    moreOptionsOpen_ = !moreOptionsOpen_;
    rebuildSettings();
  });
  settingsLayout_->addWidget(more);

  if (moreOptionsOpen_) {
    auto* position = new OffsetListTile(QPointF(options.x(), options.y()), {.title = l.position()});
    position->setObjectName(QStringLiteral("exportPosition"));
    connect(position, &OffsetListTile::valueChanged, this, [this](QPointF v) {
      if (const ExportItem* now = item())
        change(modifiedOptions(now->options, [&](auto&, auto&, double& x, double& y, auto&&...) {
          x = v.x();
          y = v.y();
        }));
    });
    settingsLayout_->addWidget(position);

    auto* scale = new ExactSlider(options.scale(), {.header = l.scale(), .min = 0.1, .max = 10, .defaultValue = 1,
                                                    .step = 0.1, .clamp = true});
    scale->setObjectName(QStringLiteral("export-slider-") + l.scale());
    connect(scale, &ExactSlider::valueChanged, this, [this](double v) {
      if (const ExportItem* now = item())
        change(modifiedOptions(now->options, [&](auto&, auto&, auto&, auto&, double& s, auto&&...) { s = v; }));
    });
    settingsLayout_->addWidget(scale);

    // The options hold radians and the slider shows degrees: 90 on the slider is stored as about
    // 1.5708.
    auto* rotation = new ExactSlider(options.rotation() * 180 / std::numbers::pi,
                                     {.header = l.rotation(), .min = -180, .max = 180, .defaultValue = 0, .step = 1,
                                      .clamp = true});
    rotation->setObjectName(QStringLiteral("export-slider-") + l.rotation());
    connect(rotation, &ExactSlider::valueChanged, this, [this](double degrees) {
      if (const ExportItem* now = item())
        change(modifiedOptions(now->options, [&](auto&, auto&, auto&, auto&, auto&, double& r, auto&&...) {
          r = degrees * std::numbers::pi / 180;
        }));
    });
    settingsLayout_->addWidget(rotation);

    // Padding, in the mode the user chose or the one its values show.
    const ExportPadding padding = options.padding();
    // The chosen mode has to outrank the derived one. With 10 on all four sides the values say
    // "all", so a choice of per side would be lost at the next rebuild.
    const PaddingMode mode = paddingMode_.value_or(derivePaddingMode(padding));
    auto* modeRow = new QWidget;
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->addWidget(new QLabel(l.padding()), 1);
    auto* modes = new QComboBox;
    modes->setObjectName(QStringLiteral("paddingMode"));
    // The entries must follow the order of PaddingMode, as index and enum are cast into each
    // other.
    modes->addItems({l.forAll(), l.symmetric(), l.perSide()});
    modes->setCurrentIndex(int(mode));
    connect(modes, &QComboBox::activated, this, [this](int index) {
      // Changes the controls and not the values: going from uneven sides to one slider shows the
      // top value, and the others follow once the slider is moved.
      paddingMode_ = PaddingMode(index);
      rebuildSettings();
    });
    modeLayout->addWidget(modes);
    settingsLayout_->addWidget(modeRow);
    auto setPadding = [this](ExportPadding next) {
      if (const ExportItem* now = item())
        change(modifiedOptions(now->options, [&](auto&, auto&, auto&, auto&, auto&, auto&, ExportPadding& p, bool&) {
          p = next;
        }));
    };
    if (mode == PaddingMode::all) {
      // The range grows with the value, so a padding of 800 from a preset is not cut to 500 just
      // by being shown.
      auto* all = new ExactSlider(padding.top(), {.header = l.padding(), .min = 0,
                                                  .max = std::max(500.0, padding.top()), .defaultValue = 0,
                                                  .step = 1, .clamp = true});
      all->setObjectName(QStringLiteral("export-slider-") + l.padding());
      connect(all, &ExactSlider::valueChanged, this, [setPadding](double v) { setPadding(ExportPadding(v, v, v, v)); });
      settingsLayout_->addWidget(all);
    } else if (mode == PaddingMode::symmetric) {
      auto* both = new OffsetListTile(QPointF(padding.left(), padding.top()),
                                      {.title = l.symmetric(), .xLabel = l.horizontal(), .yLabel = l.vertical()});
      both->setObjectName(QStringLiteral("paddingSymmetric"));
      connect(both, &OffsetListTile::valueChanged, this, [setPadding](QPointF v) {
        // h is the horizontal padding from x and w the vertical one from y. The constructor takes
        // the vertical sides first and third, so x 10 and y 5 become (5, 10, 5, 10). Negative
        // input counts as 0.
        const double h = std::max(v.x(), 0.0), w = std::max(v.y(), 0.0);
        setPadding(ExportPadding(w, h, w, h));
      });
      settingsLayout_->addWidget(both);
    } else {
      auto* horizontal = new OffsetListTile(QPointF(padding.left(), padding.right()),
                                            {.title = l.horizontal(), .xLabel = l.left(), .yLabel = l.right()});
      horizontal->setObjectName(QStringLiteral("paddingHorizontal"));
      // This tile sets left and right; top and bottom are read from the item at that moment, so a
      // change made in the other tile is kept.
      connect(horizontal, &OffsetListTile::valueChanged, this, [this, setPadding](QPointF v) {
        if (const ExportItem* now = item())
          setPadding(now->options.padding().withLeft(std::max(v.x(), 0.0)).withRight(std::max(v.y(), 0.0)));
      });
      auto* vertical = new OffsetListTile(QPointF(padding.top(), padding.bottom()),
                                          {.title = l.vertical(), .xLabel = l.top(), .yLabel = l.bottom()});
      vertical->setObjectName(QStringLiteral("paddingVertical"));
      connect(vertical, &OffsetListTile::valueChanged, this, [this, setPadding](QPointF v) {
        if (const ExportItem* now = item())
          setPadding(now->options.padding().withTop(std::max(v.x(), 0.0)).withBottom(std::max(v.y(), 0.0)));
      });
      settingsLayout_->addWidget(horizontal);
      settingsLayout_->addWidget(vertical);
    }
  }

  if (items_.size() >= 2) {
    auto* apply = new QPushButton(l.applySettingsToAll());
    apply->setObjectName(QStringLiteral("applySettingsToAll"));
    apply->setFlat(true);
    connect(apply, &QPushButton::clicked, this, [this] { applyToAll(); });
    settingsLayout_->addWidget(apply, 0, Qt::AlignLeft);
  }
  settingsLayout_->addStretch();
  // Fills the message label created above and sets the enabled state, which depends on the
  // constraint.
  refreshChrome();
}

void BatchExportDialog::openPresetsDialog() {
  auto* dialog = new ExportPresetsDialog(this, source_, currentAreas());
  // exec() runs its own event loop, in which the dialog can be destroyed; the guarded pointer
  // shows whether its choice can still be read.
  QPointer<ExportPresetsDialog> shown(dialog);
  const int result = dialog->exec();
  // The choice is read before the dialog is scheduled for deletion. Closing it without a choice
  // still refreshes this dialog.
  const std::optional<ExportPreset> chosen = shown && result == QDialog::Accepted ? shown->chosen() : std::nullopt;
  if (shown) shown->deleteLater();
  if (chosen)
    loadPreset(*chosen);
  else
    update(false);
}

void BatchExportDialog::reject() {
  // While an export runs the dialog cannot be closed.
  if (exporting_) return;
  QDialog::reject();
}

void BatchExportDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is swallowed during an export and marked as handled, so it does not travel on to the
  // parent.
  if (exporting_ && event->key() == Qt::Key_Escape) return event->accept();
  QDialog::keyPressEvent(event);
}

// --- entry point ---

QCoro::Task<> showExportDialog(QWidget* parent, DocumentBloc* bloc, ExportDialogStart start, QSizeF viewSize,
                               Workers* workers) {
  if (!bloc) co_return;
  const DocumentStatePtr state = bloc->state();
  // Without a document that has finished loading there is nothing to export, and the call ends
  // quietly. The check also makes the static cast to DocumentLoaded below valid.
  const auto* loaded = asLoaded(state);
  if (!loaded) co_return;
  auto* controller = dynamic_cast<EditorController*>(bloc->runtime().get());
  // Unlike a document that is not loaded, a missing editor is reported by an exception, because
  // the camera for the starting view comes from it.
  if (!controller) throw std::runtime_error("The editor of the document is closed");
  const CameraTransform camera = controller->transformCubit().state();
  // The starting rectangle is what the editor shows now: the view's size at the camera's position,
  // scale and rotation. A view without extent still gives 1 × 1.
  const ImageExportOptions defaults({.width = std::max(viewSize.width(), 1.0),
                                     .height = std::max(viewSize.height(), 1.0),
                                     .x = camera.position.x(),
                                     .y = camera.position.y(),
                                     .scale = camera.size,
                                     .rotation = camera.rotation,
                                     .padding = ExportPadding(),
                                     .quality = 1,
                                     .renderBackground = true});
  auto source = std::make_shared<DocumentExportSource>(
      bloc, std::static_pointer_cast<const DocumentLoaded>(state), defaults);
  source->readPagesOn(workers);
  std::vector<ExportItem> items;
  // Given areas win over given options. With neither, the list stays empty and the dialog adds the
  // current view itself.
  if (!start.areas.empty()) {
    // The preset is just a carrier here, so that passed areas take the same way into items as
    // saved ones.
    items = source->fromPreset(ExportPreset({.name = QString(), .areas = List<AreaPreset>(start.areas.begin(), start.areas.end())}));
  } else if (start.options) {
    items.emplace_back(source->displayName(source->currentPageName()), source->currentPageName(), *start.options);
  }
  // An explicit format wins; otherwise SVG options open the dialog on SVG and everything else on
  // PNG.
  const ExportFormat format =
      start.format.value_or(start.options && start.options->as<SvgExportOptions>() ? ExportFormat::svg : ExportFormat::png);
  QPointer<QDialog> dialog = new BatchExportDialog(parent, std::move(source), std::move(items), format, workers);
  auto running = runDialog(dialog);
  co_await running;
}

}  // namespace quillet
