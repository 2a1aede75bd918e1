/*
 * Builds the node of the behaviors settings page: rows for autosave, startup, viewport, rendering
 * and step sizes, a section for imports, and the persistence page beneath it. The node holds
 * builders and callbacks rather than values, so a row reads the settings record it is handed, and
 * a changed value ends in a SettingsCubit method. One autosave choice stands for three stored
 * fields, which a pair of functions reads and writes. The slider rows share one spec type, whose
 * callbacks convert between stored and shown units.
 */
#include <application/views/settings/pages/page_entries.h>

#include <application/dialogs/collaboration/collaboration_options_dialog.h>
#include <application/views/settings/settings_environment.h>
#include <async_state/async/detach.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_icons.h>
#include <application/views/settings/settings_page.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QLabel>

#include <cmath>

namespace quillet {

namespace {

using S = QuilletSettings;

// How autosave behaves; never stored, read from and written to three fields.
enum class AutosaveMode { enabled, delayed, showSaveButton, disabled };

// Several of the fields can be set at once, so the order of the tests decides: autosave off hides
// the other two, and the delay wins over the save button. With all three true, the result is
// `delayed`.
AutosaveMode readAutosaveMode(const S& s) {
  if (!s.autosave()) return AutosaveMode::disabled;
  if (s.delayedAutosave()) return AutosaveMode::delayed;
  if (s.showSaveButton()) return AutosaveMode::showSaveButton;
  return AutosaveMode::enabled;
}

// Not a coroutine itself: it hands back the cubit's own task for the caller to run. The two modes
// between plain on and off pass std::nullopt as the first argument instead of true, and only
// `delayed` passes a second one.
QCoro::Task<> writeAutosaveMode(SettingsCubit& cubit, AutosaveMode mode) {
  switch (mode) {
    case AutosaveMode::enabled: return cubit.changeAutosave(true);
    case AutosaveMode::delayed: return cubit.changeAutosave(std::nullopt, true);
    case AutosaveMode::showSaveButton: return cubit.changeAutosave(std::nullopt);
    case AutosaveMode::disabled: break;
  }
  return cubit.changeAutosave(false);
}

// V is deduced from `value`, so an empty choice must be passed as a typed std::optional, not as
// std::nullopt. The key is read as Latin-1 and is not translated.
template <class V>
SettingsVireoOption<V> behaviorOption(const char* key, V value, SettingsMessage title,
                                      SettingsMessage description = nullptr) {
  SettingsVireoOption<V> option;
  option.key = QString::fromLatin1(key);
  option.value = std::move(value);
  option.titleBuilder = settingsMessage(title);
  // Without a description the builder stays unset; a null message must not reach settingsMessage
  // here.
  if (description) option.descriptionBuilder = settingsMessage(description);
  return option;
}

// The page's sliders: written when a change ends, never during a drag; a
// typed value is taken as typed, except that one at or below zero (which no
// step or scale can be) is raised to the slider's minimum.
struct BehaviorSlider {
  SettingsMessage title;
  SettingsMessage subtitle = nullptr;
  // In shown units, not stored ones. `min` must be above zero, since it also replaces a typed
  // value that is zero or negative.
  double min, max, defaultValue;
  QString label;
  // Returns the value in shown units; `write` takes the same units back. A setting stored as a
  // fraction is therefore multiplied by 100 in one and divided by 100 in the other, and the two
  // must stay inverse.
  std::function<double(const S&)> read;
  std::function<QCoro::Task<>(SettingsCubit&, double)> write;
};

// Turns a spec into a row with two callbacks: `builder` makes the slider, and `update` brings an
// existing one to a newer record. Both hold the spec through a shared pointer, because they run
// long after this function has returned.
std::shared_ptr<SettingsVireoCustomSetting<S>> behaviorSliderEntry(BehaviorSlider spec) {
  auto entry = settingsEntry<SettingsVireoCustomSetting<S>>(spec.title);
  if (spec.subtitle) entry->descriptionBuilder = settingsMessage(spec.subtitle);
  // The spec is moved from here on, so its title and subtitle have to be read above this line.
  auto shared = std::make_shared<BehaviorSlider>(std::move(spec));
  entry->builder = [shared](SettingsVireoContext context, const S& settings) -> QWidget* {
    ExactSliderOptions options;
    options.header = (settingsMessages(context).*shared->title)();
    if (shared->subtitle) {
      // Below the slider, wrapped: a long description must not widen the page.
      auto* text = new QLabel((settingsMessages(context).*shared->subtitle)());
      text->setWordWrap(true);
      options.bottom = text;
    }
    options.min = shared->min;
    options.max = shared->max;
    options.defaultValue = shared->defaultValue;
    // Whole steps without decimals suit units such as seconds, degrees and percent. This is why a
    // fraction like 0.5 is shown as 50.
    options.step = 1;
    options.fractionDigits = 0;
    options.label = shared->label;
    options.fieldWidth = 80;
    options.clamp = false;
    options.contentPadding = QMargins(16, 4, 16, 4);
    auto* slider = new ExactSlider(shared->read(settings), options, context);
    // For the image scale (1 to 100), a typed 0 becomes 1, the slider is set to 1 and the write
    // receives 1; a typed 250 stays 250 and is written as 2.5. The slider is also the connection's
    // context object, so the handler goes away with it.
    QObject::connect(slider, &ExactSlider::changeEnded, slider, [slider, shared](double value) {
      const double stored = value <= 0 ? shared->min : value;
      if (stored != value) slider->setValue(stored);
      changeSettings(slider, QStringLiteral("Change setting"),
                     [shared, stored](SettingsCubit& cubit) { return shared->write(cubit, stored); });
    });
    return slider;
  };
  // Sets the value on the slider already shown instead of building a new one. The cast skips a row
  // that is not an ExactSlider.
  entry->update = [shared](QWidget* row, SettingsVireoContext, const S& settings) {
    if (auto* slider = qobject_cast<ExactSlider*>(row)) slider->setValue(shared->read(settings));
  };
  return entry;
}

// What the autosave choice offers and writes.
auto autosaveEntry() {
  // The key is given explicitly, as are the option keys below, so none of them depends on the
  // translated title.
  auto autosave = settingsEntry<SettingsVireoListSetting<S, AutosaveMode>>(&AppLocalizations::autosave, nullptr,
                                                                          QStringLiteral("autosave"));
  autosave->keywordsBuilder = [](SettingsVireoContext context) { return QStringList{settingsMessages(context).save()}; };
  autosave->options = {
      behaviorOption("enabled", AutosaveMode::enabled, &AppLocalizations::yes,
                     &AppLocalizations::autosaveEnabledDescription),
      behaviorOption("delayed", AutosaveMode::delayed, &AppLocalizations::delay,
                     &AppLocalizations::autosaveDelayedDescription),
      behaviorOption("showSaveButton", AutosaveMode::showSaveButton, &AppLocalizations::yesButShowButtons,
                     &AppLocalizations::autosaveShowButtonDescription),
      behaviorOption("disabled", AutosaveMode::disabled, &AppLocalizations::no,
                     &AppLocalizations::autosaveDisabledDescription)};
  // The row's value is computed from the three fields each time it is asked for, so a change made
  // to them elsewhere shows up as the matching mode.
  autosave->value = readAutosaveMode;
  autosave->onChanged = [](SettingsVireoContext context, AutosaveMode mode) {
    changeSettings(context, QStringLiteral("Change autosave"),
                   [mode](SettingsCubit& cubit) { return writeAutosaveMode(cubit, mode); });
  };
  return autosave;
}

// The autosave delay, enabled only while autosave waits.
auto autosaveDelayEntry() {
  auto delay = behaviorSliderEntry({&AppLocalizations::autosaveDelay, nullptr, 1, 10, 3, QString(),
                                    [](const S& s) { return double(s.autosaveDelaySeconds()); },
                                    [](SettingsCubit& cubit, double seconds) {
                                      // The whole part; the holder keeps it within 1..3600.
                                      const double whole = std::floor(std::min(seconds, 1e9));
                                      // The cap at 1e9 comes before the cast because converting a
                                      // double too large for std::int64_t is undefined behavior. A
                                      // typed 4.7 is passed on as 4, and 0.5 as 0, which is left
                                      // to the holder's lower bound.
                                      return cubit.changeAutosaveDelaySeconds(std::int64_t(whole));
                                    }});
  // Tests the same two fields that make readAutosaveMode return `delayed`; showSaveButton does not
  // matter here because the delay takes precedence over it. Keep the two in step when the modes
  // change.
  delay->enabled = [](SettingsVireoContext, const S& s) {
    return std::optional<bool>(s.autosave() && s.delayedAutosave());
  };
  return delay;
}

// The title of each option comes from the last callback given to choiceEntry, the longer
// description from one set on the finished entry. A new startup value needs a place in the list
// and a case in both switches.
auto startupEntry() {
  auto startup = choiceEntry<StartupBehavior>(
      &AppLocalizations::onStartup, nullptr,
      {StartupBehavior::openHomeScreen, StartupBehavior::openLastNote, StartupBehavior::openNewNote},
      [](const S& s) { return s.onStartup(); }, &SettingsCubit::changeStartupBehavior,
      [](SettingsVireoContext context, const StartupBehavior& value) {
        const AppLocalizations& l = settingsMessages(context);
        switch (value) {
          case StartupBehavior::openHomeScreen: return l.homeScreen();
          case StartupBehavior::openLastNote: return l.lastNote();
          // The last value leaves the switch for the return below it. That way each path returns a
          // text and no default case is needed, so a compiler can still warn about an enumerator
          // without a case.
          case StartupBehavior::openNewNote: break;
        }
        return l.newNote();
      });
  startup->optionDescription = [](SettingsVireoContext context, const StartupBehavior& value) {
    const AppLocalizations& l = settingsMessages(context);
    switch (value) {
      case StartupBehavior::openHomeScreen: return l.onStartupHomeScreenDescription();
      case StartupBehavior::openLastNote: return l.onStartupLastNoteDescription();
      case StartupBehavior::openNewNote: break;
    }
    return l.onStartupNewNoteDescription();
  };
  return startup;
}

// The rows that open the persistence page and the collaboration options.
void addLinkEntries(SettingsVireoSection<S>& behavior) {
  auto persistence = settingsEntry<SettingsVireoActionSetting<S>>(
      &AppLocalizations::persistenceDocumentStates, &AppLocalizations::persistenceDocumentStatesDescription);
  persistence->onTap = [](SettingsVireoContext context) {
    // The part after the dot has to match the key under which buildBehaviorsSettingsPage adds the
    // persistence page to its subpages.
    openSettingsPage(context, QStringLiteral("behaviors.persistence"));
  };
  behavior.settings.push_back(persistence);

  auto collaboration = settingsEntry<SettingsVireoActionSetting<S>>(&AppLocalizations::collaborationOptions,
                                                                   &AppLocalizations::collaborationOptionsDescription);
  // The default options; no session to choose for here.
  collaboration->onTap = [](SettingsVireoContext context) {
    // A tap handler cannot await, so the dialog's task is detached, with a name to go by.
    detach(showCollaborationOptionsDialog(context, settingsCubitOf(context), std::nullopt, {}),
           QStringLiteral("collaboration options"));
  };
  behavior.settings.push_back(collaboration);
}

auto contentViewportEntry() {
  auto viewport = settingsEntry<SettingsVireoListSetting<S, std::optional<double>>>(
      &AppLocalizations::contentViewport, &AppLocalizations::contentViewportDescription,
      QStringLiteral("contentViewport"));
  // "Off" is an empty optional rather than a number such as 0, so it stays distinct from every
  // multiplier.
  viewport->options = {behaviorOption("off", std::optional<double>(), &AppLocalizations::off)};
  for (const std::pair<const char*, double>& multiplier :
       {std::pair{"1x", 1.0}, std::pair{"1.5x", 1.5}, std::pair{"2x", 2.0}, std::pair{"3x", 3.0}}) {
    SettingsVireoOption<std::optional<double>> option;
    option.key = QString::fromLatin1(multiplier.first);
    option.value = multiplier.second;
    // The multipliers read the same in every language, so their key serves as the title and
    // behaviorOption, which takes a message, is not used. The title is captured by value because
    // `option` ends with each pass of the loop.
    option.titleBuilder = [title = option.key](SettingsVireoContext) { return title; };
    viewport->options.push_back(option);
  }
  viewport->value = [](const S& s) { return s.limitViewportMultiplier(); };
  viewport->onChanged = [](SettingsVireoContext context, std::optional<double> multiplier) {
    changeSettings(context, QStringLiteral("Change content viewport"),
                   [multiplier](SettingsCubit& cubit) { return cubit.changeLimitViewportMultiplier(multiplier); });
  };
  return viewport;
}

// Names and descriptions come from two separate switches, as in startupEntry. A value added to the
// list without its cases would be shown with the texts of `high`.
auto renderResolutionEntry() {
  auto resolution = choiceEntry<RenderResolution>(
      &AppLocalizations::renderResolution, nullptr,
      {RenderResolution::performance, RenderResolution::normal, RenderResolution::high},
      [](const S& s) { return s.renderResolution(); }, &SettingsCubit::changeRenderResolution,
      [](SettingsVireoContext context, const RenderResolution& value) {
        const AppLocalizations& l = settingsMessages(context);
        switch (value) {
          case RenderResolution::performance: return l.performance();
          case RenderResolution::normal: return l.normal();
          case RenderResolution::high: break;
        }
        return l.high();
      });
  resolution->optionDescription = [](SettingsVireoContext context, const RenderResolution& value) {
    const AppLocalizations& l = settingsMessages(context);
    switch (value) {
      case RenderResolution::performance: return l.performanceDescription();
      case RenderResolution::normal: return l.normalDescription();
      case RenderResolution::high: break;
    }
    return l.highDescription();
  };
  return resolution;
}

// The image scale is stored as a fraction and shown in percent: a stored 0.5 reads as 50, and
// choosing 80 writes 0.8.
SettingsVireoSection<S> importSection() {
  SettingsVireoSection<S> imports;
  imports.titleBuilder = settingsMessage(&AppLocalizations::import);
  imports.settings.push_back(switchEntry(&AppLocalizations::spreadToPages, &AppLocalizations::spreadPagesDescription,
                                        [](const S& s) { return s.spreadPages(); }, &SettingsCubit::changeSpreadPages));
  // From 1 %: an image imported at scale 0 would vanish.
  imports.settings.push_back(behaviorSliderEntry(
      {&AppLocalizations::imageScale, nullptr, 1, 100, 50, QString(), [](const S& s) { return s.imageScale() * 100; },
       [](SettingsCubit& cubit, double percent) { return cubit.changeImageScale(percent / 100); }}));
  return imports;
}

// Reset takes back every setting this page shows.
void resetBehaviors(SettingsVireoContext context) {
  // Starts from the current record and replaces only the fields named here, so other settings keep
  // their values. A row added to this page needs its field added to this chain too, or a reset
  // will pass it over.
  resetSettingsPage(context, [](const S& current, const S& defaults) {
    return current.withAutosave(defaults.autosave())
        .withShowSaveButton(defaults.showSaveButton())
        .withDelayedAutosave(defaults.delayedAutosave())
        .withAutosaveDelaySeconds(defaults.autosaveDelaySeconds())
        .withOnStartup(defaults.onStartup())
        .withStartInFullScreen(defaults.startInFullScreen())
        .withLimitViewportMultiplier(defaults.limitViewportMultiplier())
        .withLimitViewportPositive(defaults.limitViewportPositive())
        .withRenderResolution(defaults.renderResolution())
        .withBringMovedElementsToFront(defaults.bringMovedElementsToFront())
        .withSpreadPages(defaults.spreadPages())
        .withImageScale(defaults.imageScale())
        .withRotationStep(defaults.rotationStep())
        .withZoomStep(defaults.zoomStep())
        .withCollaboration(defaults.collaboration());
  });
}

// Assembles the node without a context or a settings record: texts and values are left to
// callbacks that receive them later. That is what allows one node to be kept for the whole run.
std::shared_ptr<SettingsPageNode> buildBehaviorsSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::behaviors);
  page->icon = settingsIcon(SettingsGlyph::behaviors);
  page->appBarBuilder = quilletSettingsAppBar;

