#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <optional>

namespace quillet {

// A stored document or template as a 16:9 picture card: its thumbnail
// fills the card (cut to it), a centred error mark when the thumbnail is no
// picture, and its name in a half-transparent box at the bottom left. The
// recent files and the quick start show these; a press is the tap.
class AssetCard : public QAbstractButton {
  Q_OBJECT

 public:
  // The name shown is the metadata's name when not empty, else `name`.
  AssetCard(const QString& name, const QString& metadataName, const std::optional<QByteArray>& thumbnail,
            QWidget* parent = nullptr);

  QString label() const { return label_; }
  bool hasThumbnail() const { return !picture_.isNull(); }
  bool thumbnailBroken() const { return broken_; }
  // The card keeps 16:9 and is never higher than this.
  void setMaximumCardHeight(int height);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString label_;
  QPixmap picture_;
  bool broken_ = false;
  bool hovered_ = false;
  int maximumCardHeight_ = QWIDGETSIZE_MAX;
};

}  // namespace quillet
