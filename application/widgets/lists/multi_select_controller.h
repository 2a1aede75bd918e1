#pragma once

#include <QList>
#include <QObject>

#include <algorithm>

namespace quillet {

// What a region listens to, whatever the id type.
class MultiSelectNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~MultiSelectNotifier() override;
  virtual bool selectionMode() const = 0;

 Q_SIGNALS:
  void changed();
};

// A multiple selection with an explicit selection mode: the mode lasts while
// its flag is set or an id is selected; emptying the set through `toggle` or
// `clear` ends it. Ids keep the order they were selected in.
template <typename T>
class MultiSelectController : public MultiSelectNotifier {
 public:
  using MultiSelectNotifier::MultiSelectNotifier;

  // A copy: later changes do not reach it.
  QList<T> selectedIds() const { return ids_; }
  bool isSelected(const T& id) const { return ids_.contains(id); }
  bool selectionMode() const override { return flag_ || !ids_.isEmpty(); }

  void enableSelectionMode() {
    if (flag_) return;
    flag_ = true;
    Q_EMIT changed();
  }
  void select(const T& id) {
    if (ids_.contains(id)) return;
    ids_.push_back(id);
    Q_EMIT changed();
  }
  void toggle(const T& id) {
    if (!ids_.removeOne(id)) ids_.push_back(id);
    if (ids_.isEmpty()) flag_ = false;
    Q_EMIT changed();
  }
  void selectAll(const QList<T>& ids) {
    for (const T& id : ids)
      if (!ids_.contains(id)) ids_.push_back(id);
    Q_EMIT changed();
  }
  void clear() {
    ids_.clear();
    flag_ = false;
    Q_EMIT changed();
  }

 private:
  QList<T> ids_;
  bool flag_ = false;
};

}  // namespace quillet
