#pragma once

// A stored file shown inside the navigator of an open editor: an editor
// page of its own that saves nothing, takes no edits and keeps no view
// state, with its main menu's exit and open entries as the caller says.

#include <quillet_api/models/document/note_data.h>
#include <tov_file_system_api/location/asset_location.h>

#include <functional>

class QWidget;

namespace quillet {

class EditorPage;
class PageNavigator;
struct EditorEnvironment;

struct ReadOnlyPreview {
  NoteData document;
  AssetLocation location;
  std::function<void()> exit;
  std::function<void()> open;
};

// The page over the surrounding editor's services; no shortcuts of its own
// and nothing for the window's close guard to ask.
EditorPage* createReadOnlyPreview(const EditorEnvironment& outer, PageNavigator* navigator, ReadOnlyPreview preview,
                                  QWidget* parent);

}  // namespace quillet
