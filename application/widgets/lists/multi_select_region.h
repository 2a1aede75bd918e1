#pragma once

#include <application/widgets/lists/multi_select_controller.h>
#include <application/widgets/lists/reorderable_list.h>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillet {

// Ctrl toggles the clicked id; Shift selects every id from the anchor (the
// last id clicked with or without a modifier) to the clicked one; a plain
// click selects nothing. True when the click changed the selection, so the
// caller does not treat it as a tap.
template <typename T>
bool applyClickSelection(MultiSelectController<T>& controller, const QList<T>& ids, int index,
                         Qt::KeyboardModifiers modifiers, int& anchor) {
  if (index < 0 || index >= ids.size()) return false;
  if (modifiers & Qt::ShiftModifier) {
    const int from = anchor >= 0 && anchor < ids.size() ? anchor : index;
    controller.selectAll(ids.mid(std::min(from, index), std::abs(index - from) + 1));
    return true;
  }
  anchor = index;
  if (modifiers & Qt::ControlModifier) {
    controller.toggle(ids[index]);
    return true;
  }
  return false;
}

// Clicks on the list's rows select with Ctrl and Shift (applyClickSelection
// over the ids of the rows, in list order); a plain click is a tap.
template <typename T>
void selectOnClicks(ReorderableList* list, MultiSelectController<T>& controller, std::function<QList<T>()> ids,
                    std::function<void(int index)> onTap = {}) {
  auto anchor = std::make_shared<int>(-1);
  QObject::connect(
      list, &ReorderableList::rowClicked, list,
      [&controller, ids = std::move(ids), onTap = std::move(onTap), anchor](int index, Qt::KeyboardModifiers mods) {
        if (!applyClickSelection(controller, ids(), index, mods, *anchor) && onTap) onTap(index);
      });
  // A moved row keeps being the anchor of a later Shift click.
  QObject::connect(list, &ReorderableList::reordered, list, [anchor](int from, int to) {
    if (*anchor == from) *anchor = to;
  });
}

// The part of a screen that owns or receives a selection: the content under
// an optional selection bar that shows while selection mode lasts. A region
// given no controller makes its own and drops it, with its selection, when it
// goes away. The content is built once and follows the controller itself;
// the bar is built anew on every change, so it always shows the selection.
template <typename T>
class MultiSelectRegion : public QWidget {
 public:
  using ContentBuilder = std::function<QWidget*(QWidget* parent, MultiSelectController<T>& controller)>;
  using BarBuilder = std::function<QWidget*(QWidget* parent, MultiSelectController<T>& controller)>;

  MultiSelectRegion(ContentBuilder content, BarBuilder bar = {}, MultiSelectController<T>* controller = nullptr,
                    QWidget* parent = nullptr)
      : QWidget(parent), barBuilder_(std::move(bar)), controller_(controller) {
    if (!controller_) {
      own_ = std::make_unique<MultiSelectController<T>>();
      controller_ = own_.get();
    }
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    content_ = content(this, *controller_);
    if (content_) layout_->addWidget(content_, 1);
    QObject::connect(controller_, &MultiSelectNotifier::changed, this, [this] { rebuildBar(); });
    rebuildBar();
  }

  MultiSelectController<T>& controller() const { return *controller_; }
  QWidget* bar() const { return bar_; }
  QWidget* content() const { return content_; }

 private:
  void rebuildBar() {
    // Deleted later: the change may come from a button of the old bar.
    if (bar_) {
      bar_->hide();
      bar_->deleteLater();
    }
    bar_ = nullptr;
    if (!barBuilder_ || !controller_->selectionMode()) return;
    bar_ = barBuilder_(this, *controller_);
    if (bar_) layout_->insertWidget(0, bar_);
  }

  BarBuilder barBuilder_;
  std::unique_ptr<MultiSelectController<T>> own_;
  MultiSelectController<T>* controller_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  QPointer<QWidget> bar_;
};

}  // namespace quillet
