#pragma once

// The navigator's side panel: its page switcher at the window edge (a rail
// of one button per page) and, while the navigator is open, the card with
// the current page between the switcher and the canvas. The card's content
// exists only while it is open.

#include <application/views/navigator/navigator_sources.h>
#include <async_state/core/subscription.h>

#include <QFrame>
#include <QList>

#include <functional>
#include <vector>

class QHBoxLayout;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace quillet {

class EditorViewCubit;

class NavigatorView : public QFrame {
  Q_OBJECT

 public:
  // `content` builds the card's content; none leaves the card empty.
  NavigatorView(EditorViewCubit& view, bool embedded, std::function<QWidget*(QWidget* parent)> content,
                QWidget* parent = nullptr);
  ~NavigatorView() override;

  // At the window's right edge or its left one, open or closed.
  void place(bool right, bool open);
  QWidget* switcher() const { return switcher_; }
  QWidget* card() const { return card_; }
  QWidget* content() const { return content_; }
  const QList<QToolButton*>& pageButtons() const { return buttons_; }
  static constexpr int kCardWidth = 350;
  // The card slides open and shut in this many milliseconds.
  static constexpr int kSlideMs = 100;
  bool isSliding() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  // Slides the card to that width (at once while the panel is not shown);
  // shut, it drops its content.
  void slideTo(int width);
  void dropContent();

  EditorViewCubit& view_;
  bool embedded_;
  std::function<QWidget*(QWidget* parent)> build_;
  QHBoxLayout* row_ = nullptr;
  QFrame* switcher_ = nullptr;
  QFrame* card_ = nullptr;
  // The card's content at its full width, cut off by the card while it slides.
  QWidget* cardInner_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
  QVariantAnimation* slide_ = nullptr;
  QWidget* content_ = nullptr;
  QList<QToolButton*> buttons_;
  bool open_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
