/*
 * Runs the action registered for an intent's kind with that intent's arguments, and holds the
 * fixed list of kinds whose shortcuts an embedded editor drops.
 */
#include <application/views/editor/editor_actions.h>

namespace quillet {

bool EditorActions::invoke(const ShortcutIntent& intent) const {
  const auto found = actions_.constFind(intent.type);
  if (found == actions_.constEnd()) return false;
  (*found)(intent.arguments);
  return true;
}

const QStringList& embeddedDroppedIntents() {
  // Built on the first call and then shared, so the returned reference stays valid for later
  // callers.
  static const QStringList intents{
      QStringLiteral("ZoomIntent"),   QStringLiteral("SvgExportIntent"),  QStringLiteral("SettingsIntent"),
      QStringLiteral("SaveIntent"),   QStringLiteral("RotateIntent"),     QStringLiteral("PdfExportIntent"),
      QStringLiteral("PacksIntent"),  QStringLiteral("NewIntent"),        QStringLiteral("ImageExportIntent"),
      QStringLiteral("ExportIntent"), QStringLiteral("ChangeToolIntent"), QStringLiteral("ChangePathIntent")};
  return intents;
}

}  // namespace quillet
