#pragma once

#include <application/views/navigation/page_navigator.h>

#include <any>

namespace quillet {

class AssetLocation;

// Opens the stored file's route (`openFileRoute`): in place of the whole
// page stack with `replace`, else on top of it. `extra` travels with the
// route (bytes or a loaded document for the editor).
void openFile(PageNavigator& navigator, bool replace, const AssetLocation& location, std::any extra = {});

}  // namespace quillet
