// The exports of the OneNote reader library (onenote_reader.so / .dll):
// the plain C entry points of onenote_bridge/c_api/onenote_reader_exports.h.
// bridge_dispatch decodes a call's arguments on the caller's thread, frees
// the argument buffer and queues the call on the library's thread pool;
// the job posts exactly one result message to the call's reply port.

#include <onenote_bridge/c_api/onenote_reader_exports.h>
#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_reader/bridge/job_runner.h>
#include <onenote_reader/bridge/reader_jobs.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#define ONENOTE_READER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace quillet::onenote_reader;
namespace wire = quillet::onenote::wire;

// Stored by the application and read by whichever thread posts a result, hence atomic.
std::atomic<OneNoteBridgePostFunction> postFunction{nullptr};

// Takes over the buffer: it either goes to the post function or is freed here, so callers must not
// touch it afterwards.
void post(std::int64_t replyPort, wire::WireBuffer buffer) {
  const OneNoteBridgeMessage message{buffer.data, buffer.length};
  const OneNoteBridgePostFunction function = postFunction.load();
  // A true return means the message was accepted; its bytes then belong to the receiver, which
  // gives them back through bridge_message_free.
  if (function != nullptr && function(replyPort, &message)) return;
  // Nobody else holds the bytes of a refused message. The warning below tells a missing post
  // function from a closed port.
  std::free(buffer.data);
  logMessage(LogLevel::warning, function == nullptr
                                    ? "A OneNote reader result was dropped: no post function is stored"
                                    : "A OneNote reader result was dropped: its reply port " +
                                          std::to_string(replyPort) + " is closed");
}

void shutDown() { JobRunner::closeShared(); }

}  // namespace

ONENOTE_READER_EXPORT int32_t bridge_content_hash(void) { return wire::kContentHash; }

ONENOTE_READER_EXPORT void bridge_store_post_function(OneNoteBridgePostFunction function) { postFunction = function; }

ONENOTE_READER_EXPORT int32_t bridge_init_api(const OneNoteBridgeApi* api) {
  // The version is compared before any other field is read, since another major version may lay
  // the table out differently. On -1 the log function bound so far stays in place.
  if (api == nullptr || api->major != ONENOTE_BRIDGE_API_MAJOR) return -1;
  setLogFunction(api->log);
  return 0;
}

ONENOTE_READER_EXPORT uint8_t* bridge_buffer_new(int32_t length) {
  // No memory stands behind a length of zero or less; bridge_buffer_free matches this by leaving
  // length 0 alone.
  if (length <= 0) return nullptr;
  return static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(length), 1));
}

ONENOTE_READER_EXPORT uint8_t* bridge_buffer_resize(uint8_t* buffer, int32_t oldLength, int32_t newLength) {
  if (newLength <= 0) {
    std::free(buffer);
    return nullptr;
  }
  auto* grown = static_cast<uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(newLength)));
  // realloc leaves the added bytes undefined, so they are cleared as in a new buffer: growing from
  // 4 to 10 clears bytes 4 to 9. A negative old length counts as 0.
  if (grown != nullptr && newLength > oldLength) {
    std::memset(grown + (oldLength > 0 ? oldLength : 0), 0, static_cast<std::size_t>(newLength - (oldLength > 0 ? oldLength : 0)));
  }
  return grown;
}

ONENOTE_READER_EXPORT void bridge_buffer_free(uint8_t* buffer, int32_t length) {
  if (length != 0) std::free(buffer);
}

ONENOTE_READER_EXPORT void bridge_message_free(uint8_t* data, int32_t) { std::free(data); }

// Only hands out the function; the thread pool is closed when the application calls it.
ONENOTE_READER_EXPORT OneNoteBridgeShutdownFunction bridge_create_shutdown_callback(void) { return &shutDown; }

ONENOTE_READER_EXPORT void bridge_deliver_output(int32_t, uint8_t* buffer, int32_t bufferLength, int32_t) {
  // No call of this library waits for the application's output.
  bridge_buffer_free(buffer, bufferLength);
}

// Every outcome ends in one attempt to post: the job posts its result, or this function posts a
// failure. No exception of the decoding may leave through the C boundary, so failures are carried
// as text past the try.
ONENOTE_READER_EXPORT void bridge_dispatch(int32_t functionId, int64_t replyPort, uint8_t* buffer, int32_t bufferLength,
                                           int32_t dataLength) {
  std::function<void()> job;
  std::optional<std::string> failure;
  try {
    // Makes the pool inside the try, so that failing to start its threads is reported like any
    // other failure; the later call outside the try then finds it made.
    JobRunner::shared();
    if (bufferLength < 0 || (buffer == nullptr && bufferLength != 0)) {
      throw std::invalid_argument("The OneNote reader was handed an invalid argument buffer");
    }
    wire::WireReader reader(buffer, static_cast<std::size_t>(bufferLength));
    switch (static_cast<wire::CallId>(functionId)) {
      case wire::CallId::initApp:
        job = [replyPort] { post(replyPort, runInitApp()); };
        break;
      case wire::CallId::parsePackageBytes: {
        // std::function needs a copyable callable, so the decoded arguments are held by a shared
        // pointer and not copied with the job. The job runs once and may move them out.
        auto arguments = std::make_shared<wire::ParsePackageBytesArguments>(wire::readParsePackageBytesArguments(reader));
        job = [replyPort, arguments] { post(replyPort, runParsePackageBytes(std::move(arguments->packageBytes))); };
        break;
      }
      case wire::CallId::parseSectionBytes: {
        auto arguments = std::make_shared<wire::ParseSectionBytesArguments>(wire::readParseSectionBytesArguments(reader));
        job = [replyPort, arguments] {
          post(replyPort, runParseSectionBytes(std::move(arguments->sectionBytes), std::move(arguments->fileName)));
        };
        break;
      }
      case wire::CallId::parseNotebookFiles: {
        auto arguments = std::make_shared<wire::ParseNotebookFilesArguments>(wire::readParseNotebookFilesArguments(reader));
        job = [replyPort, arguments] {
          post(replyPort, runParseNotebookFiles(std::move(arguments->paths), std::move(arguments->files)));
        };
        break;
      }
      default:
        throw std::invalid_argument("The OneNote reader has no function " + std::to_string(functionId));
    }
    // Catches arguments cut short as well as bytes left over. The sign is tested first because the
    // cast would turn -1 into a huge length. A job may already be set here, but the failure keeps
    // it from being queued.
    if (dataLength < 0 || reader.position() != static_cast<std::size_t>(dataLength)) {
      throw std::invalid_argument("The OneNote reader's arguments are " + std::to_string(reader.position()) +
                                  " bytes long, not the " + std::to_string(dataLength) + " bytes handed over");
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Freed on success and failure alike. The jobs hold decoded values and do not read this buffer.
  bridge_buffer_free(buffer, bufferLength);
  // enqueue is tried only without an earlier failure; when it refuses, the job is not run and so
  // cannot post a second result.
  if (!failure && !JobRunner::shared().enqueue(std::move(job))) {
    failure = "The OneNote reader no longer accepts calls: it was shut down";
  }
  if (failure) post(replyPort, failureResult(*failure));
}

ONENOTE_READER_EXPORT void* bridge_dispatch_sync(int32_t, uint8_t* buffer, int32_t bufferLength, int32_t) {
  // The library has no synchronous functions.
  bridge_buffer_free(buffer, bufferLength);
  // The buffer is still taken over and freed, although no call is made.
  return nullptr;
}
