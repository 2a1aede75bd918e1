#pragma once

// Where and how one save writes the document, decided apart from the
// writing so each decision can be checked on its own.

#include <tov_file_system_api/location/asset_location.h>
#include <tov_file_system_api/names/file_names.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <QString>

#include <optional>

namespace quillet {

struct SavePlanInput {
  // Where the document is stored now.
  AssetLocation current;
  // Where the save was asked to write instead, if anywhere.
  std::optional<AssetLocation> requested;
  // The document was read from a file outside every storage and not saved yet.
  bool wasRead = false;
  // The connection of the target location; none for the default local storage.
  std::optional<ExternalStorage> connection;
  // Where a new file of a document with no location goes.
  std::optional<QString> initialDirectory;
};

struct SavePlan {
  enum class Write {
    // Over the outside file the document was opened from.
    inPlace,
    // A new file named after the document.
    createNew,
    // A new file at the requested location.
    createAt,
    // Over the stored file at the target.
    update,
  };
  Write write = Write::update;
  // The location written to (for createNew, the store picks the final one).
  AssetLocation target;
  // The document goes in its text form instead of the archive.
  bool textForm = false;
  // The store sends bytes to a server, so it gets them whole.
  bool remote = false;
  // The directory and suffix of the file createNew makes.
  FileNameOptions newFile;
};

SavePlan planSave(const SavePlanInput& input);

// The location names a stored document (the archive or the text form).
bool isDocumentLocation(const AssetLocation& location);

}  // namespace quillet
