#pragma once

// What the application keeps of a stored document beside the file itself
// follows it when it moves (a rename, a drag onto a folder, the move dialog)
// and goes with it when it is deleted: its recent-file, starred and pinned
// entries in the settings and the view states (page, camera, locks, the
// automatic thumbnail switch) of the documents at and below its path. UI
// thread only.

#include <tov_file_system_api/location/asset_location.h>
#include <tov_file_system_api/storage/external_storage.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

class DocumentStateService;
class QuilletFileSystem;

// The view-state service of a connection's store, as the editor builds it.
std::unique_ptr<DocumentStateService> documentStateServiceFor(QuilletFileSystem& fileSystem,
                                                              const std::optional<ExternalStorage>& connection);

// After the file or folder moved from `from` to `to` (its connection may
// change). A view state that cannot follow is logged; the move stands.
QCoro::Task<> moveDocumentReferences(QuilletFileSystem& fileSystem, AssetLocation from, AssetLocation to,
                                     bool directory);
// After the file or folder at `location` was deleted: what lies at and
// below its path goes.
QCoro::Task<> removeDocumentReferences(QuilletFileSystem& fileSystem, AssetLocation location);

}  // namespace quillet
