#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillet {

// A list row: a leading control, the title (with an information button when
// it has a help text), a subtitle and a trailing control. A tap, Space or
// Enter report `tapped`; a selected row shows its texts in the primary colour
// on a tinted surface.
class VireoListTile : public QWidget {
  Q_OBJECT

 public:
  explicit VireoListTile(const QString& title, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  // The help text behind the information button; none hides the button.
  void setHelp(const std::optional<QString>& help);
  void setSubtitle(const std::optional<QString>& subtitle);
  // Replaces the subtitle text by a control (owned); none brings the text back.
  void setSubtitleWidget(QWidget* widget);
  void setLeadingIcon(const QIcon& icon);
  // Owned by the row; none removes it.
  void setLeading(QWidget* widget);
  void setTrailing(QWidget* widget);
  void setSelected(bool selected);
  // A row without a tap action is not a button (no hover, no focus by tab).
  void setTappable(bool tappable);

  bool isSelected() const { return selected_; }
  QString title() const;
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QToolButton* helpButton() const { return help_; }
  QWidget* leading() const { return leading_; }
  QWidget* trailing() const { return trailing_; }

  // The kit's information button: an icon of 20 in a 32 by 32 box whose
  // tooltip is the help text; pressing it opens a bottom sheet titled with
  // `title` that shows the help text.
  static QToolButton* helpButtonFor(const QString& title, const QString& help, QWidget* parent);

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refreshColors();

  QHBoxLayout* row_;
  QVBoxLayout* texts_;
  QLabel* title_;
  QLabel* subtitle_;
  QToolButton* help_ = nullptr;
  QWidget* subtitleWidget_ = nullptr;
  QWidget* leading_ = nullptr;
  QWidget* trailing_ = nullptr;
  std::optional<QString> helpText_;
  bool selected_ = false;
  bool tappable_ = true;
  bool pressed_ = false;
};

}  // namespace quillet
