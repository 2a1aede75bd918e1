#pragma once

// The presence record's JSON form: "cursor", "foreground", "pageName" and
// "name", always all four, a missing value written as null.

#include <application/cubits/tool_runtime_controller.h>

#include <QByteArray>

#include <optional>

namespace quillet {

namespace json {
class In;
}

// One participant's presence as it travels: the editor's record with the
// page it is on, and whether its pointer is known at all.
struct PeerPresence {
  NetworkingUser user;
  bool hasCursor = false;
  std::optional<QString> pageName;
};

QByteArray networkingUserToJson(const PeerPresence& presence);
// Throw JsonReadError for text that is no presence object (a peer's text is
// read within its budget: peer_budget.h).
PeerPresence networkingUserFromJson(const QByteArray& text);
PeerPresence networkingUserFromJson(const json::In& object);

}  // namespace quillet
