/*
 * Builds the keyboard page from a help link, an editable list of hold shortcuts and two groups of
 * ordinary shortcuts. The page works with two separate stores: hold shortcuts are part of the
 * input configuration in the settings, while ordinary shortcuts live in a Chordkit registry. An
 * edit to a hold shortcut runs as a function on the stored list inside the settings cubit, and the
 * resulting settings come back through the row's update, which replaces the whole list of widgets.
 * The reset has to address both stores.
 */
#include <application/api/open/help_links.h>
#include <application/cubits/settings/hold_shortcut_keys.h>
#include <application/dialogs/input_mapping_modal.h>
#include <application/shortcuts/application_chordkit.h>
#include <application/shortcuts/shortcut_definitions.h>
#include <application/views/settings/pages/keyboard_shortcut_rows.h>
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <async_state/async/detach.h>
#include <chordkit/key_recorder/key_recorder_list_tile.h>
#include <chordkit/shortcut_manager/chordkit.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/list_tile.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

using S = QuilletSettings;

// The ids are passed on in this order to the rows of the general section.
const char* const kGeneralShortcuts[] = {"new",       "new_from_template", "export", "export_text", "image_export",
                                         "pdf_export", "svg_export",        "packs",  "settings",    "exit"};
// Wider than the set a tap may run: it also holds ids such as "rotate_drag", "next", "previous"
// and "context_menu", which that set lacks.
const char* const kProjectShortcuts[] = {
    "search",     "undo",      "redo",        "background",    "save",       "change_path",
    "zoom_in",    "zoom_out",  "reset_zoom",  "rotate_left",   "rotate_right", "rotate_drag",
    "full_screen", "hide_ui",  "next",        "previous",      "next_page",  "previous_page",
    "toggle_presentation", "select_all", "paste", "context_menu", "tool_0",  "tool_1",
    "tool_2",     "tool_3",    "tool_4",      "tool_5",        "tool_6",     "tool_7",
    "tool_8",     "tool_9"};

// Taking the array by reference lets the compiler deduce its length, so ids can be added above
// without a count or an end marker.
template <std::size_t N>
QStringList idsOf(const char* const (&ids)[N]) {
  QStringList out;
  for (const char* id : ids) out << QString::fromLatin1(id);
  return out;
}

// One key and the tool it selects while held, changed in the holder's list
// as it is at the time of the change.
void changeHoldShortcuts(SettingsVireoContext context, std::function<List<HoldShortcut>(List<HoldShortcut>)> edit) {
  // The edit receives the stored list and returns the complete new one. It can run later than the
  // click that caused it, so it should capture plain values and not references into a row.
  changeSettings(context, QStringLiteral("Change hold shortcuts"), [edit](SettingsCubit& cubit) {
    const InputConfiguration current = cubit.state().inputConfiguration();
    return cubit.changeInputConfiguration(current.withHoldShortcuts(edit(current.holdShortcuts())));
  });
}

