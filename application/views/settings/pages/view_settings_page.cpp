/*
 * Builds the settings page for the layout of the interface and the home screen: two sections in
 * one node, made on first request and then shared. Plain enumerations and booleans go through
 * choiceEntry and switchEntry, while a slider, a multiple choice or a switch with an option gets
 * its own function that sets the callbacks by hand. These entries read the record through a small
 * function and change it through changeSettings and an operation of SettingsCubit. The calibration
 * entry differs, as its widget is given the cubit itself. Reset is a separate path with its own
 * list of fields, which has to be kept in step with the entries.
 */
#include <application/cubits/settings/settings_enum_names.h>
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/display_calibration_setting.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QLabel>

#include <cmath>

namespace quillet {

namespace {

using S = QuilletSettings;

// Makes the label callback for choiceEntry out of getLocalizedName, so an enumeration used with it
// needs an overload there. The type has to be written at the call, since there is no argument to
// deduce it from. The text is looked up with the context of the call, not stored.
template <class E>
std::function<QString(SettingsVireoContext, const E&)> enumLabel() {
  return [](SettingsVireoContext context, const E& value) { return getLocalizedName(value, context); };
}

// The parts of the camera controls, as the multiple choice lists them.
enum class ZoomPanelPart { slider, input, buttons };

// Splits the one stored value into the list the multiple choice works with; the change handler in
// zoomPanelEntry does the reverse. If slider and buttons are set but input is not, the result is
// {slider, buttons}; if none is set, it is empty.
std::vector<ZoomPanelPart> zoomPanelPartsOf(ZoomPanelControls controls) {
  const ZoomPanelParts parts = partsOf(controls);
  std::vector<ZoomPanelPart> chosen;
  if (parts.slider) chosen.push_back(ZoomPanelPart::slider);
  if (parts.input) chosen.push_back(ZoomPanelPart::input);
  if (parts.buttons) chosen.push_back(ZoomPanelPart::buttons);
  return chosen;
}

// Only presence counts, so the order of the parts and any duplicates make no difference to the
// value built from them.
bool hasZoomPanelPart(const std::vector<ZoomPanelPart>& parts, ZoomPanelPart part) {
  return std::find(parts.begin(), parts.end(), part) != parts.end();
}

// The key is a fixed text while the title comes from the catalogue, so the key stays the same in
// whatever language the option is shown.
SettingsVireoOption<ZoomPanelPart> zoomPanelOption(const char* key, ZoomPanelPart part, SettingsMessage title) {
  SettingsVireoOption<ZoomPanelPart> option;
  option.key = QString::fromLatin1(key);
  option.value = part;
  option.titleBuilder = settingsMessage(title);
  return option;
}

// The counterpart of zoomPanelOption for the side of the navigation rail; it differs only in the
// type of the value.
SettingsVireoOption<NavigatorPosition> navigatorOption(const char* key, NavigatorPosition position,
                                                       SettingsMessage title) {
  SettingsVireoOption<NavigatorPosition> option;
  option.key = QString::fromLatin1(key);
  option.value = position;
  option.titleBuilder = settingsMessage(title);
  return option;
}

// Toolbar rows: a whole number from 1 to 4, written when a change ends.
QWidget* toolbarRowsSlider(SettingsVireoContext context, const S& settings) {
  ExactSliderOptions options;
  options.header = settingsMessages(context).toolbarRows();
  // The same bounds stand again in the clamp of the changeEnded handler below, so a new range has
  // to be entered in both places.
  options.min = 1;
  options.max = 4;
  options.defaultValue = 1;
  options.step = 1;
  options.fractionDigits = 0;
  options.fieldWidth = 80;
  options.contentPadding = QMargins(16, 4, 16, 4);
  // The stored number becomes a double for the slider, and the handler below turns it back into an
  // integer.
  auto* slider = new ExactSlider(double(settings.toolbarRows()), options, context);
  slider->setObjectName(QStringLiteral("toolbarRows"));
  // The slider is also the receiver of the connection, so Qt drops the lambda's connection
  // together with the slider and the captured pointer is not used after that.
  QObject::connect(slider, &ExactSlider::changeEnded, slider, [slider](double value) {
    // A typed value outside the range is brought into it.
    const auto rows = std::int64_t(std::clamp(std::round(value), 1.0, 4.0));
    // By now the value is whole and in range, since it is rounded first and then clamped: 2.6 has
    // become 3, 0.2 went to 0 and was raised to 1, and 7 was cut to 4. The slider itself serves as
    // the context of the change.
    changeSettings(slider, QStringLiteral("Change toolbar rows"),
                   [rows](SettingsCubit& cubit) { return cubit.changeToolbarRows(rows); });
  });
  return slider;
}

auto calibrationEntry() {
  // Shown only with the calibrated-zoom experiment: the calibration of the
  // current display (the switch lives with the document's camera).
  auto calibration = settingsEntry<SettingsVireoCustomSetting<S>>(&AppLocalizations::calibrateDisplay, nullptr,
                                                                 QStringLiteral("displayCalibration"));
  // The flag is looked up in the record passed with the call, not once while the page is built, so
  // the answer can change during the run.
  calibration->enabled = [](SettingsVireoContext, const S& s) {
    return std::optional<bool>(s.hasFlag(QString::fromLatin1(experiment_flags::calibratedZoom)));
  };
  // The cubit is found through the context when the row is built, because the page node is shared
  // and keeps no context of its own. The record is not needed, as the widget gets the cubit.
  calibration->builder = [](SettingsVireoContext context, const S&) -> QWidget* {
    return new DisplayCalibrationSetting(settingsCubitOf(context), false, true, context);
  };
  // The block follows the holder itself.
  calibration->update = [](QWidget*, SettingsVireoContext, const S&) {};
  return calibration;
}

// Which parts the zoom panel shows: slider, input, buttons.
auto zoomPanelEntry() {
  auto panel = settingsEntry<SettingsVireoMultiSelectSetting<S, ZoomPanelPart>>(
      &AppLocalizations::zoomPanelControls, &AppLocalizations::zoomPanelControlsDescription,
      QStringLiteral("zoomPanelControls"));
  panel->options = {zoomPanelOption("slider", ZoomPanelPart::slider, &AppLocalizations::zoomPanelSlider),
                    zoomPanelOption("input", ZoomPanelPart::input, &AppLocalizations::zoomPanelInput),
                    zoomPanelOption("buttons", ZoomPanelPart::buttons, &AppLocalizations::zoomPanelButtons)};
  // Reads one field but returns a list, so the conversion runs on each call and nothing has to be
  // kept in step with the record.
  panel->values = [](const S& s) { return zoomPanelPartsOf(s.zoomPanelControls()); };
  // Choosing no part is a valid state: zoomPanelPartsOf then returns an empty list, and this text
  // is meant for it.
  panel->emptyLabel = settingsMessage(&AppLocalizations::zoomPanelResetOnly);
  panel->onChanged = [](SettingsVireoContext context, std::vector<ZoomPanelPart> parts) {
    // Folds the list back into one value from three presence tests. Slider and buttons without
    // input give (true, false, true). All three arguments are bool, so the compiler would not
    // notice if two of them were swapped.
    const ZoomPanelControls controls =
        zoomPanelControlsWith(hasZoomPanelPart(parts, ZoomPanelPart::slider),
                              hasZoomPanelPart(parts, ZoomPanelPart::input), hasZoomPanelPart(parts, ZoomPanelPart::buttons));
    changeSettings(context, QStringLiteral("Change camera controls"),
                   [controls](SettingsCubit& cubit) { return cubit.changeZoomPanelControls(controls); });
  };
  return panel;
}

// A custom entry, because the row is a slider: toolbarRowsSlider makes the widget and update later
// brings it to the record's value.
auto toolbarRowsEntry() {
  auto rows = settingsEntry<SettingsVireoCustomSetting<S>>(&AppLocalizations::toolbarRows);
  rows->builder = toolbarRowsSlider;
  rows->update = [](QWidget* row, SettingsVireoContext, const S& s) {
    // The row arrives as a plain QWidget. If it is not an ExactSlider the cast gives null and the
    // update does nothing.
    if (auto* slider = qobject_cast<ExactSlider*>(row)) slider->setValue(double(s.toolbarRows()));
  };
  return rows;
}

// The rail's switch with the side it stands on.
auto navigationRailEntry() {
  // One row covers two fields: the switch reads navigationRail and the options read
  // navigatorPosition. They change through separate operations, so flipping the switch passes no
  // side and choosing a side passes no on or off.
  auto rail = settingsEntry<SettingsVireoAdvancedSwitchSetting<S, NavigatorPosition>>(
      &AppLocalizations::navigationRail, &AppLocalizations::navigationRailDescription,
      QStringLiteral("navigationRail"));
  rail->value = [](const S& s) { return s.navigationRail(); };
  rail->onChanged = [](SettingsVireoContext context, bool on) {
    changeSettings(context, QStringLiteral("Change navigation rail"),
                   [on](SettingsCubit& cubit) { return cubit.changeNavigationRail(on); });
  };
  rail->options = {navigatorOption("left", NavigatorPosition::left, &AppLocalizations::left),
                   navigatorOption("right", NavigatorPosition::right, &AppLocalizations::right)};
  rail->optionValue = [](const S& s) { return s.navigatorPosition(); };
  rail->onOptionChanged = [](SettingsVireoContext context, NavigatorPosition position) {
    changeSettings(context, QStringLiteral("Change navigator position"),
                   [position](SettingsCubit& cubit) { return cubit.changeNavigatorPosition(position); });
  };
  return rail;
}

// Neither switch has a help text: with nullptr, settingsEntry leaves helpBuilder unset.
SettingsVireoSection<S> homeSection() {
  SettingsVireoSection<S> home;
  home.titleBuilder = settingsMessage(&AppLocalizations::home);
  home.settings.push_back(switchEntry(&AppLocalizations::showThumbnails, nullptr,
                                      [](const S& s) { return s.showThumbnails(); },
                                      &SettingsCubit::changeShowThumbnails));
  home.settings.push_back(switchEntry(&AppLocalizations::hideFileExtension, nullptr,
                                      [](const S& s) { return s.hideExtension(); },
                                      &SettingsCubit::changeHideExtension));
  return home;
}

// Reset takes back every setting this page shows.
void resetView(SettingsVireoContext context) {
  // Each call builds on the result of the one before, starting from the current record, so fields
  // not named here keep their values. The calibrated zoom is taken back too, though its switch is
  // not on this page. The experiment flag that shows the calibration entry is not in the list, so
  // this reset leaves it as it was. A new entry on the page needs its field added here.
  resetSettingsPage(context, [](const S& current, const S& defaults) {
    return current.withCameraControlsVisibility(defaults.cameraControlsVisibility())
        .withRotationDisplay(defaults.rotationDisplay())
        .withZoomPanelControls(defaults.zoomPanelControls())
        .withZoomPosition(defaults.zoomPosition())
        .withUseCalibratedZoom(defaults.useCalibratedZoom())
        .withPropertyPosition(defaults.propertyPosition())
        .withToolbarPosition(defaults.toolbarPosition())
        .withToolbarSize(defaults.toolbarSize())
        .withToolbarRows(defaults.toolbarRows())
        .withNavigationRail(defaults.navigationRail())
        .withNavigatorPosition(defaults.navigatorPosition())
        .withOptionsPanelPosition(defaults.optionsPanelPosition())
        .withSimpleToolbarVisibility(defaults.simpleToolbarVisibility())
        .withShowNavigatorPreviews(defaults.showNavigatorPreviews())
        .withShowThumbnails(defaults.showThumbnails())
        .withHideExtension(defaults.hideExtension());
  });
}

std::shared_ptr<SettingsPageNode> buildViewSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::view);
  page->icon = settingsIcon(SettingsGlyph::view);
  page->appBarBuilder = quilletSettingsAppBar;

