/*
 * Turns the query of an embedded editor's route into its options. One table ties a full-screen
 * mode to its query text and its flags, and both lookups scan it, so a new row serves both.
 * embeddingFromQuery reads the other keys itself and hands the fullScreen text to
 * embedFullScreenFromQuery.
 */
#include <application/cubits/saving/embed_options.h>

namespace quillet {

namespace {

struct ModeEntry {
  EmbedFullScreen mode;
  const char* query;
  EmbedFullScreenFlags flags;
};

// In the enumeration's order, the first match wins.
constexpr ModeEntry kModes[] = {
    {EmbedFullScreen::enabled, "enabled", {false, true, true}},
    // Full screen inside the host's frame only: the window stays as it is.
    {EmbedFullScreen::layoutOnly, "layoutOnly", {false, true, false}},
    {EmbedFullScreen::startInLayout, "startInLayout", {true, true, false}},
    {EmbedFullScreen::forced, "forced", {true, false, false}},
    {EmbedFullScreen::disabled, "disabled", {false, false, false}},
};

}  // namespace

EmbedFullScreenFlags embedFullScreenFlags(EmbedFullScreen mode) {
  for (const ModeEntry& entry : kModes)
    if (entry.mode == mode) return entry.flags;
  // Reached only by a mode without a row; the struct's defaults equal the flags of the enabled
  // row.
  return {};
}

EmbedFullScreen embedFullScreenFromQuery(const std::optional<QString>& text) {
  if (text) {
    for (const ModeEntry& entry : kModes)
      if (*text == QLatin1String(entry.query)) return entry.mode;
  }
  return EmbedFullScreen::enabled;
}

SaveEmbedding embeddingFromQuery(const QMap<QString, QString>& query) {
  // A missing key yields an empty string, which differs from "false", so the option stays on;
  // "False" and "0" leave it on too.
  const auto flag = [&query](const char* key) { return query.value(QLatin1String(key)) != QStringLiteral("false"); };
  const auto text = [&query](const char* key) -> std::optional<QString> {
    // Tells a missing key from an empty one: "language=" gives an empty language, not "user".
    const auto found = query.constFind(QLatin1String(key));
    return found == query.constEnd() ? std::nullopt : std::optional(*found);
  };
  return SaveEmbedding({.save = flag("save"),
                        .editable = flag("editable"),
                        .fullScreen = embedFullScreenFromQuery(text("fullScreen")),
                        .language = text("language").value_or(QStringLiteral("user")),
                        .theme = text("theme").value_or(QString()),
                        .fileName = text("fileName").value_or(QString())});
}

}  // namespace quillet
