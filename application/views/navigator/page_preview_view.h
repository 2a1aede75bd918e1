#pragma once

// The picture of a page, or of an area of it, in a navigator list: 72 by 48
// with rounded corners and a thin border. It asks the preview cache when it
// is first painted, so only the previews on screen are rendered; while the
// picture renders it shows the image placeholder faintly (or the picture
// it had, when the content changed), and fully when none can be made.

#include <application/bloc/document_state.h>
#include <application/services/page_preview_cache.h>

#include <QWidget>

#include <optional>

namespace quillet {

class Workers;

struct PagePreviewSource {
  DocumentLoadSuccessPtr state;
  std::uint64_t session = 0;
  QString pageName;
  // Frames the picture; none: the page's initial area, else its content.
  std::optional<Area> area;
  Workers* workers = nullptr;
};

class PagePreviewView : public QWidget {
  Q_OBJECT

 public:
  explicit PagePreviewView(PagePreviewSource source, QWidget* parent = nullptr);

  // A new state of the document: asked again when the content changed.
  void setSource(PagePreviewSource source);
  PagePreviewStatus status() const { return status_; }
  const QImage& image() const { return image_; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<PagePreviewKey> keyOf(const PagePreviewSource& source) const;
  void request();
  void take(const PagePreviewResult& result);
  void paintPlaceholder(QPainter& painter, double opacity) const;

  PagePreviewSource source_;
  std::optional<PagePreviewKey> key_;
  PagePreviewStatus status_ = PagePreviewStatus::none;
  QImage image_;
};

}  // namespace quillet
