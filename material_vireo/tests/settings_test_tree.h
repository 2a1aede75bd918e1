/*
 * Builds a small settings tree over a plain record, for tests that need known titles, keys and
 * values. Small helpers wrap fixed strings as title builders and fill in options; the tree
 * function then makes the settings, groups them into sections and pages, and returns the whole.
 * Each setting reads the record through a getter and none of them writes to it, so a test that
 * wants to see a change sets its own handler.
 */
#pragma once

#include <material_vireo/settings/settings_vireo_settings.h>
#include <material_vireo/settings/settings_vireo_tree.h>

#include <optional>
#include <vector>

namespace quillet::settings_test {

enum class Startup { never, always };
// Gives the same names as the keys of the Startup options in the tree below.
inline QString settingsVireoEnumName(Startup value) {
  return value == Startup::never ? QStringLiteral("never") : QStringLiteral("always");
}

// A small settings record and the tree the kit's tests search and show.
struct TestSettings {
  bool dark = false;
  // Read by two rows, Startup and Autosave choice, so changing it changes what both show.
  Startup startup = Startup::never;
  double scale = 1.0;
  std::vector<QString> panels;
  // Empty is a value with an option of its own, not a missing answer.
  std::optional<QString> choice;
  bool showHidden = false;
  bool invert = false;
  double sensitivity = 1.0;
};

// The string is copied into the builder, so the pointer need not outlive this call. The context is
// ignored, so the text is the same wherever it is shown.
inline SettingsVireoText text(const char* t) {
  return [s = QString::fromUtf8(t)](SettingsVireoContext) { return s; };
}

template <class S>
std::shared_ptr<S> titled(const char* title) {
  auto setting = std::make_shared<S>();
  setting->titleBuilder = text(title);
  return setting;
}

template <class V>
SettingsVireoOption<V> option(const char* key, V value, const char* title) {
  SettingsVireoOption<V> o;
  o.key = QString::fromUtf8(key);
  o.value = std::move(value);
  o.titleBuilder = text(title);
  return o;
}

using T = TestSettings;

// general: appearance (Dark mode, Startup, a hidden list, Scale), input
//          (Panels excluded from search, Choice, Autosave choice); sub-page advanced.
// inputs: mouse (Sensitivity, Invert).  behaviors: main (Autosave).
// secret: disabled, with a sub-page.
inline SettingsVireoTree<T> testTree() {
  // Every call makes new setting objects, so a test can replace a description or a handler without
  // touching another test's tree. Copies of one returned tree still share them, as they are held
  // by shared pointers.
  SettingsVireoTree<T> tree;

  auto dark = titled<SettingsVireoBoolSetting<T>>("Dark mode");
  dark->key = QStringLiteral("darkMode");
  dark->descriptionBuilder = text("Use dark colours");
  dark->helpBuilder = text("Switches the theme");
  dark->value = [](const T& s) { return s.dark; };

  auto startup = titled<SettingsVireoListSetting<T, Startup>>("Startup");
  startup->options = {option("never", Startup::never, "Never"), option("always", Startup::always, "Always")};
  startup->value = [](const T& s) { return s.startup; };

  auto hidden = titled<SettingsVireoListSetting<T, int>>("Hidden thing");
  hidden->options = {option("ghost", 1, "Ghost")};
  hidden->value = [](const T&) { return 1; };
  // Follows the record on each call; showHidden starts as false, so the row is disabled until a
  // test sets it.
  hidden->enabled = [](SettingsVireoContext, const T& s) { return std::optional<bool>(s.showHidden); };

  auto scale = titled<SettingsVireoEnumSetting<T, double>>("Scale");
  scale->values = {1.0, 1.5};
  scale->value = [](const T& s) { return s.scale; };
  // 1.0 becomes "1x" and 1.5 becomes "1.5x", since QString::number drops trailing zeros.
  scale->optionTitle = [](SettingsVireoContext, const double& v) { return QString::number(v) + QStringLiteral("x"); };

  auto panels = titled<SettingsVireoMultiSelectSetting<T, QString>>("Panels");
  // Key, value and title all differ here, so a test can tell which of the three a piece of code
  // used.
  panels->options = {option("slider", QStringLiteral("A"), "Slider"), option("field", QStringLiteral("B"), "Field"),
                     option("buttons", QStringLiteral("C"), "Buttons")};
  panels->excludeOptionsFromSearch = true;
  panels->values = [](const T& s) { return s.panels; };
  panels->emptyLabel = text("Nothing");

  auto choice = titled<SettingsVireoListSetting<T, std::optional<QString>>>("Choice");
  // The first option holds an empty optional, so an unset choice matches it. A string other than
  // "1" matches neither option.
  choice->options = {option("none", std::optional<QString>(), "No choice"),
                     option("one", std::optional<QString>(QStringLiteral("1")), "One")};
  choice->value = [](const T& s) { return s.choice; };

  auto autosaveChoice = titled<SettingsVireoListSetting<T, Startup>>("Autosave choice");
  autosaveChoice->options = {option("never", Startup::never, "Never"), option("always", Startup::always, "Always")};
  autosaveChoice->value = [](const T& s) { return s.startup; };

  auto general = std::make_shared<SettingsVireoPage<T>>();
  general->titleBuilder = text("General");
  // Tests fetch settings by their index in the section, such as 1 for Startup, and cast them to a
  // concrete type. Reordering this list or the other sections' lists breaks them.
  general->sections.add(QStringLiteral("appearance"), {text("Appearance"), {dark, startup, hidden, scale}});
  general->sections.add(QStringLiteral("input"), {{}, {panels, choice, autosaveChoice}});

  auto speed = titled<SettingsVireoBoolSetting<T>>("Mouse speed");
  // Neither word occurs in the title, so only a search that looks at keywords can find this row by
  // them.
  speed->keywords = {QStringLiteral("pointer"), QStringLiteral("cursor")};
  speed->value = [](const T&) { return false; };
  auto advanced = std::make_shared<SettingsVireoPage<T>>();
  advanced->titleBuilder = text("Advanced");
  advanced->sections.add(QStringLiteral("more"), {{}, {speed}});
  general->subPages.add(QStringLiteral("advanced"), advanced);

  auto sensitivity = titled<SettingsVireoSliderSetting<T>>("Sensitivity");
  sensitivity->value = [](const T& s) { return s.sensitivity; };
  sensitivity->min = 0.1;
  sensitivity->max = 5;
  sensitivity->defaultValue = 1;
  auto invert = titled<SettingsVireoBoolSetting<T>>("Invert");
  invert->value = [](const T& s) { return s.invert; };
  auto inputs = std::make_shared<SettingsVireoPage<T>>();
  inputs->titleBuilder = text("Inputs");
  inputs->sections.add(QStringLiteral("mouse"), {text("Mouse"), {sensitivity, invert}});

  auto autosave = titled<SettingsVireoBoolSetting<T>>("Autosave");
  autosave->value = [](const T&) { return true; };
  auto behaviors = std::make_shared<SettingsVireoPage<T>>();
  behaviors->titleBuilder = text("Behaviors");
  behaviors->sections.add(QStringLiteral("main"), {{}, {autosave}});

  // The child sets no condition of its own; the page that is always disabled is its parent.
  auto secretChild = std::make_shared<SettingsVireoPage<T>>();
  secretChild->titleBuilder = text("Secret child");
  auto secret = std::make_shared<SettingsVireoPage<T>>();
  secret->titleBuilder = text("Secret");
  secret->enabled = [](SettingsVireoContext, const T&) { return std::optional<bool>(false); };
  secret->subPages.add(QStringLiteral("child"), secretChild);

  tree.pages.add(QStringLiteral("general"), general);
  tree.pages.add(QStringLiteral("inputs"), inputs);
  tree.pages.add(QStringLiteral("behaviors"), behaviors);
  tree.pages.add(QStringLiteral("secret"), secret);
  return tree;
}

}  // namespace quillet::settings_test
