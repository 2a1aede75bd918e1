/*
 * Holds the default shortcuts as a table and turns them into the definitions the registry works
 * with. The fixed rows come first and the generated tool shortcuts after them; both lists are
 * built on first use and kept for the process. Names are not stored in the definitions:
 * getLocalizedName goes back from an id to its row, or to the tool's number, and asks the
 * catalogue of the given context.
 */
#include <application/shortcuts/shortcut_definitions.h>

#include <application/i18n/app_localizations.h>

namespace quillet {
namespace {

using Name = QString (AppLocalizations::*)() const;

// One row of the table. The name is a pointer to a member function and not a text, so the same row
// can be shown in whichever language is asked for later.
struct Fixed {
  const char* id;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* intent;
  QVariantMap arguments;
  Name name;
};

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;
// Typed as flags and not as the bare enum value, unlike the three above, which become flags once
// joined with |.
const Qt::KeyboardModifiers kNone = Qt::NoModifier;

// The order of the rows is the order of registration. An id has to be unique, as the search by id
// takes the first match, and so has each pair of key and modifiers. Rows sharing an intent differ
// in their arguments: new and new_from_template both send NewIntent and are told apart by
// fromTemplate.
const std::vector<Fixed>& fixedShortcuts() {
  static const std::vector<Fixed> fixed = {
      {"undo", Qt::Key_Z, kCtrl, "UndoIntent", {}, &AppLocalizations::undo},
      {"redo", Qt::Key_Y, kCtrl, "RedoIntent", {}, &AppLocalizations::redo},
      {"new", Qt::Key_N, kCtrl, "NewIntent", {{"fromTemplate", false}}, &AppLocalizations::newNote},
      {"new_from_template",
       Qt::Key_N,
       kCtrl | kShift,
       "NewIntent",
       {{"fromTemplate", true}},
       &AppLocalizations::newFromTemplateShortcut},
      {"background", Qt::Key_B, kCtrl, "BackgroundIntent", {}, &AppLocalizations::background},
      {"exit", Qt::Key_Escape, kNone, "ExitIntent", {}, &AppLocalizations::exit},
      {"full_screen", Qt::Key_F11, kNone, "FullScreenIntent", {}, &AppLocalizations::fullScreenShortcut},
      {"hide_ui", Qt::Key_F12, kNone, "HideUIIntent", {}, &AppLocalizations::hideUI},
      {"next", Qt::Key_Right, kNone, "NextIntent", {}, &AppLocalizations::nextSlide},
      {"previous", Qt::Key_Left, kNone, "PreviousIntent", {}, &AppLocalizations::previousSlide},
      {"next_page", Qt::Key_PageDown, kNone, "NextPageIntent", {}, &AppLocalizations::nextPage},
      {"previous_page", Qt::Key_PageUp, kNone, "PreviousPageIntent", {}, &AppLocalizations::previousPage},
      {"toggle_presentation",
       Qt::Key_Space,
       kNone,
       "TogglePresentationIntent",
       {},
       &AppLocalizations::pausePresentation},
      {"select_all", Qt::Key_A, kCtrl, "SelectAllIntent", {}, &AppLocalizations::selectAll},
      {"search", Qt::Key_K, kCtrl, "SearchIntent", {}, &AppLocalizations::search},
      {"export", Qt::Key_E, kCtrl, "ExportIntent", {{"isTextBased", false}}, &AppLocalizations::export_},
      {"export_text",
       Qt::Key_E,
       kCtrl | kShift,
       "ExportIntent",
       {{"isTextBased", true}},
       &AppLocalizations::exportAsTextShortcut},
      {"image_export",
       Qt::Key_E,
       kCtrl | kShift | kAlt,
       "ImageExportIntent",
       {},
       &AppLocalizations::exportAsImageShortcut},
      {"pdf_export", Qt::Key_P, kCtrl | kShift, "PdfExportIntent", {}, &AppLocalizations::exportAsPdfShortcut},
      {"svg_export", Qt::Key_E, kCtrl | kAlt, "SvgExportIntent", {}, &AppLocalizations::exportAsSvgShortcut},
      {"settings", Qt::Key_S, kCtrl | kAlt, "SettingsIntent", {}, &AppLocalizations::settings},
      {"change_path", Qt::Key_S, kAlt, "ChangePathIntent", {}, &AppLocalizations::changePathShortcut},
      {"save", Qt::Key_S, kCtrl, "SaveIntent", {}, &AppLocalizations::save},
      {"packs", Qt::Key_P, kCtrl | kAlt, "PacksIntent", {}, &AppLocalizations::packs},
      // The keys of the characters "+" and "-", not the keypad's.
      {"zoom_in", Qt::Key_Plus, kCtrl, "ZoomIntent", {{"zoomOut", false}, {"reset", false}}, &AppLocalizations::zoomIn},
      {"zoom_out",
       Qt::Key_Minus,
       kCtrl,
       "ZoomIntent",
       {{"zoomOut", true}, {"reset", false}},
       &AppLocalizations::zoomOut},
      {"reset_zoom",
       Qt::Key_0,
       kCtrl | kShift,
       "ZoomIntent",
       {{"zoomOut", false}, {"reset", true}},
       &AppLocalizations::resetZoom},
      {"rotate_left", Qt::Key_Left, kCtrl | kShift, "RotateIntent", {{"right", false}}, &AppLocalizations::rotateLeft},
      {"rotate_right",
       Qt::Key_Right,
       kCtrl | kShift,
       "RotateIntent",
       {{"right", true}},
       &AppLocalizations::rotateRight},
      {"rotate_drag", Qt::Key_Space, kShift, "RotateDragIntent", {}, &AppLocalizations::rotateCanvasByDragging},
      {"paste", Qt::Key_V, kCtrl, "PasteIntent", {}, &AppLocalizations::paste},
      {"context_menu", Qt::Key_Menu, kNone, "ContextMenuIntent", {}, &AppLocalizations::openContextMenu},
  };
  return fixed;
}

// Shared by the code that makes the tool ids and the code that reads the number back out of them,
// so the two can't drift apart.
const QString kToolPrefix = QStringLiteral("tool_");

}  // namespace

const std::vector<ShortcutDefinition>& changeToolShortcuts() {
  static const std::vector<ShortcutDefinition> tools = [] {
    std::vector<ShortcutDefinition> made;
    for (int i = 0; i < 10; ++i) {
      // Digits of the main row; the tenth tool is on 0.
      const auto digit = static_cast<Qt::Key>(Qt::Key_0 + (i + 1) % 10);
      // The id and the index count from zero while the key counts from one, so tool_0 carries
      // index 0 and sits on Ctrl+1.
      made.push_back({kToolPrefix + QString::number(i),
                      {QStringLiteral("ChangeToolIntent"), {{QStringLiteral("index"), i}}},
                      SingleActivator::of(digit, Qt::ControlModifier)});
    }
    return made;
  }();
  return tools;
}

// The 32 fixed rows and the 10 tools make 42 definitions. The list is static, so references into
// it stay valid.
const std::vector<ShortcutDefinition>& applicationShortcutDefinitions() {
  static const std::vector<ShortcutDefinition> all = [] {
    std::vector<ShortcutDefinition> made;
    for (const Fixed& fixed : fixedShortcuts()) {
      made.push_back({QString::fromLatin1(fixed.id),
                      {QString::fromLatin1(fixed.intent), fixed.arguments},
                      SingleActivator::of(fixed.key, fixed.modifiers)});
    }
    const auto& tools = changeToolShortcuts();
    // The tools are copied to the end, which leaves the positions of the fixed shortcuts as they
    // are in the table.
    made.insert(made.end(), tools.begin(), tools.end());
    return made;
  }();
  return all;
}

// Tool ids are handled first because they have no row in the table; everything else is searched
// for by id.
QString getLocalizedName(const ShortcutDefinition& definition, const QObject* context) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  const QString& id = definition.id;
  if (id.startsWith(kToolPrefix)) {
    bool isNumber = false;
    // Reads what follows the last underscore: "tool_3" gives 3 and is shown as number 4, counted
    // from one as on the keyboard. "tool_x" gives no number, falls through to the table, matches
    // nothing there and comes back as it is.
    const qint64 number = id.mid(id.lastIndexOf(u'_') + 1).toLongLong(&isNumber);
    if (isNumber) return texts.toolNumber(number + 1);
  }
  for (const Fixed& fixed : fixedShortcuts()) {
    // Calls the row's member function on the catalogue found above, so the text is in that
    // catalogue's language.
    if (id == QLatin1String(fixed.id)) return (texts.*fixed.name)();
  }
  return id;
}

}  // namespace quillet
