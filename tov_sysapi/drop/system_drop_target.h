#pragma once

// A part of a window that takes drops from other programs. The system
// services report every drag as events; the innermost enabled target under
// the pointer that is not busy receives them, is highlighted while a drag
// hovers over it and hands the drop to its handler.

#include <tov_sysapi/drop/system_drop_event.h>

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QWidget;

namespace quillet {

class DropHighlight;

// What a target receives: the drop point in the target's own coordinates
// and the dropped items.
struct SystemDropDetails {
  QPointF localPosition;
  std::vector<SystemDropItem> items;
};

class SystemDropTarget : public QObject {
 public:
  using DropHandler = std::function<QCoro::Task<>(SystemDropDetails)>;
  using ErrorHandler = std::function<void(std::exception_ptr)>;

  // Watches the area (and lives as long as it); disabled at first.
  SystemDropTarget(QWidget* area, DropHandler onDrop, ErrorHandler onError);
  ~SystemDropTarget() override;

  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  // A drag is over it.
  bool isHovered() const { return hovered_; }
  // Its drop handler runs; further drops go past it.
  bool isReceiving() const { return receiving_; }
  QWidget* area() const { return area_; }

  // The plug-in's event as the targets get it (tests send the maps through
  // the channel instead).
  static void handleEvent(const SystemDropEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DropTargetRegistry;
  friend QCoro::Task<> receiveDrop(QPointer<SystemDropTarget> target, SystemDropDetails details);
  void setHovered(bool hovered);
  void setReceiving(bool receiving);
  void report(std::exception_ptr error);
  void receive(SystemDropDetails details);

  QWidget* area_;
  DropHandler onDrop_;
  ErrorHandler onError_;
  DropHighlight* highlight_ = nullptr;
  bool enabled_ = false;
  bool hovered_ = false;
  bool receiving_ = false;
};

}  // namespace quillet
