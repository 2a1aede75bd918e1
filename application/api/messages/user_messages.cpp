/*
 * Defines the interface's destructor out of line, giving its vtable one home.
 */
#include <application/api/messages/user_messages.h>

namespace quillet {

UserMessages::~UserMessages() = default;

}  // namespace quillet
