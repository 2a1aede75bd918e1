/*
 * Builds the settings page for the look and language of the program as one section of entries, and
 * hands out one shared node for it. An entry pairs a read of one field of the settings record with
 * a change that goes through changeSettings to an operation of SettingsCubit. The entry functions
 * run while the page is built; their lambdas run later with the context they are given, which is
 * why translated texts are looked up inside them. For the design and the language the value ""
 * means following the system, while the option for it has the key "system". Reset takes its own
 * path through resetSettingsPage and names the fields again.
 */
#include <application/i18n/locale_names.h>
#include <application/theme/theme.h>
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <material_vireo/widgets/theme_box.h>
#include <vireo_core/locale/locale_tag.h>

namespace quillet {

namespace {

using S = QuilletSettings;

// The languages of the interface, as tags, in the order offered.
const char* const kInterfaceLanguages[] = {"af", "ar", "ca", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he",
                                           "hi", "hu", "id", "it", "ja", "ko", "nl", "no", "or", "pl", "pt", "pt-BR",
                                           "ro", "ru", "sr", "sv", "th", "tr", "uk", "vi", "zh-Hant", "zh"};

// "" is the system's language; a tag is named in the interface's language.
QString localeName(SettingsVireoContext context, const QString& tag) {
  if (tag.isEmpty()) return settingsMessages(context).systemLocale();
  // Without a context the name is given in English. With one, the language comes from the widget's
  // locale, so the same tag can read differently after the interface language changes.
  return localeDisplayName(tag, context ? context->locale().name() : QStringLiteral("en"));
}

// Key and value are separate because the system options need an empty value but still a key:
// designEntry and localeEntry pass "system" and QString(). For their other options both are the
// same text.
SettingsVireoOption<QString> textOption(QString key, QString value, SettingsVireoText title) {
  SettingsVireoOption<QString> option;
  option.key = std::move(key);
  option.value = std::move(value);
  option.titleBuilder = std::move(title);
  return option;
}

// Light is the answer when there is no environment or its systemBrightness is unset; both are
// tested before the call.
WindowBrightness systemBrightnessOf(SettingsVireoContext context) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  return environment && environment->systemBrightness ? environment->systemBrightness() : WindowBrightness::light;
}

// Follows the system, or light or dark: applied to the window first, then
// stored (also when unchanged).
auto themeEntry() {
  auto theme = settingsEntry<SettingsVireoEnumSetting<S, ThemeMode>>(&AppLocalizations::theme);
  theme->values = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
  theme->value = [](const S& s) { return s.theme(); };
  theme->optionTitle = [](SettingsVireoContext context, const ThemeMode& mode) {
    const AppLocalizations& l = settingsMessages(context);
    // The system case breaks out so that the return below serves it and also a value outside the
    // enumeration. Without a default label the compiler can warn when a mode is added.
    switch (mode) {
      case ThemeMode::light: return l.lightTheme();
      case ThemeMode::dark: return l.darkTheme();
      case ThemeMode::system: break;
    }
    return l.systemTheme();
  };
  theme->onChanged = [](SettingsVireoContext context, ThemeMode mode) {
    // Read when the choice is made and captured by value, so the operation needs no widget.
    // ThemeMode::system alone does not tell light from dark.
    const AppearanceContext appearance{systemBrightnessOf(context)};
    changeSettings(context, QStringLiteral("Change theme"),
                   [mode, appearance](SettingsCubit& cubit) { return cubit.changeTheme(mode, appearance); });
  };
  return theme;
}

// The designs, each with a small preview of its light theme.
auto designEntry() {
  auto design = settingsEntry<SettingsVireoListSetting<S, QString>>(&AppLocalizations::design,
                                                                   &AppLocalizations::designDescription,
                                                                   QStringLiteral("design"));
  // A record whose design is "" equals this option's value.
  design->options.push_back(textOption(QStringLiteral("system"), QString(), settingsMessage(&AppLocalizations::systemTheme)));
  // Names are shown untranslated, so the title lambda ignores its context. Both lambdas copy the
  // name because they outlive this turn of the loop.
  for (const QString& name : getThemes()) {
    SettingsVireoOption<QString> option = textOption(name, name, [name](SettingsVireoContext) { return name; });
    option.iconBuilder = [name](SettingsVireoContext context) -> QWidget* {
      // The theme data is fetched when the icon is built, not when the page is, and a call makes a
      // new widget.
      return new ThemeBox(getThemeData(name, false).scheme, context);
    };
    design->options.push_back(std::move(option));
  }
  design->value = [](const S& s) { return s.design(); };
  design->onChanged = [](SettingsVireoContext context, QString name) {
    // The value is passed on as it is: the system option calls changeDesign with an empty name.
    changeSettings(context, QStringLiteral("Change design"),
                   [name](SettingsCubit& cubit) { return cubit.changeDesign(name); });
  };
  return design;
}

// The languages of the interface; "" follows the system.
auto localeEntry() {
  auto locale = settingsEntry<SettingsVireoListSetting<S, QString>>(&AppLocalizations::locale, nullptr,
                                                                   QStringLiteral("locale"));
  locale->options.push_back(textOption(QStringLiteral("system"), QString(), settingsMessage(&AppLocalizations::systemLocale)));
  for (const char* language : kInterfaceLanguages) {
    const QString tag = QString::fromLatin1(language);
    // The title is worked out when asked for, because the page is kept for the run and the
    // interface language may change meanwhile.
    locale->options.push_back(textOption(tag, tag, [tag](SettingsVireoContext context) { return localeName(context, tag); }));
  }
  locale->value = [](const S& s) { return s.localeTag(); };
  locale->onChanged = [](SettingsVireoContext context, QString tag) {
    // Only a tag of the list selects a language; "" follows the system.
    std::optional<LocaleTag> chosen;
    // Whole texts are compared, so "pt" and "pt-BR" stay apart, and "pt-br" would match neither
    // and leave chosen empty. The tags are distinct, so at most one turn assigns it.
    for (const char* language : kInterfaceLanguages) {
      if (tag == QString::fromLatin1(language)) chosen = LocaleTag::parse(tag);
    }
    changeSettings(context, QStringLiteral("Change language"),
                   [chosen](SettingsCubit& cubit) { return cubit.changeLocale(chosen); });
  };
  return locale;
}

// choiceEntry fits here because changePlatformTheme takes just the new value; themeEntry is
// written out since changeTheme also needs the appearance.
auto platformThemeEntry() {
  // The enumeration must be named: the compiler cannot deduce it from a lambda passed for a
  // std::function.
  auto platform = choiceEntry<PlatformTheme>(
      &AppLocalizations::platformTheme, &AppLocalizations::platformThemeDescription,
      {PlatformTheme::system, PlatformTheme::mobile, PlatformTheme::desktop},
      [](const S& s) { return s.platformTheme(); }, &SettingsCubit::changePlatformTheme,
      [](SettingsVireoContext context, const PlatformTheme& value) {
        const AppLocalizations& l = settingsMessages(context);
        switch (value) {
          case PlatformTheme::mobile: return l.mobile();
          case PlatformTheme::desktop: return l.desktop();
          case PlatformTheme::system: break;
        }
        return l.systemTheme();
      });
  return platform;
}

// Two labels are borrowed: desktop uses the text of the platform choice and system that of the
// theme, so rewording those messages changes this entry too.
auto densityEntry() {
  auto density = choiceEntry<ThemeDensity>(
      &AppLocalizations::density, &AppLocalizations::densityDescription,
      {ThemeDensity::system, ThemeDensity::maximize, ThemeDensity::desktop, ThemeDensity::compact,
       ThemeDensity::comfortable, ThemeDensity::standard},
      [](const S& s) { return s.density(); }, &SettingsCubit::changeDensity,
      [](SettingsVireoContext context, const ThemeDensity& value) {
        const AppLocalizations& l = settingsMessages(context);
        switch (value) {
          case ThemeDensity::maximize: return l.densityMaximize();
          case ThemeDensity::desktop: return l.desktop();
          case ThemeDensity::compact: return l.compact();
          case ThemeDensity::comfortable: return l.comfortable();
          case ThemeDensity::standard: return l.standard();
          case ThemeDensity::system: break;
        }
        return l.systemTheme();
      });
  return density;
}

// The switches: high contrast and, as the program runs in a desktop window of
// its own, the title bar.
void addContrastAndTitleBar(SettingsVireoSection<S>& content) {
  content.settings.push_back(switchEntry(
      &AppLocalizations::highContrast, &AppLocalizations::highContrastDescription,
      [](const S& s) { return s.highContrast(); }, &SettingsCubit::changeHighContrast));
  content.settings.push_back(switchEntry(&AppLocalizations::nativeTitleBar,
                                         &AppLocalizations::nativeTitleBarDescription,
                                         [](const S& s) { return s.nativeTitleBar(); },
                                         &SettingsCubit::changeNativeTitleBar));
}

// Starts from the current record and replaces the seven fields edited on this page; other fields
// keep their values. An entry added to the page needs its own call here, or reset would pass over
// it.
void resetPersonalization(SettingsVireoContext context) {
  resetSettingsPage(context, [](const S& current, const S& defaults) {
    return current.withTheme(defaults.theme())
        .withDensity(defaults.density())
        .withDesign(defaults.design())
        .withLocaleTag(defaults.localeTag())
        .withPlatformTheme(defaults.platformTheme())
        .withHighContrast(defaults.highContrast())
        .withNativeTitleBar(defaults.nativeTitleBar());
  });
}

std::shared_ptr<SettingsPageNode> buildPersonalizationSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::personalization);
  page->icon = settingsIcon(SettingsGlyph::personalization);
  page->appBarBuilder = quilletSettingsAppBar;

  SettingsVireoSection<S> content;
  content.settings.push_back(themeEntry());
  content.settings.push_back(designEntry());
  content.settings.push_back(localeEntry());
  content.settings.push_back(platformThemeEntry());
  content.settings.push_back(densityEntry());
  addContrastAndTitleBar(content);
  // The section is handed over complete, so new entries belong above this line.
  page->sections.add(QStringLiteral("content"), content);
  page->onReset = [](SettingsVireoContext context, const S&) { resetPersonalization(context); };
  return page;
}

}  // namespace

// The first call builds the node and later calls return the same pointer; the language guarantees
// a single initialisation even with several threads. As the node is shared, callbacks must use the
// context passed to them and not keep one.
std::shared_ptr<SettingsPageNode> personalizationSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildPersonalizationSettingsPage();
  return page;
}

}  // namespace quillet
