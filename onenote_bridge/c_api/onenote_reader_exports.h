#pragma once

// The plain C interface of the OneNote reader library (onenote_reader),
// which the application opens by name at run time. Every call is a numbered
// function (onenote_bridge/wire/onenote.wire) whose arguments travel encoded
// in a buffer of the library's heap; the library takes the buffer over with
// bridge_dispatch, parses on its own threads and posts exactly one result
// message to the reply port the caller named.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A result message: status byte, then the payload. Once posted successfully
// it belongs to the receiver, which frees it with bridge_message_free.
typedef struct OneNoteBridgeMessage {
  uint8_t* data;
  int32_t length;
} OneNoteBridgeMessage;

// Delivers a message to a reply port from any thread; false when the port
// is closed (the library then frees the message and logs a warning).
typedef bool (*OneNoteBridgePostFunction)(int64_t replyPort, const OneNoteBridgeMessage* message);

// Levels of the log function.
enum { ONENOTE_BRIDGE_LOG_DEBUG = 0, ONENOTE_BRIDGE_LOG_WARNING = 1 };
typedef void (*OneNoteBridgeLogFunction)(int32_t level, const char* utf8Message);

// The application's table of entry points the library may use.
#define ONENOTE_BRIDGE_API_MAJOR 2
typedef struct OneNoteBridgeApi {
  int32_t major;
  int32_t minor;
  OneNoteBridgeLogFunction log;  // may be null: messages go to standard output
} OneNoteBridgeApi;

typedef void (*OneNoteBridgeShutdownFunction)(void);

// Exports, with the types the application binds them to.
typedef void (*OneNoteBridgeDispatch)(int32_t functionId, int64_t replyPort, uint8_t* buffer, int32_t bufferLength,
                                      int32_t dataLength);
typedef int32_t (*OneNoteBridgeContentHash)(void);
typedef void (*OneNoteBridgeDeliverOutput)(int32_t callId, uint8_t* buffer, int32_t bufferLength, int32_t dataLength);
typedef int32_t (*OneNoteBridgeInitApi)(const OneNoteBridgeApi* api);
typedef void (*OneNoteBridgeStorePostFunction)(OneNoteBridgePostFunction post);
typedef uint8_t* (*OneNoteBridgeBufferNew)(int32_t length);
typedef uint8_t* (*OneNoteBridgeBufferResize)(uint8_t* buffer, int32_t oldLength, int32_t newLength);
typedef void (*OneNoteBridgeBufferFree)(uint8_t* buffer, int32_t length);
typedef OneNoteBridgeShutdownFunction (*OneNoteBridgeCreateShutdownCallback)(void);
typedef void (*OneNoteBridgeMessageFree)(uint8_t* data, int32_t length);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace quillet::onenote {

// The library's file name, as the application's loader asks for it.
#ifdef _WIN32
inline constexpr const char* kOneNoteReaderLibraryFileName = "onenote_reader.dll";
#else
inline constexpr const char* kOneNoteReaderLibraryFileName = "onenote_reader.so";
#endif

}  // namespace quillet::onenote
#endif
