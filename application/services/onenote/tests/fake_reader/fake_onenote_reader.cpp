// A stand-in OneNote reader library for the bridge's tests: its interface
// number is 12345, init_app answers at once and every other call is taken
// and never answered.
#include <onenote_bridge/c_api/onenote_reader_exports.h>

#include <cstdlib>

// C linkage keeps the names unmangled, so dlsym finds them as the bridge spells them; default
// visibility exports them even in a build that hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
OneNoteBridgePostFunction post_function = nullptr;
void shut_down() {}
}  // namespace

EXPORT int32_t bridge_content_hash() { return 12345; }
EXPORT void bridge_store_post_function(OneNoteBridgePostFunction post) { post_function = post; }
// Returns 0 only for a table of the same major number; null or another major gives -1, which the
// bridge reports as a refusal.
EXPORT int32_t bridge_init_api(const OneNoteBridgeApi* api) { return api && api->major == ONENOTE_BRIDGE_API_MAJOR ? 0 : -1; }
EXPORT uint8_t* bridge_buffer_new(int32_t length) { return length > 0 ? static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(length), 1)) : nullptr; }
EXPORT uint8_t* bridge_buffer_resize(uint8_t* buffer, int32_t old_length, int32_t new_length) {
  static_cast<void>(old_length);
  return static_cast<uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(new_length)));
}
EXPORT void bridge_buffer_free(uint8_t* buffer, int32_t length) {
  static_cast<void>(length);
  std::free(buffer);
}
EXPORT void bridge_message_free(uint8_t* data, int32_t length) {
  static_cast<void>(length);
  std::free(data);
}
EXPORT OneNoteBridgeShutdownFunction bridge_create_shutdown_callback() { return &shut_down; }
// Owns the argument buffer from the start and frees it before looking at the call. Returning
// without a post leaves the port open, so the bridge's timer has to end the call.
EXPORT void bridge_dispatch(int32_t function_id, int64_t reply_port, uint8_t* buffer, int32_t buffer_length,
                            int32_t data_length) {
  static_cast<void>(data_length);
  bridge_buffer_free(buffer, buffer_length);
  if (function_id != 1 || post_function == nullptr) return;
  OneNoteBridgeMessage message = {static_cast<uint8_t*>(std::malloc(1)), 1};
  message.data[0] = 0;
  // A rejected message still belongs to the sender and is freed here; an accepted one has already
  // been freed through bridge_message_free.
  if (!post_function(reply_port, &message)) std::free(message.data);
}
