#pragma once

// The entries the input pages share: the tool a pointer input reaches, the
// command a repeated or multi-finger tap runs, the note on input delay and the
// help button of the shortcut sections.

#include <application/cubits/settings/input_configuration.h>
#include <application/views/settings/pages/page_entries.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

template <class V>
using InputConfigurationReader = std::function<V(const InputConfiguration&)>;
template <class V>
using InputConfigurationWriter = std::function<InputConfiguration(const InputConfiguration&, V)>;

using MappingSetting = SettingsVireoListSetting<QuilletSettings, std::int64_t>;
using OptionalMappingSetting = SettingsVireoListSetting<QuilletSettings, std::optional<std::int64_t>>;
using TapShortcutSetting = SettingsVireoListSetting<QuilletSettings, std::optional<QString>>;

// The active tool, the hand tool or tool bar positions 1 to 99.
std::shared_ptr<MappingSetting> inputMappingSetting(SettingsVireoText title, SettingsVireoIcon icon, QString key,
                                                    InputConfigurationReader<std::int64_t> read,
                                                    InputConfigurationWriter<std::int64_t> write);
// "None" (no mapping of its own), then the choices above.
std::shared_ptr<OptionalMappingSetting> optionalInputMappingSetting(
    SettingsVireoText title, QString key, InputConfigurationReader<std::optional<std::int64_t>> read,
    InputConfigurationWriter<std::optional<std::int64_t>> write);
// "None", a long press, or one of `projectInputShortcuts`.
std::shared_ptr<TapShortcutSetting> inputShortcutSetting(SettingsVireoText title, SettingsVireoIcon icon, QString key,
                                                         InputConfigurationReader<std::optional<QString>> read,
                                                         InputConfigurationWriter<std::optional<QString>> write);

// The ids of the shortcuts a tap may run, in the order they are offered.
const std::vector<QString>& projectInputShortcuts();

// "Double Left"; "Triple " is the same in every language, the name is not.
SettingsVireoText doubleName(SettingsMessage name);
SettingsVireoText tripleName(SettingsMessage name);

// The note that a repeated-tap shortcut delays that input's ordinary taps.
std::shared_ptr<SettingsVireoCustomSetting<QuilletSettings>> repeatedTapShortcutsNote();
// The help button beside the title of a shortcut section.
QWidget* shortcutsHelpHeader(SettingsVireoContext context, const QuilletSettings& settings);

}  // namespace quillet
