#pragma once

// Opens a stored document into the pointer, for tests that run the task to
// its end (the task's value itself cannot be moved out of the runner).

#include <application/cubits/editor_document.h>

#include <memory>

namespace quillet::test_support {

inline QCoro::Task<> openInto(std::unique_ptr<EditorDocument>* out, SettingsCubit* settings,
                              std::shared_ptr<QuilletFileSystem> fileSystem, EditorDocumentOptions options) {
  auto opening = EditorDocument::open(*settings, std::move(fileSystem), std::move(options));
  *out = co_await opening;
}

}  // namespace quillet::test_support