  SettingsVireoSection<S> interface;
  // Added whether or not the experiment is on; its enabled callback decides later, which fits a
  // page that is built only once.
  interface.settings.push_back(calibrationEntry());

  // Title and key speak of the zoom control, but the field read and changed is
  // cameraControlsVisibility.
  interface.settings.push_back(choiceEntry<CameraControlsVisibility>(
      &AppLocalizations::zoomControl, &AppLocalizations::cameraControlsVisibilityDescription,
      {CameraControlsVisibility::mobile, CameraControlsVisibility::hidden, CameraControlsVisibility::temporary,
       CameraControlsVisibility::always},
      [](const S& s) { return s.cameraControlsVisibility(); }, &SettingsCubit::changeCameraControlsVisibility,
      enumLabel<CameraControlsVisibility>(), QStringLiteral("zoomControl")));
  // Used by the two entries below that choose a corner. choiceEntry takes the list by value, so
  // they get their own copies.
  const std::vector<ZoomPosition> corners = {ZoomPosition::topRight, ZoomPosition::topLeft, ZoomPosition::bottomRight,
                                             ZoomPosition::bottomLeft};
  interface.settings.push_back(choiceEntry<ZoomPosition>(
      &AppLocalizations::zoomPosition, nullptr, corners, [](const S& s) { return s.zoomPosition(); },
      &SettingsCubit::changeZoomPosition, enumLabel<ZoomPosition>(), QStringLiteral("zoomPosition")));

