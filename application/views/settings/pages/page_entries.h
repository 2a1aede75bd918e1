#pragma once

#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/settings/settings_frame.h>

#include <type_traits>

namespace quillet {

// Short ways for the pages to declare their entries: a message of the
// catalogue, the field it reads and the holder's operation that changes it.
using SettingsMessage = QString (AppLocalizations::*)() const;

// The option keys of the record's enumerations: the constants' names.
template <class E>
  requires std::is_enum_v<E>
QString settingsVireoEnumName(E value) {
  // toString gives "ToolbarPosition.inline".
  return toString(value).section(QLatin1Char('.'), -1);
}

template <class S>
std::shared_ptr<S> settingsEntry(SettingsMessage title, SettingsMessage help = nullptr,
                                 std::optional<QString> key = std::nullopt) {
  auto entry = std::make_shared<S>();
  entry->titleBuilder = settingsMessage(title);
  if (help) entry->helpBuilder = settingsMessage(help);
  entry->key = std::move(key);
  return entry;
}

// A switch over one field, changed through `change`.
inline std::shared_ptr<SettingsVireoBoolSetting<QuilletSettings>> switchEntry(
    SettingsMessage title, SettingsMessage help, std::function<bool(const QuilletSettings&)> read,
    QCoro::Task<> (SettingsCubit::*change)(bool), std::optional<QString> key = std::nullopt) {
  auto entry = settingsEntry<SettingsVireoBoolSetting<QuilletSettings>>(title, help, std::move(key));
  entry->value = std::move(read);
  entry->onChanged = [change](SettingsVireoContext context, bool value) {
    changeSettings(context, QStringLiteral("Change setting"),
                   [change, value](SettingsCubit& cubit) { return (cubit.*change)(value); });
  };
  return entry;
}

// A choice over an enumeration's values, labelled by `label`.
template <class E>
std::shared_ptr<SettingsVireoEnumSetting<QuilletSettings, E>> choiceEntry(
    SettingsMessage title, SettingsMessage help, std::vector<E> values, std::function<E(const QuilletSettings&)> read,
    QCoro::Task<> (SettingsCubit::*change)(E), std::function<QString(SettingsVireoContext, const E&)> label,
    std::optional<QString> key = std::nullopt) {
  auto entry = settingsEntry<SettingsVireoEnumSetting<QuilletSettings, E>>(title, help, std::move(key));
  entry->values = std::move(values);
  entry->value = std::move(read);
  entry->optionTitle = std::move(label);
  entry->onChanged = [change](SettingsVireoContext context, E value) {
    changeSettings(context, QStringLiteral("Change setting"),
                   [change, value](SettingsCubit& cubit) { return (cubit.*change)(value); });
  };
  return entry;
}

}  // namespace quillet
