#pragma once

// Asks the screen that owns unsaved work before the window closes. Guards
// form a stack; only the newest live one answers a close request. The
// window's own close is held back while any guard exists, and the guard
// that answers closes the window, after the flush step has finished every
// pending write, then ends the event loop with code 0.

#include <async_state/async/task_scope.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

struct CloseRequest {
  QString message;
  // True: saved; false: not saved; none, or no callback, counts as saved.
  // An error it throws says why the save failed.
  std::function<QCoro::Task<std::optional<bool>>()> onSave;
  // False after a failed save: the question offers only to discard or cancel.
  bool canSave = true;
};

enum class CloseAnswer { save, discard, cancel };

class CloseGuard;

// A registered guard; unregisters when disposed or destroyed.
class CloseSubscription {
 public:
  CloseSubscription() = default;
  CloseSubscription(CloseSubscription&& other) noexcept;
  CloseSubscription& operator=(CloseSubscription&& other) noexcept;
  ~CloseSubscription() { dispose(); }
  void dispose();
  bool isActive() const { return guard_ && id_ != 0; }

 private:
  friend class CloseGuard;
  CloseSubscription(CloseGuard* guard, int id) : guard_(guard), id_(id) {}
  QPointer<CloseGuard> guard_;
  int id_ = 0;
};

class CloseGuard : public QObject {
  Q_OBJECT

 public:
  using Callback = std::function<QCoro::Task<std::optional<CloseRequest>>()>;
  // Shows the request and gives the user's answer.
  using Ask = std::function<QCoro::Task<CloseAnswer>(QWidget* context, const CloseRequest& request)>;
  // Finishes pending writes before the process ends.
  using Flush = std::function<QCoro::Task<>()>;
  using Exit = std::function<void(int code)>;

  // Watches the window's close events. Without `ask` the alert dialog asks;
  // without `exit` the event loop ends.
  CloseGuard(QWidget& window, Ask ask = {}, Exit exit = {});
  ~CloseGuard() override;

  static CloseGuard* of(const QWidget* widget);

  [[nodiscard]] CloseSubscription onPreventClose(QWidget* context, Callback callback);
  // Run in order before the window goes; a failing step is logged and
  // skipped. A step with an owner ends with it.
  void addFlush(Flush flush, QObject* owner = nullptr);
  // Work that outlives its screen (a document closing after its page went);
  // the flush waits for it too.
  void track(QCoro::Task<> task, QString what);
  // Runs the flush steps, then waits for the tracked work. Also before the
  // application's parts go without the window closing (tests, embedding).
  QCoro::Task<> flush();

  // The user asked to close the window (the close button, the window manager).
  void requestClose();
  bool isHandling() const;
  bool isClosing() const { return closing_; }
  int guardCount() const { return int(entries_.size()); }

  // The standard dialog: "Save", "Discard", "Cancel" ("Save" only while the
  // request can save).
  static QCoro::Task<CloseAnswer> askWithDialog(QWidget* context, CloseRequest request);
  // Runs the request's save; when it fails, says why through `ask` and
  // offers to discard or cancel. True when the work may go: saved or discarded.
  static QCoro::Task<bool> saveOrDiscard(Ask ask, QPointer<QWidget> context, CloseRequest request);

 Q_SIGNALS:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CloseSubscription;
  struct Entry {
    int id;
    QPointer<QWidget> context;
    Callback callback;
    bool handling = false;
  };
  void remove(int id);
  QCoro::Task<> answer(int id);
  QCoro::Task<> closeWindow();

  QPointer<QWidget> window_;
  Ask ask_;
  Exit exit_;
  struct FlushStep {
    Flush flush;
    QPointer<QObject> owner;
    bool owned = false;
  };
  std::vector<FlushStep> flushes_;
  TaskScope tracked_{QStringLiteral("CloseGuard")};
  std::vector<std::shared_ptr<Entry>> entries_;
  int nextId_ = 1;
  bool closing_ = false;
  bool allowClose_ = false;
};

}  // namespace quillet
