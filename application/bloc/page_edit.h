#pragma once

// The frame of a handler that edits one page synchronously: its guard, the
// page state of the event's page at the commit's turn, and the save.

#include <application/bloc/document_bloc_core.h>

namespace quillet {

// The edited page state with what the runtime is to be told.
struct PageWrite {
  DocumentLoadSuccessPtr state;
  SaveOptions options;
};

// edit: every edit guard applies (an embedding that may not edit changes
// nothing); none: only a loaded document is needed.
enum class Guard { none, edit };

// fn(event, page state, whether it is the current page) -> the write, or
// none to change nothing.
template <class E>
using PageEditFn = std::optional<PageWrite> (*)(const E&, const DocumentLoadSuccessPtr&, bool);

template <class E>
QCoro::Task<DocumentCommit> preparePageEdit(std::shared_ptr<DocumentBlocCore> core, E event, DocumentStatePtr state,
                                            Guard guard, PageEditFn<E> fn) {
  if (!asEditing(state) || (guard == Guard::edit && !core->isEditable())) co_return DocumentCommit::none();
  co_return core->write([event = std::move(event), fn](const DocumentStatePtr& current) -> std::optional<StateWrite> {
    const auto pageState = pageStateOf(current, event.pageName());
    if (!pageState) return std::nullopt;
    std::optional<PageWrite> write = fn(event, pageState, asEditing(current)->pageName() == pageState->pageName());
    if (!write) return std::nullopt;
    return savePageState(current, write->state, std::move(write->options));
  });
}

template <class E>
void handlePage(DocumentBlocCore& core, HandlerMode mode, Guard guard, PageEditFn<E> fn) {
  core.handle<E>(mode, [guard, fn](std::shared_ptr<DocumentBlocCore> c, E event, DocumentStatePtr state, CancelToken) {
    return preparePageEdit<E>(std::move(c), std::move(event), std::move(state), guard, fn);
  });
}

}  // namespace quillet
