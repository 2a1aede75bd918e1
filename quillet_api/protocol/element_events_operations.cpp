/*
 * Throws instead of returning, so it can stand where an Arrangement is expected.
 */
#include <quillet_api/protocol/element_events.h>

#include <record_kit/core/errors.h>

namespace quillet {

Arrangement missingArrangement() {
  throw JsonArgumentError("A value must be provided. Supported values: forward, backward, front, back");
}

}  // namespace quillet
