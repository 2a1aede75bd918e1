/*
 * Gives the abstract workers interface its out-of-line virtual destructor.
 */
#include <async_state/workers/workers.h>

namespace quillet {

Workers::~Workers() = default;

}  // namespace quillet
