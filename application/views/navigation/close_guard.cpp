#include <application/views/navigation/close_guard.h>

#include <application/i18n/app_localizations.h>
#include <application/widgets/dialog_answer.h>
#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace quillet {

CloseSubscription::CloseSubscription(CloseSubscription&& other) noexcept
    : guard_(std::move(other.guard_)), id_(std::exchange(other.id_, 0)) {}

CloseSubscription& CloseSubscription::operator=(CloseSubscription&& other) noexcept {
  if (this != &other) {
    dispose();
    guard_ = std::move(other.guard_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CloseSubscription::dispose() {
  if (guard_ && id_ != 0) guard_->remove(id_);
  id_ = 0;
  guard_ = nullptr;
}

CloseGuard::CloseGuard(QWidget& window, Ask ask, Exit exit)
    : QObject(&window), window_(&window), ask_(std::move(ask)), exit_(std::move(exit)) {
  setObjectName(QStringLiteral("closeGuard"));
  if (!ask_) ask_ = &CloseGuard::askWithDialog;
  if (!exit_) exit_ = [](int code) { QCoreApplication::exit(code); };
  window.installEventFilter(this);
}

CloseGuard::~CloseGuard() = default;

CloseGuard* CloseGuard::of(const QWidget* widget) {
  const QWidget* window = widget ? widget->window() : nullptr;
  return window ? window->findChild<CloseGuard*>(QStringLiteral("closeGuard"), Qt::FindDirectChildrenOnly) : nullptr;
}

CloseSubscription CloseGuard::onPreventClose(QWidget* context, Callback callback) {
  const int id = nextId_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, context, std::move(callback)}));
  return CloseSubscription(this, id);
}

void CloseGuard::addFlush(Flush flush, QObject* owner) {
  std::erase_if(flushes_, [](const FlushStep& step) { return step.owned && !step.owner; });
  flushes_.push_back({std::move(flush), owner, owner != nullptr});
}

void CloseGuard::track(QCoro::Task<> task, QString what) { tracked_.spawn(std::move(task), std::move(what)); }

QCoro::Task<> CloseGuard::flush() {
  QPointer<CloseGuard> self(this);
  const std::vector<FlushStep> steps = flushes_;
  for (const FlushStep& step : steps) {
    if (step.owned && !step.owner) continue;
    auto flushing = guardAsync(QStringLiteral("flush before exit"), step.flush(), FailurePolicy::LogOnly);
    co_await flushing;
    if (!self) co_return;
  }
  auto waiting = tracked_.waitIdle();
  co_await waiting;
}

void CloseGuard::remove(int id) {
  std::erase_if(entries_, [id](const auto& entry) { return entry->id == id; });
}

