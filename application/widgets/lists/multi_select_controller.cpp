#include <application/widgets/lists/multi_select_controller.h>

namespace quillet {

// Out of line, so the notifier's meta object has one home.
MultiSelectNotifier::~MultiSelectNotifier() = default;

}  // namespace quillet
