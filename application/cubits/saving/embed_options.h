#pragma once

// The options of an editor embedded in a host page, read from the query of
// its route.

#include <application/cubits/saving/document_save_state.h>

#include <QMap>
#include <QString>

#include <optional>

namespace quillet {

struct EmbedFullScreenFlags {
  // The editor's own full-screen flag when it opens.
  bool startFullScreen = false;
  // The user may switch it.
  bool allowToggle = true;
  // Switching it switches the window's full screen too.
  bool changeWindow = true;
};

EmbedFullScreenFlags embedFullScreenFlags(EmbedFullScreen mode);

// The query text that selects each mode is its name ("layoutOnly"); a
// missing or unknown text is `enabled`.
EmbedFullScreen embedFullScreenFromQuery(const std::optional<QString>& text);

// "save" and "editable" are on unless exactly "false"; "language" defaults
// to "user", "theme" and "fileName" to "".
SaveEmbedding embeddingFromQuery(const QMap<QString, QString>& query);

}  // namespace quillet
