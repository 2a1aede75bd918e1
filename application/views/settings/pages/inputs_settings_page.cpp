/*
 * Assembles the top page of the input settings: tiles that open the four device pages, six
 * sensitivity sliders and a view for trying out pointers. The sliders translate between the stored
 * factor and the percentage on screen, and pass each change to the settings cubit. The page is a
 * tree of descriptions with callbacks, built once and shared, while the current values arrive as a
 * settings argument when a callback runs. Resetting the page puts back the six slider values and
 * leaves the device pages' configuration as it is.
 */
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/pointer_test_view.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_icons.h>
#include <application/views/settings/settings_page.h>

#include <QVBoxLayout>

#include <cmath>

namespace quillet {

namespace {

using S = QuilletSettings;

// The page id is turned into a QString once and captured by value, so the tap handler does not
// hold on to the raw pointer.
std::shared_ptr<SettingsVireoActionSetting<S>> deviceTile(SettingsMessage title, SettingsGlyph glyph,
                                                          const char* pageId) {
  auto tile = std::make_shared<SettingsVireoActionSetting<S>>();
  tile->titleBuilder = settingsMessage(title);
  tile->icon = settingsIcon(glyph);
  const QString id = QString::fromLatin1(pageId);
  tile->onTap = [id](SettingsVireoContext context) { openSettingsPage(context, id); };
  return tile;
}

// A factor where 1.0 is the normal strength, shown as a percentage from 10 to
// 1000 and written on every change, a drag included.
template <class Field>
std::shared_ptr<SettingsVireoSliderSetting<S>> sensitivitySetting(SettingsMessage title, SettingsMessage help,
                                                                  const char* key, Field field,
                                                                  QCoro::Task<> (SettingsCubit::*change)(double)) {
  // The field and the change method must belong together: one reads the value shown, the other
  // stores it, and nothing here checks that they match.
  auto slider = settingsEntry<SettingsVireoSliderSetting<S>>(title, help, QString::fromLatin1(key));
  slider->min = 10;
  slider->max = 1000;
  slider->defaultValue = 100;
  slider->fractionDigits = 0;
  // A stored factor of 1.5 is shown as 150. The cast brings the field to double before it is
  // scaled.
  slider->value = [field](const S& s) { return double((s.*field)()) * 100; };
  slider->onChanged = [change](SettingsVireoContext context, double value) {
    // Rounding to a whole percentage first keeps the stored factor in line with the number shown,
    // which has no decimals: 149.6 becomes 150 and is stored as 1.5. The slider's ends give
    // factors of 0.1 and 10.
    const double factor = std::round(value) / 100;
    changeSettings(context, QStringLiteral("Change sensitivity"),
                   [change, factor](SettingsCubit& cubit) { return (cubit.*change)(factor); });
  };
  return slider;
}

std::shared_ptr<SettingsPageNode> buildInputsSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::inputs);
  page->icon = settingsIcon(SettingsGlyph::inputs);
  page->appBarBuilder = quilletSettingsAppBar;
  // These keys are the last part of the ids used by the tiles below, "mouse" for "inputs.mouse".
  // Renaming one means renaming the other, or the tile asks for a page that is not under that
  // name.
  page->subPages.add(QStringLiteral("mouse"), mouseSettingsPage());
  page->subPages.add(QStringLiteral("touch"), touchSettingsPage());
  page->subPages.add(QStringLiteral("keyboard"), keyboardSettingsPage());
  page->subPages.add(QStringLiteral("stylus"), stylusSettingsPage());

  SettingsVireoSection<S> devices;
  devices.settings = {deviceTile(&AppLocalizations::mouse, SettingsGlyph::mouse, "inputs.mouse"),
                      deviceTile(&AppLocalizations::touch, SettingsGlyph::touch, "inputs.touch"),
                      deviceTile(&AppLocalizations::keyboard, SettingsGlyph::keyboard, "inputs.keyboard"),
                      deviceTile(&AppLocalizations::stylus, SettingsGlyph::stylus, "inputs.stylus")};
  page->sections.add(QStringLiteral("devices"), devices);