// The row knows its entry by position only. What it shows is taken from the entry when the row is
// built, while its handlers change the stored list at that index, so row numbers and list
// positions have to agree.
QWidget* holdShortcutRow(QWidget* parent, std::size_t index, const HoldShortcut& entry) {
  const AppLocalizations& texts = settingsMessages(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("holdShortcut%1").arg(index));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* action = new VireoListTile(InputMapping(entry.mapping()).getDescription(parent), row);
  action->setObjectName(QStringLiteral("holdShortcutAction"));
  action->setSubtitle(texts.action());
  QPointer<QWidget> anchor(row);
  // Copied because the entry is a reference that need not outlive this call, whereas the tap comes
  // later.
  const std::int64_t mapping = entry.mapping();
  QObject::connect(action, &VireoListTile::tapped, action, [action, index, mapping] {
    // The window is used as context, not the row, because any change to the settings can replace
    // the rows while the chooser is open. The guarded pointer becomes null when the window is
    // destroyed, and the choice is then dropped.
    QPointer<QWidget> context(action->window());
    openInputMappingModal(action, settingsMessages(action).action(), InputMapping(mapping),
                          [context, index](InputMapping chosen) {
                            if (!context) return;
                            changeHoldShortcuts(context, [index, chosen](List<HoldShortcut> list) {
                              // The list may have become shorter since the row was built. With two
                              // entries left, index 2 is out of range and the list is returned
                              // unchanged.
                              if (index >= list.size()) return list;
                              return list.replaced(index, list[index].withMapping(chosen.value));
                            });
                          });
  });
  layout->addWidget(action, 1);

  // A stored key this version cannot name is kept as it is, shown by its id.
  const std::optional<int> key = qtKeyOfHoldShortcut(entry.keyId());
  QString title = texts.key();
  // Key id 0 means that no key has been chosen yet, so it gets the plain title. Only a nonzero id
  // that has no Qt key is added in brackets, for example " (123)" for a stored 123.
  if (!key && entry.keyId() != 0) title += QStringLiteral(" (%1)").arg(entry.keyId());
  // The recorder starts with key 0 both for an entry without a key and for one whose key has no Qt
  // equivalent; the title is what tells the two apart.
  auto* recorder = new KeyRecorderListTile(
      SingleActivator{key.value_or(0)},
      [row, index](const SingleActivator& recorded) {
        // A hold shortcut is one key: the modifiers held with it are dropped.
        const qint64 id = holdShortcutIdOfQtKey(int(recorded.keyId));
        // Replaces the key id alone and keeps the entry's mapping, just as choosing a tool above
        // keeps the key.
        changeHoldShortcuts(row, [index, id](List<HoldShortcut> list) {
          if (index >= list.size()) return list;
          return list.replaced(index, list[index].withKeyId(id));
        });
      },
      title, row);
  recorder->setObjectName(QStringLiteral("holdShortcutKey"));
  layout->addWidget(recorder, 1);

  auto* remove = new QToolButton(row);
  remove->setObjectName(QStringLiteral("holdShortcutRemove"));
  remove->setAutoRaise(true);
  remove->setIcon(KitIcons::icon(KitIcons::Glyph::close, VireoTheme::of(parent).scheme.onSurfaceVariant));
  remove->setToolTip(texts.remove());
  // The row is the context object, so the connection ends with it. The click can lead to this very
  // button being replaced, which is why the old content must not be deleted on the spot.
  QObject::connect(remove, &QToolButton::clicked, row, [row, index] {
    // Removing an entry moves the later ones down by one, so removing index 1 of three turns index
    // 2 into 1. The rows have to be rebuilt afterwards to carry the right numbers.
    changeHoldShortcuts(row, [index](List<HoldShortcut> list) {
      if (index >= list.size()) return list;
      return list.removed(index);
    });
  });
  layout->addWidget(remove);
  return row;
}

