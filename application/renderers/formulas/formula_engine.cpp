/*
 * Turns TeX into SVG by calling a script function in a QJSEngine that lives on one thread of its
 * own. A request first looks in the cache on the caller's thread; on a miss it is queued to the
 * engine's thread, where the first job also loads the script, and the result is cached before the
 * waiting coroutine resumes. The script engine and its load state are touched only there and need
 * no lock, while the cache, the start-up time and the counter are shared and locked. Teardown runs
 * on that thread as well, before it quits.
 */
#include <application/renderers/formulas/formula_engine.h>

#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>

#include <QCache>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>
#include <qcoro/qcorofuture.h>

#include <cstdlib>
#include <stdexcept>

namespace quillet {

namespace {

constexpr auto kScriptPath = ":/quillet/formulas/tex_to_svg.js";

// The minified script declares some functions after their first use, which
// Qt's compiler reports line by line; nothing is wrong with it.
QLoggingCategory::CategoryFilter previousLogFilter = nullptr;
// Replaces the filter installed before it, so it passes every category on to that one first. Only
// warnings of the one category are switched off; its errors still show.
void quietScriptCompiler(QLoggingCategory* category) {
  if (previousLogFilter) previousLogFilter(category);
  if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) category->setEnabled(QtWarningMsg, false);
}

// The prefix keeps the two styles of one source apart: "x" is stored as "Dx" in display style and
// as "Tx" otherwise.
QString formulaCacheKey(const QString& tex, bool display) { return (display ? QStringLiteral("D") : QStringLiteral("T")) + tex; }

}  // namespace

// Shared by pointer, so a queued job that captured it keeps it alive by itself.
struct FormulaEngine::State {
  QThread thread;
  // Lives in the thread; jobs are queued to it.
  QObject* host = nullptr;
  // Made, used and deleted in the thread only.
  std::unique_ptr<QJSEngine> engine;
  // Refers into the engine's heap, so it is cleared before the engine is deleted.
  QJSValue typesetFunction;
  QString loadError;
  // Set when loading is attempted, not when it succeeds: the script is loaded at most once, and
  // after a failure loadError answers the formulas that follow.
  bool loaded = false;

  // Guards the members below it. Even a cache lookup needs it, because QCache reorders its entries
  // on access.
  mutable QMutex mutex;
  QCache<QString, FormulaResult> cache{kCacheEntries};
  std::optional<double> startUp;
  int typeset = 0;

  // In the engine's thread.
  void load() {
    loaded = true;
    QElapsedTimer timer;
    timer.start();
    QFile file(QString::fromLatin1(kScriptPath));
    // This return leaves engine null and startUp empty; typesetNow tests loadError before it
    // touches the engine.
    if (!file.open(QIODevice::ReadOnly)) {
      loadError = QStringLiteral("The formula engine is missing from the program");
      return;
    }
    // Has to be installed before evaluate, which is where the script is compiled and the warnings
    // arise.
    previousLogFilter = QLoggingCategory::installFilter(quietScriptCompiler);
    engine = std::make_unique<QJSEngine>();
    // This engine has no globalThis, which the script assigns its entry to.
    const QJSValue result = engine->evaluate(QStringLiteral("var globalThis = this;\n") + QString::fromUtf8(file.readAll()),
                                             QString::fromLatin1(kScriptPath));
    // The text is taken from the result first, then catchError clears the engine's pending error.
    if (result.isError() || engine->hasError()) {
      loadError = QStringLiteral("The formula engine failed to start: ") + result.toString();
      engine->catchError();
    } else {
      typesetFunction = engine->globalObject().property(QStringLiteral("quilletTexToSvg"));
      if (!typesetFunction.isCallable()) loadError = QStringLiteral("The formula engine has no entry point");
    }
    const double took = double(timer.nsecsElapsed()) / 1e6;
    QMutexLocker lock(&mutex);
    startUp = took;
    if (!loadError.isEmpty()) logLine(LogLevel::Error, loadError);
  }