  SettingsVireoSection<S> sensitivity;
  sensitivity.titleBuilder = settingsMessage(&AppLocalizations::sensitivity);
  // Two titles differ from the fields behind them: selectSensitivity is shown as selection
  // tolerance and touchSensitivity as selection handle sensitivity. The keys follow the fields,
  // not the titles.
  sensitivity.settings = {
      sensitivitySetting(&AppLocalizations::selectionTolerance, &AppLocalizations::selectionToleranceDescription,
                         "selectSensitivity", &S::selectSensitivity, &SettingsCubit::changeSelectSensitivity),
      sensitivitySetting(&AppLocalizations::selectionHandleSensitivity,
                         &AppLocalizations::selectionHandleSensitivityDescription, "touchSensitivity",
                         &S::touchSensitivity, &SettingsCubit::changeTouchSensitivity),
      sensitivitySetting(&AppLocalizations::panGestureSensitivity, &AppLocalizations::panGestureSensitivityDescription,
                         "panGestureSensitivity", &S::panGestureSensitivity,
                         &SettingsCubit::changePanGestureSensitivity),
      sensitivitySetting(&AppLocalizations::zoomGestureSensitivity,
                         &AppLocalizations::zoomGestureSensitivityDescription, "zoomGestureSensitivity",
                         &S::zoomGestureSensitivity, &SettingsCubit::changeZoomGestureSensitivity),
      sensitivitySetting(&AppLocalizations::rotationGestureSensitivity,
                         &AppLocalizations::rotationGestureSensitivityDescription, "rotationGestureSensitivity",
                         &S::rotationGestureSensitivity, &SettingsCubit::changeRotationGestureSensitivity),
      sensitivitySetting(&AppLocalizations::scrollPanSensitivity, &AppLocalizations::scrollPanSensitivityDescription,
                         "scrollPanSensitivity", &S::scrollPanSensitivity, &SettingsCubit::changeScrollPanSensitivity)};
  page->sections.add(QStringLiteral("sensitivity"), sensitivity);

  // The section's title (which the search finds) over a view of its own.
  SettingsVireoSection<S> pointerTest;
  pointerTest.titleBuilder = settingsMessage(&AppLocalizations::pointerTest);
  // The builder receives the section's standard widget and has to place it itself. It is moved
  // under the new container, which then owns both it and the test view, so deleting the container
  // removes them together.
  pointerTest.builder = [](SettingsVireoContext context, const S&, QWidget* standard) -> QWidget* {
    auto* section = new QWidget(context);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    standard->setParent(section);
    layout->addWidget(standard);
    layout->addWidget(new PointerTestView(section));
    return section;
  };
  page->sections.add(QStringLiteral("pointerTest"), pointerTest);

  // Copies the six fields one by one from the defaults onto the current settings, so everything
  // else keeps its value. A slider added above needs a line here as well, or the reset will pass
  // over it.
  page->onReset = [](SettingsVireoContext context, const S&) {
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      return current.withSelectSensitivity(defaults.selectSensitivity())
          .withTouchSensitivity(defaults.touchSensitivity())
          .withPanGestureSensitivity(defaults.panGestureSensitivity())
          .withZoomGestureSensitivity(defaults.zoomGestureSensitivity())
          .withRotationGestureSensitivity(defaults.rotationGestureSensitivity())
          .withScrollPanSensitivity(defaults.scrollPanSensitivity());
    });
  };
  return page;
}

}  // namespace

// The node is built on the first call, which also fetches the four device pages. None of their
// builders may call this function in turn, because entering the initialisation of a static local
// again while it runs is undefined behaviour.
std::shared_ptr<SettingsPageNode> inputsSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildInputsSettingsPage();
  return page;
}

}  // namespace quillet