QWidget* holdShortcutsContent(SettingsVireoContext context, const S& settings) {
  const AppLocalizations& texts = settingsMessages(context);
  auto* content = new QWidget(context);
  // The page's update finds the old content by this name, so the two strings have to stay the
  // same.
  content->setObjectName(QStringLiteral("holdShortcuts"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(16, 0, 16, 8);
  layout->setSpacing(16);
  auto* header = new QHBoxLayout;
  auto* description = new QLabel(texts.holdShortcutsDescription(), content);
  description->setWordWrap(true);
  QPalette palette = description->palette();
  palette.setColor(QPalette::WindowText, VireoTheme::of(context).scheme.onSurfaceVariant);
  description->setPalette(palette);
  header->addWidget(description, 1);
  auto* add = new QToolButton(content);
  add->setObjectName(QStringLiteral("holdShortcutAdd"));
  add->setAutoRaise(true);
  add->setIcon(KitIcons::icon(KitIcons::Glyph::plus, VireoTheme::of(context).scheme.onSurfaceVariant));
  add->setToolTip(texts.add());
  QObject::connect(add, &QToolButton::clicked, content, [content] {
    // No key yet, the hand tool.
    changeHoldShortcuts(content, [](List<HoldShortcut> list) {
      // Appending leaves the positions of the existing entries untouched. The new entry stays in
      // the list with key id 0 until a key is recorded for it.
      return list.appended(HoldShortcut(0, InputMapping::handTool));
    });
  });
  header->addWidget(add, 0, Qt::AlignTop);
  layout->addLayout(header);
  const List<HoldShortcut>& list = settings.inputConfiguration().holdShortcuts();
  // The loop index becomes the row's index in the stored list, so no entry may be skipped or
  // sorted here.
  for (std::size_t i = 0; i < list.size(); ++i) layout->addWidget(holdShortcutRow(content, i, list[i]));
  return content;
}

// An environment that brings its own registry takes precedence; without an environment, or with
// one that has none, the result is the registry from chordkit(). Rows and reset both ask here, so
// they act on the same one for the same context.
Chordkit& registryOf(SettingsVireoContext context) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  if (environment && environment->shortcuts) return *environment->shortcuts;
  return chordkit();
}

// The title is used twice, for the section and for its single entry. Both sections made here use
// the entry key "shortcuts", so it is the section's own key that tells them apart.
SettingsVireoSection<S> shortcutSection(SettingsVireoText title, QStringList ids) {
  SettingsVireoSection<S> section;
  section.titleBuilder = title;
  auto rows = std::make_shared<SettingsVireoCustomSetting<S>>();
  rows->titleBuilder = title;
  rows->key = QStringLiteral("shortcuts");
  // The ids are captured by value and the registry is looked up when the widget is built, as it
  // depends on the context.
  rows->builder = [ids](SettingsVireoContext context, const S&) -> QWidget* {
    return new KeyboardShortcutRows(registryOf(context), ids, context);
  };
  // The rows follow the registry, not the settings record.
  rows->update = [](QWidget*, SettingsVireoContext, const S&) {};
  section.settings.push_back(rows);
  return section;
}

std::shared_ptr<SettingsPageNode> buildKeyboardSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::keyboard);
  page->icon = settingsIcon(SettingsGlyph::keyboard);
  page->appBarBuilder = quilletSettingsAppBar;

  SettingsVireoSection<S> help;
  auto documentation = settingsEntry<SettingsVireoActionSetting<S>>(&AppLocalizations::shortcuts, nullptr,
                                                                   QStringLiteral("shortcuts"));
  documentation->icon = settingsIcon(SettingsGlyph::keyboard);
  documentation->onTap = [](SettingsVireoContext context) {
    openHelp(context, {QStringLiteral("shortcuts")}, QStringLiteral("keyboard"));
  };
  help.settings.push_back(documentation);
  page->sections.add(QStringLiteral("help"), help);

  SettingsVireoSection<S> hold;
  hold.titleBuilder = settingsMessage(&AppLocalizations::holdShortcuts);
  auto holdRows = settingsEntry<SettingsVireoCustomSetting<S>>(&AppLocalizations::holdShortcuts, nullptr,
                                                              QStringLiteral("list"));
  // Its content is built anew with every record, so the rows always show
  // the stored list; the old content goes later, as the change may come from
  // a click or a key inside it.
  holdRows->builder = [](SettingsVireoContext context, const S& settings) -> QWidget* {
    // The outer box stays in place while its content is exchanged, so the page keeps the same
    // widget for this entry throughout.
    auto* box = new QWidget(context);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holdShortcutsContent(box, settings));
    return box;
  };
  holdRows->update = [](QWidget* box, SettingsVireoContext, const S& settings) {
    // Only direct children are searched, as the content sits immediately inside the box.
    if (auto* old = box->findChild<QWidget*>(QStringLiteral("holdShortcuts"), Qt::FindDirectChildrenOnly)) {
      box->layout()->removeWidget(old);
      // The old content remains a child of the box until the event loop deletes it. Without its
      // name, a second update arriving before then finds the new content and not this one.
      old->setObjectName(QString());
      // Hidden at once, so that old and new content are not visible together while the deletion is
      // pending.
      old->hide();
      old->deleteLater();
    }
    box->layout()->addWidget(holdShortcutsContent(box, settings));
  };
  hold.settings.push_back(holdRows);
  page->sections.add(QStringLiteral("holdShortcuts"), hold);

  page->sections.add(QStringLiteral("general"),
                     shortcutSection(settingsMessage(&AppLocalizations::general), idsOf(kGeneralShortcuts)));
  // This title is a fixed word that ignores the context, unlike the general section's, which is
  // looked up in the texts.
  page->sections.add(QStringLiteral("project"),
                     shortcutSection([](SettingsVireoContext) { return QStringLiteral("Project"); },
                                     idsOf(kProjectShortcuts)));

  page->onReset = [](SettingsVireoContext context, const S&) {
    // Found first: the reset rebuilds the page around its button.
    Chordkit& registry = registryOf(context);
    // Takes just the hold shortcuts from the defaults. The rest of the input configuration, which
    // other input pages edit, keeps its current values.
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      return current.withInputConfiguration(
          current.inputConfiguration().withHoldShortcuts(defaults.inputConfiguration().holdShortcuts()));
    });
    // The registry is a store of its own, so it needs a separate reset. The task is detached and
    // not waited for, so this handler returns without knowing whether it has finished.
    detach(registry.resetToDefaults(), QStringLiteral("Reset keyboard shortcuts"));
  };
  return page;
}

}  // namespace

// Built on the first call and shared afterwards. The node therefore must not hold anything tied to
// one window; its callbacks receive the context they work in.
std::shared_ptr<SettingsPageNode> keyboardSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildKeyboardSettingsPage();
  return page;
}

}  // namespace quillet
