#pragma once

#include <quillet_api/models/pack/named_item.h>
#include <quillet_api/models/pack/quillet_component.h>

namespace quillet {

// A component together with its name in the pack it was taken from; the
// stamp tool carries a full copy of the component this way.
using QuilletComponentItem = NamedItem<QuilletComponent>;

}  // namespace quillet
