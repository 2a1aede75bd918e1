/*
 * Turns each parse request into a numbered call to a library opened with dlopen and turns the
 * library's message into a model or an exception. init() must come first, since it fills the
 * function pointers in State that sendCall uses. sendCall writes the arguments into a library
 * buffer, enters the port in two tables and dispatches; postToPort brings the answer from a
 * library thread to the UI thread, and decodeCall reads it. Whichever comes first, the answer or
 * the timer, removes the waiting entry, so a call ends once. Both tables and the port counter are
 * shared by every bridge in the process.
 */
#include <application/services/onenote/onenote_reader_bridge.h>

#include <async_state/async/completer.h>
#include <onenote_bridge/c_api/onenote_reader_exports.h>
#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_bridge/wire/wire_reader.h>
#include <onenote_bridge/wire/wire_writer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include <dlfcn.h>
#include <sys/stat.h>

namespace quillet {

namespace {

namespace wire = onenote::wire;

std::string text(const QString& value) { return value.toStdString(); }

// --- reply ports --------------------------------------------------------------------
// The library posts from its own threads: the open ports and their message
// free functions are shared under a lock; the waiting calls belong to the UI
// thread, which the answer reaches through a queued call.

struct OpenPorts {
  // Guards the table against library threads that post while the UI thread opens or closes ports.
  std::mutex mutex;
  // A port is listed from just before its dispatch until its message or its time limit. The
  // function beside it frees the message with the allocator of the library that made it.
  std::unordered_map<std::int64_t, OneNoteBridgeMessageFree> ports;
};

OpenPorts& openPorts() {
  static OpenPorts* ports = new OpenPorts;  // outlives the library's last thread
  return *ports;
}

// Has no lock, so it may be touched on the UI thread only; library threads reach it through the
// queued call in postToPort.
std::unordered_map<std::int64_t, Completer<QByteArray>>& waitingCalls() {
  static std::unordered_map<std::int64_t, Completer<QByteArray>> calls;
  return calls;
}

// Numbers are not reused during a run, so a late answer to port 7 cannot be taken for the answer
// to a newer call.
std::atomic<std::int64_t> nextPort{1};

// The return value settles who owns the message data. True means it was copied and released here;
// false means nothing was taken and the sender still has to free it.
bool postToPort(std::int64_t port, const OneNoteBridgeMessage* message) {
  QCoreApplication* application = QCoreApplication::instance();
  if (message == nullptr || application == nullptr) return false;
  QByteArray bytes;
  {
    OpenPorts& open = openPorts();
    std::lock_guard lock(open.mutex);
    const auto found = open.ports.find(port);
    // A port closed by its time limit, or answered before, ends up here, so a second message for
    // the same port is turned down.
    if (found == open.ports.end()) return false;
    const OneNoteBridgeMessageFree release = found->second;
    // Erased under the same lock as the lookup, so two threads posting to one port cannot both
    // accept.
    open.ports.erase(found);
    // A message without data still counts as an answer: the call completes with empty bytes and
    // the decoder has to deal with them.
    if (message->data != nullptr && message->length > 0)
      bytes = QByteArray(reinterpret_cast<const char*>(message->data), message->length);
    // The bytes were copied above because the library's memory is gone after this line, long
    // before the queued call runs.
    if (release != nullptr) release(message->data, message->length);
  }
  // Queued even when the library posts from inside dispatch on the UI thread, so the waiting call
  // is never completed in the middle of sendCall.
  QMetaObject::invokeMethod(
      application,
      [port, bytes = std::move(bytes)] {
        auto& calls = waitingCalls();
        const auto found = calls.find(port);
        // The timer may have failed the call while this answer was still in the event queue; the
        // answer is then dropped.
        if (found == calls.end()) return;
        Completer<QByteArray> done = found->second;
        // Taken out of the table before completing, because code resumed by the completion may
        // start new calls and change the table.
        calls.erase(found);
        done.complete(bytes);
      },
      Qt::QueuedConnection);
  return true;
}

// Closing a port that has been answered already does nothing, so the timer need not know how the
// call ended.
void closePort(std::int64_t port) {
  OpenPorts& open = openPorts();
  std::lock_guard lock(open.mutex);
  open.ports.erase(port);
}

void logFromLibrary(std::int32_t level, const char* message) {
  if (level == ONENOTE_BRIDGE_LOG_WARNING && message != nullptr) qWarning("OneNote reader: %s", message);
}

// Why a library file is not opened: it must be an absolute path to a
// regular file that no other user may replace.
std::optional<QString> refusalOf(const QString& path) {
  if (path.isEmpty()) return QStringLiteral("no path is known for it");
  if (!QDir::isAbsolutePath(path)) return QStringLiteral("its path \"%1\" is not absolute").arg(path);
  const QFileInfo file(path);
  if (!file.exists()) return QStringLiteral("there is no file \"%1\"").arg(path);
  // The checks look at the file behind any links, through its canonical path, which is also the
  // path load() opens.
  struct stat status {};
  if (::stat(QFile::encodeName(file.canonicalFilePath()).constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return QStringLiteral("\"%1\" is not a regular file").arg(path);
  // Only the write bit for others counts: mode 0757 has it and 0755 does not.
  if ((status.st_mode & S_IWOTH) != 0) return QStringLiteral("\"%1\" may be changed by any user").arg(path);
  // Write access to the folder would let another user swap the file, whatever the file's own mode.
  // The sticky bit prevents that for files of other owners, so a folder of mode 1777 passes and
  // one of mode 0777 is refused.
  struct stat folder {};
  if (::stat(QFile::encodeName(file.canonicalPath()).constData(), &folder) == 0 && (folder.st_mode & S_IWOTH) != 0 &&
      (folder.st_mode & S_ISVTX) == 0)
    return QStringLiteral("its folder \"%1\" may be changed by any user").arg(file.canonicalPath());
  return std::nullopt;
}

}  // namespace

// Held by shared pointer and copied into each running call, so a call still waiting keeps its
// entry points when the bridge object is destroyed.
struct OneNoteBridge::State {
  Options options;
  void* handle = nullptr;
  QString loadedPath;
  // Means that the entry points are filled in, not that init_app has answered: init() sets it
  // before sending that first call.
  bool initialized = false;
  // Set at the first ensureInitialized() and never reset, which is why a failure is not tried
  // again.
  bool initStarted = false;
  Completer<> initialization;

  // Null until init() has looked them up; sendCall checks initialized before using them.
  OneNoteBridgeDispatch dispatch = nullptr;
  OneNoteBridgeBufferNew bufferNew = nullptr;
  OneNoteBridgeBufferResize bufferResize = nullptr;
  OneNoteBridgeBufferFree bufferFree = nullptr;
  OneNoteBridgeMessageFree messageFree = nullptr;

  template <class T>
  T symbol(const char* name) const {
    // A missing entry point throws here, at initialisation, instead of crashing at the first call
    // through a null pointer.
    void* found = dlsym(handle, name);
    if (found == nullptr)
      throw OneNoteBridgeError("The OneNote reader \"" + text(loadedPath) + "\" has no entry point " + name);
    return reinterpret_cast<T>(found);
  }

  // Sets handle as soon as dlopen succeeds and leaves it set when the check below fails, so a
  // later init() on this bridge is refused.
  void load() {
    if (const auto refusal = refusalOf(options.libraryPath))
      throw OneNoteBridgeError("The OneNote reader library cannot be used: " + text(*refusal));
    const QString canonical = QFileInfo(options.libraryPath).canonicalFilePath();
    // A path with a "/" is opened as it is: the system searches nowhere.
    handle = dlopen(QFile::encodeName(canonical).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      throw OneNoteBridgeError("The OneNote reader library \"" + text(canonical) +
                               "\" cannot be loaded: " + (error ? error : "unknown error"));
    }
    loadedPath = canonical;
    // What answers must be the file asked for, not a library of that name
    // that was in the process already.
    void* hash = dlsym(handle, "bridge_content_hash");
    // dladdr tells which file the found function lies in. dlsym also searches the libraries this
    // one depends on, so finding the name alone would not prove that the file itself has it.
    Dl_info info{};
    if (hash == nullptr || dladdr(hash, &info) == 0 || info.dli_fname == nullptr ||
        QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath() != canonical)
      throw OneNoteBridgeError("\"" + text(canonical) + "\" is not a OneNote reader library");
  }

  // The argument buffer must come from the library's own allocator, because the library takes it
  // over at dispatch and frees it. The lambdas capture nothing so that they can serve as plain
  // function pointers; the State travels as the context and must outlive the writer.
  wire::WireAllocator allocator() {
    return {[](void* context, std::int32_t length) { return static_cast<State*>(context)->bufferNew(length); },
            [](void* context, std::uint8_t* data, std::int32_t oldLength, std::int32_t newLength) {
              return static_cast<State*>(context)->bufferResize(data, oldLength, newLength);
            },
            [](void* context, std::uint8_t* data, std::int32_t length) {
              static_cast<State*>(context)->bufferFree(data, length);
            },
            this};
  }
};

namespace {

// Sends one call and waits for its message, at most the call limit.
QCoro::Task<QByteArray> sendCall(std::shared_ptr<OneNoteBridge::State> state, wire::CallId id, const char* name,
                                 std::function<void(wire::WireWriter&)> writeArguments);

}  // namespace

QString OneNoteBridge::defaultLibraryPath() {
  const QByteArray named = qgetenv(kLibraryVariable);
  if (!named.isEmpty()) return QFile::decodeName(named);
  // Without an application object the program's folder is unknown. The empty path returned here
  // makes load() fail with "no path is known for it".
  if (QCoreApplication::instance() == nullptr) return QString();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(onenote::kOneNoteReaderLibraryFileName));
}

OneNoteBridge::Options OneNoteBridge::defaultOptions() {
  return Options{.libraryPath = defaultLibraryPath(), .contentHash = wire::kContentHash};
}

OneNoteBridge& OneNoteBridge::shared() {
  static OneNoteBridge* bridge = new OneNoteBridge(defaultOptions());  // lives as long as the library
  return *bridge;
}

OneNoteBridge::OneNoteBridge(Options options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
}

// The library stays loaded: its threads may still post.
OneNoteBridge::~OneNoteBridge() = default;

bool OneNoteBridge::initialized() const { return state_->initialized; }

// Goes by the open handle, so it also names a library that was opened and then refused for its
// interface number.
std::optional<QString> OneNoteBridge::loadedPath() const {
  if (!state_->handle) return std::nullopt;
  return state_->loadedPath;
}

QCoro::Task<> OneNoteBridge::init() {
  auto state = state_;
  // The handle is tested too: after a failure that came later than dlopen, init() cannot be
  // repeated on this bridge. After a refused path or a failed dlopen the handle is still null and
  // another try is possible.
  if (state->initialized || state->handle) throw OneNoteBridgeError("The OneNote reader is already initialised");
  state->load();
  // Compared before any other entry point is looked up or called, since their signatures can be
  // relied on only when both sides have the same interface number.
  const std::int32_t theirs = state->symbol<OneNoteBridgeContentHash>("bridge_content_hash")();
  if (theirs != state->options.contentHash)
    throw OneNoteBridgeError("The OneNote reader library \"" + text(state->loadedPath) + "\" was built for interface " +
                             std::to_string(theirs) + ", this program for interface " +
                             std::to_string(state->options.contentHash) +
                             ": the two are out of step; install the library that came with the program");
  state->dispatch = state->symbol<OneNoteBridgeDispatch>("bridge_dispatch");
  state->bufferNew = state->symbol<OneNoteBridgeBufferNew>("bridge_buffer_new");
  state->bufferResize = state->symbol<OneNoteBridgeBufferResize>("bridge_buffer_resize");
  state->bufferFree = state->symbol<OneNoteBridgeBufferFree>("bridge_buffer_free");
  state->messageFree = state->symbol<OneNoteBridgeMessageFree>("bridge_message_free");
  // Must be stored before the first dispatch, or the library would have no way to answer init_app.
  state->symbol<OneNoteBridgeStorePostFunction>("bridge_store_post_function")(&postToPort);
  // Static because the library gets only its address and may keep it beyond this call.
  static const OneNoteBridgeApi api{ONENOTE_BRIDGE_API_MAJOR, 0, &logFromLibrary};
  if (state->symbol<OneNoteBridgeInitApi>("bridge_init_api")(&api) != 0)
    throw OneNoteBridgeError("The OneNote reader library \"" + text(state->loadedPath) +
                             "\" refuses this program's entry points");
  const OneNoteBridgeShutdownFunction shutDown =
      state->symbol<OneNoteBridgeCreateShutdownCallback>("bridge_create_shutdown_callback")();
  if (shutDown != nullptr && QCoreApplication::instance() != nullptr)
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [shutDown] { shutDown(); });
  // Has to precede the init_app call, since sendCall refuses to work while this is false.
  state->initialized = true;
  auto answering = sendCall(state, wire::CallId::initApp, "init_app", [](wire::WireWriter&) {});
  const QByteArray message = co_await answering;
  wire::WireReader reader(reinterpret_cast<const std::uint8_t*>(message.constData()), std::size_t(message.size()));
  wire::readInitAppResult(reader);
}

QCoro::Task<> OneNoteBridge::ensureInitialized() {
  auto state = state_;
  if (!state->initStarted) {
    // Set before the first suspension, so a second caller arriving while init() is under way skips
    // this block and waits below.
    state->initStarted = true;
    Completer<> done = state->initialization;
    try {
      auto initializing = init();
      co_await initializing;
      done.complete();
    } catch (...) {
      // The exception is stored, not thrown here: the first caller and all later ones get it from
      // the same wait below.
      done.fail(std::current_exception());
    }
  }
  auto waiting = state->initialization.wait();
  co_await waiting;
}

namespace {

// Takes the answering task by value so that it lives until it is done. The message stays in this
// coroutine's frame while the reader goes through its bytes; an exception from the decoder reaches
// whoever awaits the result.
template <class Result, class Decode>
QCoro::Task<Result> decodeCall(QCoro::Task<QByteArray> answering, Decode decode) {
  const QByteArray message = co_await answering;
  wire::WireReader reader(reinterpret_cast<const std::uint8_t*>(message.constData()), std::size_t(message.size()));
  co_return decode(reader);
}

QCoro::Task<QByteArray> sendCall(std::shared_ptr<OneNoteBridge::State> state, wire::CallId id, const char* name,
                                 std::function<void(wire::WireWriter&)> writeArguments) {
  if (!state->initialized)
    throw OneNoteBridgeError(std::string("The OneNote reader is not initialised: ") + name + " cannot be called");
  const std::int64_t port = nextPort++;
  Completer<QByteArray> done;
  wire::WireBuffer buffer;
  std::int32_t written = 0;
  {
    // The arguments are written before the port is entered in either table, so an exception while
    // writing leaves no entry behind.
    wire::WireWriter writer(8, state->allocator());
    writeArguments(writer);
    written = writer.length();
    buffer = writer.release();
  }
  // Both entries must exist before dispatch: the library may post at once, and a message for an
  // unknown port is rejected.
  waitingCalls()[port] = done;
  {
    OpenPorts& open = openPorts();
    std::lock_guard lock(open.mutex);
    open.ports[port] = state->messageFree;
  }
  // From here the buffer is the library's.
  state->dispatch(static_cast<std::int32_t>(id), port, buffer.data, buffer.allocated, written);
  const auto limit = state->options.callLimit;
  // The timer is not cancelled by an answer. A call answered after 2 seconds under the 120-second
  // limit still has it fire at 120, find no entry and return. The lambda keeps only the name's
  // pointer, so callers must pass string literals.
  QTimer::singleShot(limit, QCoreApplication::instance(), [port, limit, name] {
    // Closed first, so that from here on a late message is turned down and stays with the library
    // to free.
    closePort(port);
    auto& calls = waitingCalls();
    const auto found = calls.find(port);
    if (found == calls.end()) return;
    Completer<QByteArray> late = found->second;
    calls.erase(found);
    late.fail(std::make_exception_ptr(OneNoteBridgeError(
        std::string("The OneNote reader did not answer ") + name + " within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " seconds")));
  });
  auto waiting = done.wait();
  co_return co_await waiting;
}

}  // namespace

QCoro::Task<onenote::OneNoteNotebook> OneNoteBridge::parsePackageBytes(QByteArray bytes) {
  auto state = state_;
  // The lambda may refer to the local bytes because sendCall runs it before it first suspends. The
  // same holds for the other two parse calls.
  auto answering = sendCall(state, wire::CallId::parsePackageBytes, "parse_package_bytes", [&bytes](wire::WireWriter& w) {
    wire::writeParsePackageBytesArguments(
        w, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
  });
  auto decoding = decodeCall<onenote::OneNoteNotebook>(std::move(answering), [](wire::WireReader& reader) {
    return wire::readParsePackageBytesResult(reader);
  });
  co_return co_await decoding;
}

QCoro::Task<onenote::OneNoteSection> OneNoteBridge::parseSectionBytes(QByteArray bytes, QString fileName) {
  auto state = state_;
  // A named copy, since the argument writer is given the text by reference while the call is being
  // written.
  const std::string name = fileName.toStdString();
  auto answering = sendCall(state, wire::CallId::parseSectionBytes, "parse_section_bytes",
                            [&bytes, &name](wire::WireWriter& w) {
                              wire::writeParseSectionBytesArguments(
                                  w,
                                  std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                            std::size_t(bytes.size())),
                                  name);
                            });
  auto decoding = decodeCall<onenote::OneNoteSection>(std::move(answering), [](wire::WireReader& reader) {
    return wire::readParseSectionBytesResult(reader);
  });
  co_return co_await decoding;
}

QCoro::Task<onenote::OneNoteNotebook> OneNoteBridge::parseNotebookFiles(std::vector<OneNoteNotebookFile> files) {
  auto state = state_;
  // Owns the UTF-8 text that the string views in the lambda point to, so it must stay unchanged
  // until the arguments are written.
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const OneNoteNotebookFile& file : files) paths.push_back(file.path.toStdString());
  auto answering = sendCall(state, wire::CallId::parseNotebookFiles, "parse_notebook_files",
                            [&files, &paths](wire::WireWriter& w) {
                              const std::vector<std::string_view> names(paths.begin(), paths.end());
                              std::vector<std::span<const std::uint8_t>> contents;
                              contents.reserve(files.size());
                              for (const OneNoteNotebookFile& file : files)
                                contents.emplace_back(reinterpret_cast<const std::uint8_t*>(file.bytes.constData()),
                                                      std::size_t(file.bytes.size()));
                              wire::writeParseNotebookFilesArguments(w, names, contents);
                            });
  // The library has its own copy now.
  std::vector<OneNoteNotebookFile>().swap(files);
  auto decoding = decodeCall<onenote::OneNoteNotebook>(std::move(answering), [](wire::WireReader& reader) {
    return wire::readParseNotebookFilesResult(reader);
  });
  co_return co_await decoding;
}

}  // namespace quillet
