#pragma once

// The inside of DocumentBloc, shared by its source files and with the
// coroutines in flight (which hold it by shared pointer, never the bloc).

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_ports.h>
#include <application/bloc/document_runtime.h>
#include <application/bloc/element_id_index.h>
#include <application/bloc/page_prefetch.h>

#include <async_state/async/completer.h>
#include <async_state/core/cancel_token.h>
#include <async_state/core/log_sink.h>
#include <async_state/runners/coalesced_async_runner.h>
#include <async_state/state/bloc.h>
#include <async_state/time/timer_scheduler.h>
#include <async_state/workers/inline_workers.h>
#include <quillet_api/protocol/document_event.h>

#include <cstdint>
#include <map>

namespace quillet {

using DocumentEvents = DocumentEvent::Variant;
using DocumentCommit = Commit<DocumentStatePtr>;
using DocumentStateBloc = Bloc<DocumentStatePtr, DocumentEvents>;

// The runtime's part of one written state (the arguments of the frame that
// saves a state): what the edit changed and the flags the runtime is told,
// with `unbake` standing for "reset all" (it resets too), and the camera
// move. The state fields are filled in when it is handed over.
struct SaveOptions : DocumentStateChange {
  std::optional<QPointF> cameraPosition;
  std::optional<double> cameraZoom;
};

struct StateWrite {
  DocumentLoadedPtr state;
  SaveOptions options;
};

// Computes the write of an edit from the state current at its turn; none
// changes nothing (no emission, no history entry, nothing unsaved).
using EditFn = std::function<std::optional<StateWrite>(const DocumentStatePtr& current)>;

struct DocumentBlocCore : std::enable_shared_from_this<DocumentBlocCore> {
  DocumentBlocCore(DocumentStatePtr initial, DocumentPorts ports, std::shared_ptr<AssetService> assetService,
                   DocumentBloc::Options options);

  DocumentStateBloc bloc;
  // Emptied when the document closes.
  DocumentPorts ports;
  std::shared_ptr<AssetService> assetService;
  DocumentBloc::Options options;
  bool closing = false;

  Scheduler& scheduler() { return options.scheduler ? *options.scheduler : ownScheduler(); }
  Workers& workers() { return options.workers ? *options.workers : inlineWorkers; }
  CollaborationChannel* collaboration() const { return ports.collaboration; }
  // The edit guard: false in an embedding that may not edit.
  bool isEditable() const { return !ports.runtime || ports.runtime->isEditable(); }

  // A commit that applies `edit` at its turn and then hands the new state to the runtime.
  DocumentCommit write(EditFn edit);

  template <class E, class Prepare>
  void handle(HandlerMode mode, Prepare prepare);

  // Awaits the task unless the document closes first (then Cancelled is
  // thrown and the task is left to finish on its own); logs it with `what`
  // when it is still running after options.slowHandlerAfter.
  template <class T>
  static QCoro::Task<T> supervise(std::shared_ptr<DocumentBlocCore> core, QString what, QCoro::Task<T> task);
  // Ends every supervised wait with Cancelled.
  void cancelRunning();

  std::unique_ptr<CoalescedAsyncRunner> reloadRunner;
  void scheduleHistoryReload();
  // After an undo or a redo from `before`: the runtime is rebuilt, and a new
  // state counts as an edit.
  void steppedThroughHistory(const DocumentStatePtr& before);

  // A state the history does not record: the opening completed.
  const DocumentState* unrecorded = nullptr;
  // The pages beside the current one, read ahead, and those read.
  std::shared_ptr<PagePrefetch> prefetch = std::make_shared<PagePrefetch>();
  // The current page is read and its neighbours are being read ahead.
  void pageShown(const DocumentLoadSuccess& state);

  // The ids of the pages' elements, for the check that a creation takes none twice.
  ElementIdIndex elementIds;

  std::map<std::uint64_t, std::function<void(const DocumentStatePtr&)>> editListeners;
  std::uint64_t nextEditListener = 0;
  void edited(const DocumentStatePtr& state);

 private:
  template <class T>
  static QCoro::Task<> relay(QCoro::Task<T> task, Completer<T> done);
  static QCoro::Task<> handOver(std::shared_ptr<DocumentBlocCore> core, StateWrite write, DocumentStatePtr previous);
  Scheduler& ownScheduler();

  std::unique_ptr<TimerScheduler> timerScheduler_;
  InlineWorkers inlineWorkers;
  std::uint64_t nextWatch_ = 0;
  std::map<std::uint64_t, std::function<void()>> running_;
};

template <class T>
QCoro::Task<> DocumentBlocCore::relay(QCoro::Task<T> task, Completer<T> done) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      done.complete();
    } else {
      done.complete(co_await task);
    }
  } catch (...) {
    done.fail(std::current_exception());
  }
}

template <class T>
QCoro::Task<T> DocumentBlocCore::supervise(std::shared_ptr<DocumentBlocCore> core, QString what, QCoro::Task<T> task) {
  if (core->closing) throw Cancelled();
  Completer<T> done;
  const std::uint64_t id = core->nextWatch_++;
  core->running_.emplace(id, [done]() mutable { done.fail(std::make_exception_ptr(Cancelled())); });
  relay(std::move(task), done);
  Timer slow = core->scheduler().start(core->options.slowHandlerAfter, [what] {
    logLine(LogLevel::Warning, QStringLiteral("DocumentBloc: handler still running"), what);
  });
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  try {
    auto waiting = done.wait();
    if constexpr (std::is_void_v<T>) {
      co_await waiting;
      value.emplace(true);
    } else {
      value.emplace(co_await waiting);
    }
  } catch (...) {
    error = std::current_exception();
  }
  core->running_.erase(id);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) co_return T(std::move(*value));
}

template <class E, class Prepare>
void DocumentBlocCore::handle(HandlerMode mode, Prepare prepare) {
  std::weak_ptr<DocumentBlocCore> weak = weak_from_this();
  bloc.on<E>(mode, [weak, prepare](E event, DocumentStatePtr state, CancelToken token) {
    auto core = weak.lock();
    if (!core) throw Cancelled();
    auto prepared = prepare(core, std::move(event), std::move(state), std::move(token));
    return supervise(std::move(core), kindNameOf<E>(), std::move(prepared));
  });
}

// --- the frame of a handler ---

// The editing state of that page: the current state for none or the current
// page; for another page the current state with the current page written
// back into the data and the other page read from it (none when missing).
DocumentLoadSuccessPtr pageStateOf(const DocumentStatePtr& current, const std::optional<QString>& pageName);

// The write of an edited page state. For another page its page goes into
// the data and the current page is read back from it; the runtime is reset
// only when that page differs from the one in memory, and what the options
// say of the current page is dropped, as that page did not change.
std::optional<StateWrite> savePageState(const DocumentStatePtr& current, const DocumentLoadSuccessPtr& pageState,
                                        SaveOptions options);

}  // namespace quillet
