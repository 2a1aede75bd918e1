#pragma once

// The typed stores of the application's documents, their data and their
// view states (QuilletFileSystem's DocumentSystem, NoteDataSystem and
// DocumentStateSystem), compiled once, in quillet_file_system.cpp. Their
// coroutines cost every file that calls them a copy otherwise: include this
// header rather than the stores' own.

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <tov_file_system/api/typed_directory_file_system.h>
#include <tov_file_system/api/typed_key_file_system.h>

namespace quillet {

extern template class GeneralDirectoryFileSystem<NoteFile>;
extern template class TypedDirectoryFileSystem<NoteFile>;
extern template class GeneralKeyFileSystem<NoteData>;
extern template class TypedKeyFileSystem<NoteData>;
extern template class GeneralKeyFileSystem<PersistedDocumentState>;
extern template class TypedKeyFileSystem<PersistedDocumentState>;

}  // namespace quillet
