#pragma once

// The card above or below the canvas that shows the option bar of the
// current tool: the temporary tool's bar while one is held, else the active
// tool's, else nothing. Its height follows the shown bar with an animation.

#include <application/views/chrome/option_bar.h>
#include <async_state/core/subscription.h>

#include <QFrame>
#include <QPointer>

class QVariantAnimation;

namespace quillet {

class ToolbarView : public QWidget {
 public:
  // `floating`: the floating editor layout, whose card keeps a margin of 8
  // only while a bar is shown.
  ToolbarView(ToolCubit& tools, OptionBarContext context, bool floating, QWidget* parent = nullptr);
  ~ToolbarView() override;

  void setFloating(bool floating);
  bool floating() const { return floating_; }

  // The description shown now and its controls; none while no bar is shown.
  const HandlerToolbarPtr& shownToolbar() const { return shown_; }
  OptionBarWidget* bar() const { return bar_; }
  QFrame* card() const { return card_; }
  // The height the card's content moves to, and whether it is still moving.
  int targetHeight() const { return target_; }
  int contentHeight() const;
  bool isAnimating() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // How long the card's height takes to follow the bar.
  static constexpr int kHeightDurationMs = 200;
  // How long the bar's own size change takes inside the card.
  static constexpr int kSizeDurationMs = 100;

 private:
  void refresh();
  void showToolbar(const HandlerToolbarPtr& toolbar);
  void applyMargins();

  ToolCubit& tools_;
  OptionBarContext context_;
  bool floating_;
  HandlerToolbarPtr shown_;
  QPointer<OptionBarWidget> bar_;
  QFrame* card_ = nullptr;
  QWidget* container_ = nullptr;
  QWidget* sizeBox_ = nullptr;
  QVariantAnimation* height_ = nullptr;
  QVariantAnimation* size_ = nullptr;
  int target_ = 0;
  int position_ = -1;
  Subscription toolSubscription_;
  Subscription settingsSubscription_;
};

}  // namespace quillet
