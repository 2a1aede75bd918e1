/*
 * Builds the settings entries that let a pointer input pick a tool or a tap pick a command, plus a
 * note and a help button for the same pages. A caller hands in a reader and a writer for one part
 * of the input configuration; a shared list builder wraps them into a value getter and a change
 * handler, and the public builders then add the options for their value type. A choice goes
 * through the settings cubit, where the writer turns the current configuration into the next one.
 * Labels are stored as functions of a context, so the text is looked up when it is needed.
 */
#include <application/views/settings/pages/input_settings_entries.h>

#include <application/api/open/help_links.h>
#include <application/views/settings/settings_icons.h>
#include <application/shortcuts/shortcut_definitions.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QLabel>
#include <QToolButton>

namespace quillet {

namespace {

using S = QuilletSettings;

// Callers with an optional value must spell out V: from std::nullopt or a plain QString the
// compiler would deduce that type and not the optional one. Without a subtitle the description
// builder stays null.
template <class V>
SettingsVireoOption<V> option(QString key, V value, SettingsVireoText title, SettingsVireoText subtitle = nullptr) {
  SettingsVireoOption<V> out;
  out.key = std::move(key);
  out.value = std::move(value);
  out.titleBuilder = std::move(title);
  out.descriptionBuilder = std::move(subtitle);
  return out;
}

// The 101 mappings as options of `V` (a mapping or an optional one).
template <class V>
std::vector<SettingsVireoOption<V>> mappingOptions() {
  std::vector<SettingsVireoOption<V>> options;
  options.push_back(option<V>(QStringLiteral("activeTool"), V(InputMapping::activeTool),
                              settingsMessage(&AppLocalizations::activeTool),
                              settingsMessage(&AppLocalizations::activeToolDescription)));
  options.push_back(option<V>(QStringLiteral("handTool"), V(InputMapping::handTool),
                              settingsMessage(&AppLocalizations::handTool),
                              settingsMessage(&AppLocalizations::handToolDescription)));
  // Positions count from 1 in the key and the label but from 0 in the stored value: "tool1" writes
  // 0 and "tool99" writes 98. Changing this offset would make stored mappings point at a
  // neighbouring tool.
  for (int position = 1; position <= 99; ++position) {
    // The position is captured by value, because the label is built after the loop has ended.
    options.push_back(option<V>(
        QStringLiteral("tool%1").arg(position), V(std::int64_t(position - 1)),
        [position](SettingsVireoContext c) { return settingsMessages(c).toolOnToolbarShort(position); },
        settingsMessage(&AppLocalizations::toolOnToolbarDescription)));
  }
  return options;
}

// Every entry writes into the holder's configuration as it is when the
// choice is made, so two quick changes on different rows both stay.
template <class V>
std::function<void(SettingsVireoContext, V)> changeOf(InputConfigurationWriter<V> write) {
  // Writer and value are captured by copy, as the handler is kept in an entry that outlives the
  // call that made it. The writer returns a whole configuration with its own part replaced, which
  // is why it is given the current one.
  return [write](SettingsVireoContext context, V value) {
    changeSettings(context, QStringLiteral("Change input configuration"), [write, value](SettingsCubit& cubit) {
      return cubit.changeInputConfiguration(write(cubit.state().inputConfiguration(), value));
    });
  };
}

// Sets up everything the list entries share but leaves the options empty; each caller must add its
// own before handing the entry out.
template <class V>
std::shared_ptr<SettingsVireoListSetting<S, V>> listSetting(SettingsVireoText title, SettingsVireoIcon icon,
                                                            QString key, InputConfigurationReader<V> read,
                                                            InputConfigurationWriter<V> write) {
  auto setting = std::make_shared<SettingsVireoListSetting<S, V>>();
  setting->titleBuilder = std::move(title);
  setting->icon = std::move(icon);
  setting->key = std::move(key);
  // Found by its title, never by one of its many options.
  setting->excludeOptionsFromSearch = true;
  // Read from the settings passed in at each call, so the entry itself holds no copy of the chosen
  // value.
  setting->value = [read](const S& s) { return read(s.inputConfiguration()); };
  setting->onChanged = changeOf<V>(std::move(write));
  return setting;
}

// Compares the ids one by one, case included, and gives null when no definition matches, which the
// caller has to check.
const ShortcutDefinition* definitionOf(const QString& id) {
  for (const ShortcutDefinition& definition : applicationShortcutDefinitions()) {
    if (definition.id == id) return &definition;
  }
  return nullptr;
}

}  // namespace

// The value is not optional here, so there is no "none" choice and the reader must always produce
// a mapping.
std::shared_ptr<MappingSetting> inputMappingSetting(SettingsVireoText title, SettingsVireoIcon icon, QString key,
                                                    InputConfigurationReader<std::int64_t> read,
                                                    InputConfigurationWriter<std::int64_t> write) {
  auto setting = listSetting<std::int64_t>(std::move(title), std::move(icon), std::move(key), std::move(read),
                                           std::move(write));
  setting->options = mappingOptions<std::int64_t>();
  return setting;
}

std::shared_ptr<OptionalMappingSetting> optionalInputMappingSetting(
    SettingsVireoText title, QString key, InputConfigurationReader<std::optional<std::int64_t>> read,
    InputConfigurationWriter<std::optional<std::int64_t>> write) {
  auto setting = listSetting<std::optional<std::int64_t>>(std::move(title), settingsIcon(SettingsGlyph::mouse),
                                                          std::move(key), std::move(read), std::move(write));
  // "None" is an empty optional, which is distinct from 0: a stored 0 is the first tool bar
  // position.
  setting->options.push_back(option<std::optional<std::int64_t>>(QStringLiteral("none"), std::nullopt,
                                                                 settingsMessage(&AppLocalizations::none)));
  // The temporary vector lives until the loop ends, so its options can be moved out instead of
  // copied.
  for (auto& mapping : mappingOptions<std::optional<std::int64_t>>()) setting->options.push_back(std::move(mapping));
  return setting;
}

std::shared_ptr<TapShortcutSetting> inputShortcutSetting(SettingsVireoText title, SettingsVireoIcon icon, QString key,
                                                         InputConfigurationReader<std::optional<QString>> read,
                                                         InputConfigurationWriter<std::optional<QString>> write) {
  auto setting = listSetting<std::optional<QString>>(std::move(title), std::move(icon), std::move(key),
                                                     std::move(read), std::move(write));
  setting->options.push_back(
      option<std::optional<QString>>(QStringLiteral("none"), std::nullopt, settingsMessage(&AppLocalizations::none)));
  // This value is no shortcut id and has no definition to look up, so it is added by hand with its
  // own label, ahead of the ids.
  setting->options.push_back(option<std::optional<QString>>(QStringLiteral("long_press"), QStringLiteral("long_press"),
                                                            settingsMessage(&AppLocalizations::longPress)));
  // An id without a definition is left out silently, so a renamed shortcut disappears from this
  // list until the id below is renamed too.
  for (const QString& id : projectInputShortcuts()) {
    const ShortcutDefinition* definition = definitionOf(id);
    if (!definition) continue;
    // The label builder keeps its own copy of the definition, so it does not depend on the pointer
    // staying valid.
    const ShortcutDefinition copy = *definition;
    setting->options.push_back(option<std::optional<QString>>(
        id, id, [copy](SettingsVireoContext c) { return getLocalizedName(copy, c); }));
  }
  return setting;
}

// Built on the first call and shared afterwards, so the returned reference stays valid while the
// program runs. The 17 named ids come first, then the ten tool ids, 27 in all.
const std::vector<QString>& projectInputShortcuts() {
  static const std::vector<QString> ids = [] {
    std::vector<QString> out;
    for (const char* id : {"search", "undo", "redo", "background", "save", "change_path", "zoom_in", "zoom_out",
                           "reset_zoom", "rotate_left", "rotate_right", "full_screen", "hide_ui", "next_page",
                           "previous_page", "select_all", "paste"}) {
      out.push_back(QString::fromLatin1(id));
    }
    // These ids count from 0, "tool_0" to "tool_9", unlike the mapping keys above, which start at
    // "tool1".
    for (int tool = 0; tool <= 9; ++tool) out.push_back(QStringLiteral("tool_%1").arg(tool));
    return out;
  }();
  return ids;
}

// Keeps a pointer to the message method and calls it on the texts of the context given later, so
// one builder serves whichever language is in use then.
SettingsVireoText doubleName(SettingsMessage name) {
  return [name](SettingsVireoContext c) {
    const AppLocalizations& texts = settingsMessages(c);
    return texts.double_() + QLatin1Char(' ') + (texts.*name)();
  };
}

SettingsVireoText tripleName(SettingsMessage name) {
  return [name](SettingsVireoContext c) { return QStringLiteral("Triple ") + (settingsMessages(c).*name)(); };
}

// One entry is created on the first call and returned to each caller, so a change made to it
// through one page would show on the others.
std::shared_ptr<SettingsVireoCustomSetting<S>> repeatedTapShortcutsNote() {
  static const auto note = [] {
    auto entry = settingsEntry<SettingsVireoCustomSetting<S>>(&AppLocalizations::repeatedTapShortcuts, nullptr,
                                                             QStringLiteral("inputDelayNote"));
    entry->builder = [](SettingsVireoContext context, const S&) -> QWidget* {
      auto* text = new QLabel(settingsMessages(context).repeatedTapShortcutsDescription(), context);
      text->setObjectName(QStringLiteral("inputDelayNote"));
      text->setWordWrap(true);
      text->setContentsMargins(16, 8, 16, 8);
      return text;
    };
    // Sets the text again on the existing label, without reading the settings. A row that is not a
    // label is left alone.
    entry->update = [](QWidget* row, SettingsVireoContext context, const S&) {
      if (auto* text = qobject_cast<QLabel*>(row)) text->setText(settingsMessages(context).repeatedTapShortcutsDescription());
    };
    return entry;
  }();
  return note;
}

QWidget* shortcutsHelpHeader(SettingsVireoContext context, const S&) {
  auto* button = new QToolButton(context);
  button->setObjectName(QStringLiteral("shortcutsHelp"));
  button->setAutoRaise(true);
  button->setToolTip(settingsMessages(context).help());
  button->setIcon(KitIcons::icon(KitIcons::Glyph::info, VireoTheme::of(context).scheme.onSurfaceVariant));
  // The button is also the connection's context object, so the handler cannot run once the button
  // is destroyed and the captured pointer is valid whenever it does.
  QObject::connect(button, &QToolButton::clicked, button,
                   [button] { openHelp(button, {QStringLiteral("shortcuts")}, QStringLiteral("configure")); });
  return button;
}

}  // namespace quillet