  SettingsVireoSection<S> behavior;
  behavior.settings.push_back(autosaveEntry());
  behavior.settings.push_back(autosaveDelayEntry());
  behavior.settings.push_back(startupEntry());
  addLinkEntries(behavior);

  behavior.settings.push_back(switchEntry(&AppLocalizations::startInFullScreen,
                                          &AppLocalizations::startInFullScreenDescription,
                                          [](const S& s) { return s.startInFullScreen(); },
                                          &SettingsCubit::changeStartInFullScreen));

  behavior.settings.push_back(contentViewportEntry());
  behavior.settings.push_back(switchEntry(&AppLocalizations::limitViewportToPositiveCoordinates,
                                          &AppLocalizations::limitViewportPositiveDescription,
                                          [](const S& s) { return s.limitViewportPositive(); },
                                          &SettingsCubit::changeLimitViewportPositive));

  behavior.settings.push_back(renderResolutionEntry());
  behavior.settings.push_back(switchEntry(&AppLocalizations::bringMovedElementsToFront,
                                          &AppLocalizations::bringMovedElementsToFrontDescription,
                                          [](const S& s) { return s.bringMovedElementsToFront(); },
                                          &SettingsCubit::changeBringMovedElementsToFront));
  // The angle is passed through unscaled, so 5 on the slider is stored as 5. The zoom step below
  // is a fraction: 10 on the slider is stored as 0.1.
  behavior.settings.push_back(behaviorSliderEntry(
      {&AppLocalizations::rotationStep, nullptr, 1, 90, 5, QStringLiteral("°"),
       [](const S& s) { return s.rotationStep(); },
       [](SettingsCubit& cubit, double degrees) { return cubit.changeRotationStep(degrees); }}));
  behavior.settings.push_back(behaviorSliderEntry(
      {&AppLocalizations::zoomStep, &AppLocalizations::zoomStepDescription, 1, 100, 10, QStringLiteral("%"),
       [](const S& s) { return s.zoomStep() * 100; },
       [](SettingsCubit& cubit, double percent) { return cubit.changeZoomStep(percent / 100); }}));
  page->sections.add(QStringLiteral("behavior"), behavior);

  page->sections.add(QStringLiteral("import"), importSection());
  page->subPages.add(QStringLiteral("persistence"), persistenceSettingsPage());
  page->onReset = [](SettingsVireoContext context, const S&) { resetBehaviors(context); };
  return page;
}

}  // namespace

// Built on the first call and shared by all callers afterwards, so a change made to the returned
// node would show up for each of them.
std::shared_ptr<SettingsPageNode> behaviorsSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildBehaviorsSettingsPage();
  return page;
}

}  // namespace quillet
