#pragma once

// Writes of whole packs that quick edits (a palette changed colour by
// colour) start one after another: the writes of one key in one store run
// one at a time, in the order they were asked for, and a write that a newer
// one has overtaken while it waited is skipped. Each write carries the whole
// pack, so an older one landing last would undo the newer edit.

#include <application/services/quillet_file_system.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quillet {

// Stores the pack under key (initialising the store, creating the key when it
// is missing). Completes once this write, or the newer one that replaced
// it, is done; throws what the store throws for this write.
QCoro::Task<> writePackLatest(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store, QString key, NoteData pack);

}  // namespace quillet
