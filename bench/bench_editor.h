#pragma once

// What the benchmarks that run the real editor over a stored document share:
// a settings holder without a window and a fixed version, the file system
// over a data folder, and opening its /bench.qlet into a pointer.

#include "bench_settings.h"

#include <application/cubits/editor_document.h>
#include <application/services/quillet_file_system.h>
#include <tov_file_system/models/password_storage.h>

#include <memory>

namespace quillet::bench {

inline std::shared_ptr<QuilletFileSystem> dataFileSystem(SettingsCubit& settings, const QString& data,
                                                         Workers& workers) {
  return std::make_shared<QuilletFileSystem>(
      settings, QuilletFileSystem::Options{.overrideDirectory = data,
                                           .passwordStorage = std::make_shared<InMemoryPasswordStorage>(),
                                           .workers = std::shared_ptr<Workers>(&workers, [](Workers*) {})});
}

// Opens /bench.qlet of the file system into *out.
inline QCoro::Task<> openInto(std::unique_ptr<EditorDocument>* out, SettingsCubit* settings,
                              std::shared_ptr<QuilletFileSystem> fileSystem, Scheduler* scheduler,
                              Workers* workers) {
  // Named, not a temporary in the awaited call: g++ 12 destroys those twice.
  EditorDocumentOptions options{
      .location = AssetLocation::local(QStringLiteral("/bench.qlet")), .scheduler = scheduler, .workers = workers};
  auto opening = EditorDocument::open(*settings, std::move(fileSystem), std::move(options));
  *out = co_await opening;
}

}  // namespace quillet::bench