  // In the engine's thread.
  FormulaResult typesetNow(const QString& tex, bool display) {
    // Looked up a second time because the same formula may have been queued again before its first
    // job was done; the later job then takes the earlier result and is not counted.
    if (auto hit = lookUp(tex, display)) return *hit;
    if (!loaded) load();
    FormulaResult result;
    if (!loadError.isEmpty()) {
      result.error = loadError;
    } else if (tex.size() > kMaxSourceLength) {
      result.error = QStringLiteral("The formula is too long");
    } else {
      const QJSValue value = typesetFunction.call({QJSValue(tex), QJSValue(display)});
      // A script exception comes back as the returned value. Its message is preferred, its string
      // form is the fallback, and catchError keeps the error from being blamed on the next
      // formula.
      if (value.isError() || engine->hasError()) {
        result.error = value.property(QStringLiteral("message")).toString();
        if (result.error.isEmpty()) result.error = value.toString();
        engine->catchError();
      } else {
        auto svg = std::make_shared<FormulaSvg>();
        svg->markup = value.property(QStringLiteral("svg")).toString().toUtf8();
        svg->width = value.property(QStringLiteral("width")).toNumber();
        svg->height = value.property(QStringLiteral("height")).toNumber();
        svg->depth = value.property(QStringLiteral("depth")).toNumber();
        // The negated comparisons also refuse NaN, which toNumber gives for a missing property.
        if (svg->markup.isEmpty() || !(svg->width >= 0) || !(svg->height >= 0))
          result.error = QStringLiteral("The formula engine gave no picture");
        else
          result.svg = std::move(svg);
      }
    }
    // Locked only now, so lookups from other threads do not wait while the script runs.
    QMutexLocker lock(&mutex);
    // An engine that did not start is not cached: it may be a passing fault.
    if (loadError.isEmpty()) cache.insert(formulaCacheKey(tex, display), new FormulaResult(result));
    ++typeset;
    return result;
  }

  // Gives a copy made under the lock, since a later insert may evict and delete the cached entry.
  std::optional<FormulaResult> lookUp(const QString& tex, bool display) const {
    QMutexLocker lock(&mutex);
    if (const FormulaResult* hit = cache.object(formulaCacheKey(tex, display))) return *hit;
    return std::nullopt;
  }
};

namespace {

// Runs jobs one after another in the engine's thread.
class EngineThreadWorkers final : public Workers {
 public:
  explicit EngineThreadWorkers(QObject* host) : host_(host) {}

 protected:
  QCoro::Task<> runJob(std::function<void()> job) override {
    // The future links the two threads: the queued call finishes it after the job has run in
    // host_'s thread, and awaiting it suspends this coroutine without blocking the caller's
    // thread.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        host_, [promise, job] { job(), promise->finish(); }, Qt::QueuedConnection);
    co_await future;
    // A job dropped when the engine stopped with the program.
    if (future.isCanceled()) throw std::runtime_error("The formula engine has stopped");
  }

 private:
  QObject* host_;
};

FormulaEngine* engineInstance = nullptr;

// Registered both as a post routine and at exit, so it may run twice; the null pointer makes the
// second run do nothing.
void stopEngine() {
  delete engineInstance;
  engineInstance = nullptr;
}

}  // namespace

// The host has no parent, as moveToThread requires, and is moved before the thread starts. The
// script is not loaded here but by the first job.
FormulaEngine::FormulaEngine() : state_(std::make_shared<State>()) {
  state_->thread.setObjectName(QStringLiteral("Formula engine"));
  state_->host = new QObject;
  state_->host->moveToThread(&state_->thread);
  state_->thread.start();
}

// The blocking call waits behind jobs already queued, then frees the script objects in the thread
// that used them. It would deadlock if called from that thread. The wait at the end is needed
// because a QThread must not be destroyed while running.
FormulaEngine::~FormulaEngine() {
  const std::shared_ptr<State> state = state_;
  QMetaObject::invokeMethod(
      state->host,
      [state] {
        state->typesetFunction = QJSValue();
        state->engine.reset();
        delete state->host;
      },
      Qt::BlockingQueuedConnection);
  state->thread.quit();
  state->thread.wait();
}

FormulaEngine& FormulaEngine::instance() {
  if (!engineInstance) {
    if (!QCoreApplication::instance()) throw std::logic_error("The formula engine needs a QCoreApplication");
    engineInstance = new FormulaEngine;
    // Stopped while the application object still exists, or at exit when
    // the application object is never destroyed (as in tests): the
    // script's heap is the engine's own, freed only with it.
    qAddPostRoutine(stopEngine);
    std::atexit(stopEngine);
  }
  return *engineInstance;
}

// The arguments are taken by value because the coroutine outlives the caller's expression once it
// suspends. A cached formula never reaches the engine's thread.
QCoro::Task<FormulaResult> FormulaEngine::typeset(QString tex, bool display) {
  if (auto hit = state_->lookUp(tex, display)) co_return *hit;
  EngineThreadWorkers workers(state_->host);
  auto running = workers.run([state = state_, tex, display] { return state->typesetNow(tex, display); });
  FormulaResult result = co_await running;
  co_return result;
}

std::optional<FormulaResult> FormulaEngine::cached(const QString& tex, bool display) const {
  return state_->lookUp(tex, display);
}

std::optional<double> FormulaEngine::startUpMilliseconds() const {
  QMutexLocker lock(&state_->mutex);
  return state_->startUp;
}

int FormulaEngine::typesetCount() const {
  QMutexLocker lock(&state_->mutex);
  return state_->typeset;
}

}  // namespace quillet