  interface.settings.push_back(zoomPanelEntry());

  interface.settings.push_back(choiceEntry<RotationDisplay>(
      &AppLocalizations::rotationDisplay, &AppLocalizations::rotationDisplayDescription,
      {RotationDisplay::always, RotationDisplay::whenRotated, RotationDisplay::hidden},
      [](const S& s) { return s.rotationDisplay(); }, &SettingsCubit::changeRotationDisplay,
      enumLabel<RotationDisplay>(), QStringLiteral("rotationDisplay")));
  // A second field of type ZoomPosition. The compiler would accept the read or the change of
  // zoomPosition here as well, so both must name propertyPosition together.
  interface.settings.push_back(choiceEntry<ZoomPosition>(
      &AppLocalizations::properties, &AppLocalizations::propertiesDescription, corners,
      [](const S& s) { return s.propertyPosition(); }, &SettingsCubit::changePropertyPosition,
      enumLabel<ZoomPosition>()));
  // The underscore in inline_ is there because inline is a keyword of the language.
  interface.settings.push_back(choiceEntry<ToolbarPosition>(
      &AppLocalizations::toolbarPosition, nullptr,
      {ToolbarPosition::inline_, ToolbarPosition::top, ToolbarPosition::bottom, ToolbarPosition::left,
       ToolbarPosition::right},
      [](const S& s) { return s.toolbarPosition(); }, &SettingsCubit::changeToolbarPosition,
      enumLabel<ToolbarPosition>()));
  // The sizes are listed by hand, so a value added to ToolbarSize is not offered until it is
  // entered here too.
  interface.settings.push_back(choiceEntry<ToolbarSize>(
      &AppLocalizations::toolbarSize, nullptr,
      {ToolbarSize::tiny, ToolbarSize::small, ToolbarSize::compact, ToolbarSize::normal, ToolbarSize::medium,
       ToolbarSize::large},
      [](const S& s) { return s.toolbarSize(); }, &SettingsCubit::changeToolbarSize, enumLabel<ToolbarSize>()));