bool CloseGuard::isHandling() const { return !entries_.empty() && entries_.back()->handling; }

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
  // While a guard exists the window never closes by itself.
  if (watched == window_ && event->type() == QEvent::Close && !allowClose_ && !entries_.empty()) {
    event->ignore();
    // Answered once the event that asked is over: the close drops the page's
    // views, and the title bar's close button, whose click sent the event and
    // which still runs its own handler, is one of them.
    QMetaObject::invokeMethod(this, &CloseGuard::requestClose, Qt::QueuedConnection);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void CloseGuard::requestClose() {
  if (closing_) return;
  if (entries_.empty()) {
    detach(closeWindow(), QStringLiteral("close window"));
    return;
  }
  detach(answer(entries_.back()->id), QStringLiteral("close request"));
}

QCoro::Task<bool> CloseGuard::saveOrDiscard(Ask ask, QPointer<QWidget> context, CloseRequest request) {
  // Nothing to save with counts as saved.
  if (!request.onSave) co_return true;
  QString reason;
  try {
    auto saving = request.onSave();
    const std::optional<bool> saved = co_await saving;
    if (saved.value_or(true)) co_return true;
    reason = QStringLiteral("there are still unsaved changes");
  } catch (...) {
    reason = describeException(std::current_exception());
    logLine(LogLevel::Warning, QStringLiteral("Saving before closing failed"), reason);
  }
  if (!context) co_return false;
  // The save failed: the user hears why and chooses to lose the work or keep it open.
  CloseRequest failed{
      QStringLiteral("The document could not be saved: %1. Discard the changes, or cancel to keep it open.")
          .arg(reason),
      {},
      false};
  auto asking = ask(context.data(), failed);
  co_return co_await asking == CloseAnswer::discard;
}

QCoro::Task<> CloseGuard::answer(int id) {
  std::shared_ptr<Entry> entry;
  for (const auto& e : entries_)
    if (e->id == id) entry = e;
  if (!entry || entry->handling) co_return;
  entry->handling = true;
  QPointer<CloseGuard> self(this);
  std::optional<CloseRequest> request;
  try {
    auto asking = entry->callback();
    request = co_await asking;
  } catch (...) {
    // A guard that cannot tell counts as one that has work to lose.
    request = CloseRequest{QStringLiteral("There are unsaved changes"), {}};
  }
  if (!self) co_return;
  bool close = !request;
  if (request) {
    auto dialog = ask_(entry->context ? entry->context.data() : window_.data(), *request);
    const CloseAnswer result = co_await dialog;
    if (!self) co_return;
    if (result == CloseAnswer::save) {
      auto saving = saveOrDiscard(ask_, entry->context ? entry->context : window_, *request);
      close = co_await saving;
    } else {
      close = result == CloseAnswer::discard;
    }
  }
  if (!self) co_return;
  if (close) {
    auto closing = closeWindow();
    co_await closing;
    co_return;
  }
  entry->handling = false;
}

QCoro::Task<> CloseGuard::closeWindow() {
  if (closing_) co_return;
  closing_ = true;
  QPointer<CloseGuard> self(this);
  entries_.clear();
  // Pending writes end before the window and the process do.
  auto flushing = flush();
  co_await flushing;
  if (!self) co_return;
  allowClose_ = true;
  if (window_) window_->close();
  Q_EMIT closed();
  exit_(0);
}

QCoro::Task<CloseAnswer> CloseGuard::askWithDialog(QWidget* context, CloseRequest request) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  // The dialog's codes: rejecting it (Cancel, Escape) is 0.
  enum Code { cancelCode = 0, saveCode = 1, discardCode = 2 };
  const auto button = [](const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setProperty("vireoVariant", QLatin1String(variant));
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* cancel = button(KitTexts::cancel(), "text");
  QPushButton* discard = button(QStringLiteral("Discard"), "text");
  QPushButton* save = request.canSave ? button(texts.save(), "filled") : nullptr;
  QList<QWidget*> actions{cancel, discard};
  if (save) actions << save;
  auto* box = new ResponsiveAlertDialog(context, 600, {.title = texts.sureClose(), .actions = actions},
                                        [message = request.message](bool) {
                                          auto* label = new QLabel(message);
                                          label->setObjectName(QStringLiteral("closeMessage"));
                                          label->setWordWrap(true);
                                          label->setTextFormat(Qt::PlainText);
                                          return label;
                                        });
  box->setObjectName(QStringLiteral("closeDialog"));
  // After a failed save nothing is lost by a stray Enter: Cancel is the default.
  (save ? save : cancel)->setDefault(true);
  // The keyboard starts on the default and moves on to the less emphatic choices.
  if (save) QWidget::setTabOrder(save, discard);
  QWidget::setTabOrder(discard, cancel);
  if (!save) QWidget::setTabOrder(cancel, discard);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { box->done(cancelCode); });
  QObject::connect(discard, &QPushButton::clicked, box, [box] { box->done(discardCode); });
  if (save) QObject::connect(save, &QPushButton::clicked, box, [box] { box->done(saveCode); });
  // The answer is taken when the dialog finishes, and a dialog destroyed with
  // its screen counts as cancelled, so the question always ends.
  auto asking = dialogAnswer<CloseAnswer>(
      box,
      [](int code) {
        return code == saveCode ? CloseAnswer::save : code == discardCode ? CloseAnswer::discard : CloseAnswer::cancel;
      },
      CloseAnswer::cancel);
  co_return co_await asking;
}

}  // namespace quillet
