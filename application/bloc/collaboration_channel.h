#pragma once

#include <application/bloc/document_state.h>

namespace quillet {

class DocumentEvent;

// The one port of the collaboration service of an editor: what the document
// bloc and saving ask of it. Outside a session it takes no undo or redo and
// sends nothing.
class CollaborationChannel {
 public:
  virtual ~CollaborationChannel() = default;

  // A session runs, as host or as client.
  virtual bool inSession() const = 0;
  // Joined to a host (or disconnected from one): undo and redo are the
  // server's to perform, and a client never writes the document.
  virtual bool isClient() const = 0;
  // Every event added to the bloc, before its handler runs; the service
  // sends it on when its kind is synchronised and it did not come from a peer.
  virtual void onEvent(const DocumentEvent& event) = 0;
  // True when the service took the request (a client asks the server, a
  // server steps its own history); false when not connected.
  virtual bool sendUndo() = 0;
  virtual bool sendRedo() = 0;
  // The local participant's presence moved to that page.
  virtual void onPageChanged(const QString& pageName) = 0;
  // After an undo or redo: sends the whole state to the peers when the
  // service marked that it must.
  virtual void testForInits(const DocumentStatePtr& state) = 0;
  // Its settings take the tool bar of a document rebuilt by a peer;
  // otherwise the local tool bar stays.
  virtual bool syncsToolbar() const = 0;
};

}  // namespace quillet
