/*
 * Shows a small picture of a page, fetched only when it is painted. setSource() compares keys and,
 * for new content, sets the status to none; the next paint then calls request(), which asks the
 * shared cache and starts from a job copied out of the source. The cache answers at once or later
 * through take(), which repaints. Until a new picture arrives the previous one stays on screen.
 */
#include <application/views/navigator/page_preview_view.h>

#include <application/i18n/app_localizations.h>
#include <application/services/page_preview_render.h>
#include <material_vireo/look/vireo_theme.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {

constexpr double kRadius = 6;

}  // namespace

PagePreviewView::PagePreviewView(PagePreviewSource source, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pagePreview"));
  setFixedSize(kPagePreviewWidth, kPagePreviewHeight);
  setAccessibleName(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).preview());
  setSource(std::move(source));
}

QSize PagePreviewView::sizeHint() const { return {kPagePreviewWidth, kPagePreviewHeight}; }

// Describes what the picture depends on; without a document state there is no key and the view
// counts as failed.
std::optional<PagePreviewKey> PagePreviewView::keyOf(const PagePreviewSource& source) const {
  if (!source.state) return std::nullopt;
  const DocumentLoadSuccess& state = *source.state;
  PagePreviewKey key{.session = source.session, .pageName = source.pageName, .info = state.info()};
  if (source.area) key.area = QRectF(source.area->position(), QSizeF(source.area->width(), source.area->height()));
  // The open page is identified by its live content and hidden layers, any other page by its
  // stored entry. Only one of page and stored is therefore filled in.
  if (source.pageName == state.pageName()) {
    key.page = state.page();
    key.invisibleLayers = state.invisibleLayers();
  } else {
    key.stored = pageEntryIdentity(state.data(), source.pageName);
  }
  return key;
}

void PagePreviewView::setSource(PagePreviewSource source) {
  // Has to come before the move below, which empties source.
  std::optional<PagePreviewKey> key = keyOf(source);
  source_ = std::move(source);
  // The same picture would result, so image and status are kept and nothing is asked again;
  // source_ has still been replaced by the newer one.
  const bool same = key && key_ && key->sameSlot(*key_) && key->sameContent(*key_);
  if (same) return;
  key_ = std::move(key);
  // A page that is not stored has nothing to show.
  const bool readable = key_ && (key_->page || key_->stored);
  // The status none is what makes the next paint call request(). The old image is cleared only
  // when there is nothing to show.
  status_ = readable ? PagePreviewStatus::none : PagePreviewStatus::failed;
  if (!readable) image_ = QImage();
  update();
}

void PagePreviewView::request() {
  if (!key_ || !source_.state) return;
  PagePreviewJob job{.document = source_.state->data(),
                     .assets = source_.state->assetService(),
                     .pageName = source_.pageName,
                     .page = key_->page,
                     .area = source_.area,
                     .invisibleLayers = key_->invisibleLayers,
                     .workers = source_.workers};
  // The callbacks below can run after this view is gone, so they go through a guarded pointer and
  // not through this.
  QPointer<PagePreviewView> self(this);
  PagePreviewCache::Holder holder{
      .owner = this,
      .changed = [self](const PagePreviewResult& result) {
        if (self) self->take(result);
      },
      .wanted = [self] { return self && self->isVisible() && !self->visibleRegion().isEmpty(); }};
  // The render function owns a copy of the job and does not touch the widget, so it can run after
  // the source here has changed.
  const PagePreviewResult now = PagePreviewCache::instance().get(
      *key_, [job] { return renderPagePreview(job); }, std::move(holder));
  // Pending: the picture of the content before stays until the new one comes.
  if (now.status == PagePreviewStatus::pending) {
    status_ = PagePreviewStatus::pending;
    return;
  }
  // No update() is needed: request() is called from paintEvent(), which goes on to draw this
  // image.
  status_ = now.status;
  image_ = now.image;
}

void PagePreviewView::take(const PagePreviewResult& result) {
  status_ = result.status;
  // Dropped or evicted: the picture goes with it, so the cache bounds what
  // every list holds; it is asked again when painted.
  image_ = result.image;
  update();
}

void PagePreviewView::paintEvent(QPaintEvent*) {
  // Asked before drawing, so a picture the cache already has appears in this same paint.
  if (status_ == PagePreviewStatus::none) request();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  // The half pixel inset puts the one pixel wide outline on whole pixels and inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  // Saved so that the clip ends before the outline is drawn; otherwise the outer half of its
  // stroke would be cut off.
  painter.save();
  painter.setClipPath(shape);
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the proportions and centres the result: an image of 200 by 100 in a box of 100 by 100
    // is drawn 100 by 50, with 25 free above and below.
    const QSizeF fitted = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
  } else {
    painter.fillRect(box, scheme.surfaceContainerHighest);
    // Full strength means failed; the fainter one means the picture is still to come.
    paintPlaceholder(painter, status_ == PagePreviewStatus::failed ? 1.0 : 0.5);
  }
  painter.restore();
  painter.setPen(QPen(scheme.outlineVariant, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

void PagePreviewView::mousePressEvent(QMouseEvent* event) {
  // Taken only where a tap means something; else the row beneath gets it.
  if (receivers(SIGNAL(tapped())) > 0 && event->button() == Qt::LeftButton) {
    // Accepting the press makes this widget the one that gets the release. The test must stay the
    // same in both handlers, or a tap would be split between this view and the row.
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void PagePreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (receivers(SIGNAL(tapped())) > 0 && event->button() == Qt::LeftButton) {
    event->accept();
    // Letting go outside the preview cancels the tap, but the event is still consumed.
    if (rect().contains(event->position().toPoint())) Q_EMIT tapped();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// A picture frame with a hill and a sun, drawn rather than taken from a font.
void PagePreviewView::paintPlaceholder(QPainter& painter, double opacity) const {
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  painter.save();
  painter.setOpacity(opacity);
  // A frame of 20 by 16 around the widget's centre; the hill and sun are offsets from its edges
  // and move with it.
  const QRectF frame(width() / 2.0 - 10, height() / 2.0 - 8, 20, 16);
  painter.setPen(QPen(scheme.onSurfaceVariant, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(frame, 2, 2);
  QPainterPath hill;
  hill.moveTo(frame.left() + 2, frame.bottom() - 2);
  hill.lineTo(frame.left() + 8, frame.top() + 7);
  hill.lineTo(frame.left() + 12, frame.top() + 11);
  hill.lineTo(frame.left() + 15, frame.top() + 9);
  hill.lineTo(frame.right() - 2, frame.bottom() - 2);
  hill.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(scheme.onSurfaceVariant);
  painter.drawPath(hill);
  painter.drawEllipse(QPointF(frame.right() - 5, frame.top() + 4.5), 1.8, 1.8);
  painter.restore();
}

}  // namespace quillet
