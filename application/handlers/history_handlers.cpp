/*
 * Makes undo and redo work as buttons: selecting the tool sends the command to the document's bloc
 * and returns SelectState::none, while getStatus asks the same bloc whether the command is
 * possible.
 */
#include <application/handlers/history_handlers.h>

#include <application/bloc/document_bloc.h>

namespace quillet {

SelectState UndoHandler::onSelected(HandlerHost& host) {
  if (DocumentBloc* bloc = host.documentBloc()) bloc->sendUndo();
  return SelectState::none;
}

// Without an open document there is no bloc, and the tool is disabled just as when nothing can be
// undone.
ToolStatus UndoHandler::getStatus(HandlerHost& host) const {
  const DocumentBloc* bloc = host.documentBloc();
  return bloc && bloc->canSendUndo() ? ToolStatus::normal : ToolStatus::disabled;
}

SelectState RedoHandler::onSelected(HandlerHost& host) {
  if (DocumentBloc* bloc = host.documentBloc()) bloc->sendRedo();
  return SelectState::none;
}

ToolStatus RedoHandler::getStatus(HandlerHost& host) const {
  const DocumentBloc* bloc = host.documentBloc();
  return bloc && bloc->canSendRedo() ? ToolStatus::normal : ToolStatus::disabled;
}

}  // namespace quillet
