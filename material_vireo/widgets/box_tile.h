#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

namespace quillet {

// A square card: an icon over an optional caption and the title, with
// optional controls pinned to the top corners; a primary border when selected.
class BoxTile : public QWidget {
  Q_OBJECT

 public:
  BoxTile(const QString& title, const QIcon& icon, int size, const QString& caption = {}, QWidget* topLeading = nullptr,
          QWidget* topTrailing = nullptr, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QWidget* topLeading() const { return topLeading_; }
  QWidget* topTrailing() const { return topTrailing_; }

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool selected_ = false;
  QWidget* topLeading_;
  QWidget* topTrailing_;
};

// A tab label of an icon, 8 pixels and a text, centred in one row.
QWidget* horizontalTab(const QIcon& icon, const QString& label, QWidget* parent = nullptr);

}  // namespace quillet