  interface.settings.push_back(toolbarRowsEntry());
  interface.settings.push_back(navigationRailEntry());

  interface.settings.push_back(choiceEntry<OptionsPanelPosition>(
      &AppLocalizations::optionsPanelPosition, &AppLocalizations::optionsPanelPositionDescription,
      {OptionsPanelPosition::top, OptionsPanelPosition::bottom}, [](const S& s) { return s.optionsPanelPosition(); },
      &SettingsCubit::changeOptionsPanelPosition, enumLabel<OptionsPanelPosition>()));
  interface.settings.push_back(choiceEntry<SimpleToolbarVisibility>(
      &AppLocalizations::simpleToolbarVisibility, &AppLocalizations::simpleToolbarVisibilityDescription,
      {SimpleToolbarVisibility::show, SimpleToolbarVisibility::temporary, SimpleToolbarVisibility::hide},
      [](const S& s) { return s.simpleToolbarVisibility(); }, &SettingsCubit::changeSimpleToolbarVisibility,
      enumLabel<SimpleToolbarVisibility>()));
  interface.settings.push_back(switchEntry(&AppLocalizations::showNavigatorPreviews,
                                           &AppLocalizations::showNavigatorPreviewsDescription,
                                           [](const S& s) { return s.showNavigatorPreviews(); },
                                           &SettingsCubit::changeShowNavigatorPreviews));
  page->sections.add(QStringLiteral("interface"), interface);

  page->sections.add(QStringLiteral("home"), homeSection());

  // The record passed in is not used, because resetSettingsPage gives the lambda in resetView both
  // the current record and the defaults.
  page->onReset = [](SettingsVireoContext context, const S&) {
    resetView(context);
  };
  return page;
}

}  // namespace

// The static is initialised on the first call, once even if threads race for it, and later calls
// return the same node. Changes to the settings therefore reach the page through its callbacks and
// not by building it again.
std::shared_ptr<SettingsPageNode> viewSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildViewSettingsPage();
  return page;
}

}  // namespace quillet
