#pragma once

// What one message of a peer (a document event or a presence) may cost a
// participant, far below what a transport carries: its text, the memory to
// read it (taken from a load budget as an entry of a file is, before it is
// parsed), and what it holds (elements, points per stroke, asset bytes).
// A message over it is refused before it is applied or passed on; a
// participant's own change over it is not sent, so no peer would refuse it.

#include <application/services/networking/networking_user_json.h>

#include <quillet_api/protocol/document_event.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quillet {

struct PeerMessageBudget {
  // The JSON text of one event or presence.
  qint64 maxTextBytes = qint64(16) << 20;
  // Reading it: the parse and the records its text can make, bounded from
  // the text before anything is read (json::recordBytesBound). A text of
  // strokes passes it up to about 13 MiB, some 380,000 points.
  std::uint64_t readBytes = std::uint64_t(256) << 20;
  // Elements in all, anywhere in the message (pages and layers included).
  std::size_t maxElements = 10'000;
  // Points of one stroke or polygon.
  std::size_t maxPointsPerElement = 50'000;
  // The bytes of the files it carries (images, PDF, thumbnails); as Base64
  // text they take a third more.
  qint64 maxAssetBytes = qint64(10) << 20;
};

// A message over the budget; what() says which part of it.
class PeerBudgetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A received event with the number its sender gave it (0 for none).
struct PeerEvent {
  DocumentEvent event;
  std::int64_t sequence = 0;
};

// Throw PeerBudgetError over the budget and JsonReadError for text that is
// no event (or presence).
PeerEvent readPeerEvent(const QByteArray& text, const PeerMessageBudget& budget);
PeerPresence readPeerPresence(const QByteArray& text, const PeerMessageBudget& budget);

// What of an event or of a message's text passes the budget: none when all
// of it does, else why not. For the sender, before it sends.
std::optional<QString> overPeerBudget(const QByteArray& text, const PeerMessageBudget& budget);
std::optional<QString> overPeerBudget(const DocumentEvent& event, const PeerMessageBudget& budget);
std::optional<QString> overPeerBudget(const PeerPresence& presence, const PeerMessageBudget& budget);

}  // namespace quillet
