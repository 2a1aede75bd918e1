/*
 * Builds the settings pages for mouse, touch and stylus, which share one layout: a behavior
 * section, a shortcuts section and a section for repeated taps. Rows are of two kinds: some edit a
 * setting directly through a SettingsCubit method, others edit one field of the input
 * configuration through a reader and a writer made by a macro. A builder creates the page frame,
 * fills the three sections and hands them over by move, so the rows must be complete before that
 * step. The reset of a page touches the fields shown on it and keeps the rest. Each finished page
 * is built once and shared by its callers.
 */
#include <application/views/settings/pages/input_settings_entries.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_icons.h>

namespace quillet {

namespace {

using S = QuilletSettings;
using C = InputConfiguration;

// The reader and the writer of one field of the input configuration.
#define INPUT_FIELD(name, Name)                         \
  [](const C& c) { return c.name(); }, [](const C& c, auto value) { return c.with##Name(std::move(value)); }

// Starts as an empty section with no title or header set, unlike the two helpers that follow; the
// page builders add the rows.
SettingsVireoSection<S> behaviorSection() { return {}; }

SettingsVireoSection<S> shortcutsSection() {
  SettingsVireoSection<S> section;
  section.titleBuilder = settingsMessage(&AppLocalizations::shortcuts);
  section.headerBuilder = shortcutsHelpHeader;
  return section;
}

// The note is pushed here so that it stands before the shortcut rows, which the builders append
// afterwards.
SettingsVireoSection<S> repeatedTapSection() {
  SettingsVireoSection<S> section;
  section.titleBuilder = settingsMessage(&AppLocalizations::repeatedTapShortcuts);
  section.settings.push_back(repeatedTapShortcutsNote());
  return section;
}

// Sets what the three pages have in common. The sections and the reset handler are left to the
// builder that calls it.
std::shared_ptr<SettingsPageNode> pointerPage(SettingsMessage title, SettingsGlyph glyph) {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(title);
  page->icon = settingsIcon(glyph);
  page->appBarBuilder = quilletSettingsAppBar;
  return page;
}

// A double- or triple-tap row of one field.
void addTapShortcut(SettingsVireoSection<S>& section, const SettingsVireoIcon& icon, SettingsVireoText title,
                    const char* key, InputConfigurationReader<std::optional<QString>> read,
                    InputConfigurationWriter<std::optional<QString>> write) {
  // The declared reader and writer types fix the field type to an optional string; the macro's
  // writer takes its value as auto and gets its type from there. An empty optional can thus be
  // passed through as the state without a shortcut.
  section.settings.push_back(
      inputShortcutSetting(std::move(title), icon, QString::fromLatin1(key), std::move(read), std::move(write)));
}

// Takes the sections by value and moves them on, so a caller that moves its own in must not add
// rows afterwards. The order of the calls below and the three keys are the same for the pages that
// use it.
void addSections(SettingsPageNode& page, SettingsVireoSection<S> behavior, SettingsVireoSection<S> shortcuts,
                 SettingsVireoSection<S> taps) {
  page.sections.add(QStringLiteral("behavior"), std::move(behavior));
  page.sections.add(QStringLiteral("shortcuts"), std::move(shortcuts));
  page.sections.add(QStringLiteral("repeatedTapShortcuts"), std::move(taps));
}

std::shared_ptr<SettingsPageNode> buildMousePage() {
  auto page = pointerPage(&AppLocalizations::mouse, SettingsGlyph::mouse);
  // One icon object serves the rows of this page; the tap helper below refers to it, so it has to
  // outlive that helper.
  const SettingsVireoIcon icon = settingsIcon(SettingsGlyph::mouse);
  SettingsVireoSection<S> behavior = behaviorSection();
  // This value belongs to the settings themselves and not to the input configuration, so it is
  // read from S and written by a cubit method instead of through the macro.
  behavior.settings.push_back(switchEntry(
      &AppLocalizations::hideCursorWhileDrawing, &AppLocalizations::hideCursorWhileDrawingDescription,
      [](const S& s) { return s.hideCursorWhileDrawing(); }, &SettingsCubit::changeHideCursorWhileDrawing,
      QStringLiteral("hideCursorWhileDrawing")));

  SettingsVireoSection<S> shortcuts = shortcutsSection();
  // The macro expands to two arguments, a reader and a writer. INPUT_FIELD(leftMouse, LeftMouse)
  // becomes a call of c.leftMouse() and one of c.withLeftMouse(value), so the first name must be
  // the getter and the second the suffix of the matching "with" method.
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::left), icon,
                                                   QStringLiteral("leftMouse"), INPUT_FIELD(leftMouse, LeftMouse)));
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::middle), icon,
                                                   QStringLiteral("middleMouse"), INPUT_FIELD(middleMouse, MiddleMouse)));
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::right), icon,
                                                   QStringLiteral("rightMouse"), INPUT_FIELD(rightMouse, RightMouse)));
  // Back and forward go through the optional variant of the row, which is given no icon, while
  // left, middle and right use the plain mapping row.
  shortcuts.settings.push_back(optionalInputMappingSetting(settingsMessage(&AppLocalizations::back),
                                                           QStringLiteral("backMouse"), INPUT_FIELD(backMouse, BackMouse)));
  shortcuts.settings.push_back(optionalInputMappingSetting(
      settingsMessage(&AppLocalizations::forward), QStringLiteral("forwardMouse"), INPUT_FIELD(forwardMouse, ForwardMouse)));

  SettingsVireoSection<S> taps = repeatedTapSection();
  // Supplies the section and the icon, so a call gives just the title, the key and the macro,
  // which fills the last two places. Both captures are references, so the helper must be used
  // before taps is moved away below.
  const auto tap = [&taps, &icon](auto&&... args) { addTapShortcut(taps, icon, args...); };
  // The rows come in pairs, double then triple, for the five buttons. The field name appears three
  // times in a row, as key, getter and "with" suffix; a slip in one of them would tie the row to
  // another field.
  tap(doubleName(&AppLocalizations::left), "doubleLeftMouseShortcut", INPUT_FIELD(doubleLeftMouseShortcut, DoubleLeftMouseShortcut));
  tap(tripleName(&AppLocalizations::left), "tripleLeftMouseShortcut", INPUT_FIELD(tripleLeftMouseShortcut, TripleLeftMouseShortcut));
  tap(doubleName(&AppLocalizations::middle), "doubleMiddleMouseShortcut", INPUT_FIELD(doubleMiddleMouseShortcut, DoubleMiddleMouseShortcut));
  tap(tripleName(&AppLocalizations::middle), "tripleMiddleMouseShortcut", INPUT_FIELD(tripleMiddleMouseShortcut, TripleMiddleMouseShortcut));
  tap(doubleName(&AppLocalizations::right), "doubleRightMouseShortcut", INPUT_FIELD(doubleRightMouseShortcut, DoubleRightMouseShortcut));
  tap(tripleName(&AppLocalizations::right), "tripleRightMouseShortcut", INPUT_FIELD(tripleRightMouseShortcut, TripleRightMouseShortcut));
  tap(doubleName(&AppLocalizations::back), "doubleBackMouseShortcut", INPUT_FIELD(doubleBackMouseShortcut, DoubleBackMouseShortcut));
  tap(tripleName(&AppLocalizations::back), "tripleBackMouseShortcut", INPUT_FIELD(tripleBackMouseShortcut, TripleBackMouseShortcut));
  tap(doubleName(&AppLocalizations::forward), "doubleForwardMouseShortcut", INPUT_FIELD(doubleForwardMouseShortcut, DoubleForwardMouseShortcut));
  tap(tripleName(&AppLocalizations::forward), "tripleForwardMouseShortcut", INPUT_FIELD(tripleForwardMouseShortcut, TripleForwardMouseShortcut));
  // The three sections are moved from here, so rows have to be added above this line.
  addSections(*page, std::move(behavior), std::move(shortcuts), std::move(taps));

  // Covers the sixteen values of the page: the cursor switch, five button mappings and ten tap
  // shortcuts. The settings passed to the handler are ignored; the inner function gets the current
  // and the default ones from resetSettingsPage.
  page->onReset = [](SettingsVireoContext context, const S&) {
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      // The const reference holds whether the getter returns a reference or a temporary, since
      // binding a temporary to it extends its life to the end of the function.
      const C& d = defaults.inputConfiguration();
      // The chain begins with the current configuration and not the default one, because the whole
      // configuration is put back below. Starting from the defaults would also reset the touch and
      // stylus fields.
      const C next = current.inputConfiguration()
                         .withLeftMouse(d.leftMouse())
                         .withMiddleMouse(d.middleMouse())
                         .withRightMouse(d.rightMouse())
                         .withBackMouse(d.backMouse())
                         .withForwardMouse(d.forwardMouse())
                         .withDoubleLeftMouseShortcut(d.doubleLeftMouseShortcut())
                         .withTripleLeftMouseShortcut(d.tripleLeftMouseShortcut())
                         .withDoubleMiddleMouseShortcut(d.doubleMiddleMouseShortcut())
                         .withTripleMiddleMouseShortcut(d.tripleMiddleMouseShortcut())
                         .withDoubleRightMouseShortcut(d.doubleRightMouseShortcut())
                         .withTripleRightMouseShortcut(d.tripleRightMouseShortcut())
                         .withDoubleBackMouseShortcut(d.doubleBackMouseShortcut())
                         .withTripleBackMouseShortcut(d.tripleBackMouseShortcut())
                         .withDoubleForwardMouseShortcut(d.doubleForwardMouseShortcut())
                         .withTripleForwardMouseShortcut(d.tripleForwardMouseShortcut());
      // The cursor switch lies outside the configuration and is reset by a call of its own; both
      // changes end up in the one settings object that is returned.
      return current.withHideCursorWhileDrawing(defaults.hideCursorWhileDrawing()).withInputConfiguration(next);
    });
  };
  return page;
}

// Same steps as the mouse page, with three switches, one mapping, two multi-finger shortcuts and a
// double and triple tap.
std::shared_ptr<SettingsPageNode> buildTouchPage() {
  auto page = pointerPage(&AppLocalizations::touch, SettingsGlyph::touch);
  const SettingsVireoIcon icon = settingsIcon(SettingsGlyph::touch);
  SettingsVireoSection<S> behavior = behaviorSection();
  behavior.settings.push_back(switchEntry(&AppLocalizations::inputGestures, &AppLocalizations::inputGesturesDescription,
                                          [](const S& s) { return s.inputGestures(); },
                                          &SettingsCubit::changeInputGestures, QStringLiteral("inputGestures")));
  behavior.settings.push_back(switchEntry(&AppLocalizations::moveOnGesture, &AppLocalizations::moveOnGestureDescription,
                                          [](const S& s) { return s.moveOnGesture(); },
                                          &SettingsCubit::changeMoveOnGesture, QStringLiteral("moveOnGesture")));
  // The null pointer takes the place of the description, which this row goes without. The title is
  // the general word for rotation, while key, getter and cubit method use the name
  // rotateOnGesture.
  behavior.settings.push_back(switchEntry(&AppLocalizations::rotation, nullptr,
                                          [](const S& s) { return s.rotateOnGesture(); },
                                          &SettingsCubit::changeRotateOnGesture, QStringLiteral("rotateOnGesture")));

  SettingsVireoSection<S> shortcuts = shortcutsSection();
  // A single touch is a mapping like a mouse button, whereas the taps with two and three fingers
  // below are shortcuts and use the other row type.
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::touch), icon,
                                                   QStringLiteral("touch"), INPUT_FIELD(touch, Touch)));
  shortcuts.settings.push_back(inputShortcutSetting(settingsMessage(&AppLocalizations::twoFingerTap), icon,
                                                    QStringLiteral("twoFingerTouchShortcut"),
                                                    INPUT_FIELD(twoFingerTouchShortcut, TwoFingerTouchShortcut)));
  shortcuts.settings.push_back(inputShortcutSetting(settingsMessage(&AppLocalizations::threeFingerTap), icon,
                                                    QStringLiteral("threeFingerTouchShortcut"),
                                                    INPUT_FIELD(threeFingerTouchShortcut, ThreeFingerTouchShortcut)));

  SettingsVireoSection<S> taps = repeatedTapSection();
  // With one pair of rows there is no need for the tap helper of the other pages; the titles here
  // are complete messages and are not composed from a button's name.
  taps.settings.push_back(inputShortcutSetting(settingsMessage(&AppLocalizations::doublePressAction), icon,
                                               QStringLiteral("doubleTouchShortcut"),
                                               INPUT_FIELD(doubleTouchShortcut, DoubleTouchShortcut)));
  taps.settings.push_back(inputShortcutSetting(settingsMessage(&AppLocalizations::triplePressAction), icon,
                                               QStringLiteral("tripleTouchShortcut"),
                                               INPUT_FIELD(tripleTouchShortcut, TripleTouchShortcut)));
  addSections(*page, std::move(behavior), std::move(shortcuts), std::move(taps));

  // Covers eight values: the three switches are replaced on the settings and the five touch fields
  // in the input configuration.
  page->onReset = [](SettingsVireoContext context, const S&) {
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      const C& d = defaults.inputConfiguration();
      // Built on the current configuration so that the mouse and stylus fields pass through
      // unchanged.
      const C next = current.inputConfiguration()
                         .withTouch(d.touch())
                         .withTwoFingerTouchShortcut(d.twoFingerTouchShortcut())
                         .withThreeFingerTouchShortcut(d.threeFingerTouchShortcut())
                         .withDoubleTouchShortcut(d.doubleTouchShortcut())
                         .withTripleTouchShortcut(d.tripleTouchShortcut());
      return current.withInputGestures(defaults.inputGestures())
          .withMoveOnGesture(defaults.moveOnGesture())
          .withRotateOnGesture(defaults.rotateOnGesture())
          .withInputConfiguration(next);
    });
  };
  return page;
}

// The value has three states, so the key is given as text: an optional bool has no name of its own
// from which a key could be derived.
SettingsVireoOption<std::optional<bool>> penOnlyOption(const char* key, std::optional<bool> value,
                                                       SettingsMessage title, SettingsMessage subtitle) {
  SettingsVireoOption<std::optional<bool>> option;
  option.key = QString::fromLatin1(key);
  option.value = value;
  option.titleBuilder = settingsMessage(title);
  option.descriptionBuilder = settingsMessage(subtitle);
  return option;
}

// Here the key comes from the name of the enumeration value, so the value and the key of an option
// cannot drift apart.
SettingsVireoOption<IgnorePressure> pressureOption(IgnorePressure value, SettingsMessage title,
                                                   SettingsMessage subtitle) {
  SettingsVireoOption<IgnorePressure> option;
  option.key = settingsVireoEnumName(value);
  option.value = value;
  option.titleBuilder = settingsMessage(title);
  option.descriptionBuilder = settingsMessage(subtitle);
  return option;
}

// Besides switches, this page has two list rows whose options carry a description, so it sets up
// their reading and writing itself instead of using an entry helper.
std::shared_ptr<SettingsPageNode> buildStylusPage() {
  auto page = pointerPage(&AppLocalizations::stylus, SettingsGlyph::stylus);
  const SettingsVireoIcon icon = settingsIcon(SettingsGlyph::stylus);
  SettingsVireoSection<S> behavior = behaviorSection();

  auto penOnly = settingsEntry<SettingsVireoListSetting<S, std::optional<bool>>>(
      &AppLocalizations::penOnlyInput, &AppLocalizations::penOnlyInputDescription, QStringLiteral("penOnlyInput"));
  // No value means automatic, true means on and false means off. Code that handles this setting
  // must tell an empty optional from one that holds false: testing the optional itself is true for
  // a stored false, since it asks only whether a value is present.
  penOnly->options = {penOnlyOption("automatic", std::nullopt, &AppLocalizations::automatic,
                                    &AppLocalizations::penOnlyInputAutoDescription),
                      penOnlyOption("alwaysOn", true, &AppLocalizations::alwaysOn,
                                    &AppLocalizations::penOnlyInputOnDescription),
                      penOnlyOption("alwaysOff", false, &AppLocalizations::alwaysOff,
                                    &AppLocalizations::penOnlyInputOffDescription)};
  penOnly->value = [](const S& s) { return s.penOnlyInput(); };
  // The optional is passed on as it is, so choosing automatic hands an empty optional to the cubit
  // and does not turn it into false.
  penOnly->onChanged = [](SettingsVireoContext context, std::optional<bool> value) {
    changeSettings(context, QStringLiteral("Change stylus only input"),
                   [value](SettingsCubit& cubit) { return cubit.changePenOnlyInput(value); });
  };
  behavior.settings.push_back(penOnly);
  behavior.settings.push_back(switchEntry(
      &AppLocalizations::showPenOnlyToggle, &AppLocalizations::showPenOnlyToggleDescription,
      [](const S& s) { return s.showPenOnlyToggle(); }, &SettingsCubit::changeShowPenOnlyToggle,
      QStringLiteral("showPenOnlyToggle")));
  auto pressure = settingsEntry<SettingsVireoListSetting<S, IgnorePressure>>(
      &AppLocalizations::ignorePressure, &AppLocalizations::ignorePressureDescription, QStringLiteral("ignorePressure"));
  // The options are listed by hand, so a new value of the enumeration is not offered until it gets
  // a line here.
  pressure->options = {
      pressureOption(IgnorePressure::never, &AppLocalizations::never, &AppLocalizations::ignorePressureNeverDescription),
      pressureOption(IgnorePressure::first, &AppLocalizations::first, &AppLocalizations::ignoreFirstPressureDescription),
      pressureOption(IgnorePressure::always, &AppLocalizations::always,
                     &AppLocalizations::ignorePressureAlwaysDescription)};
  pressure->value = [](const S& s) { return s.ignorePressure(); };
  // The value is captured by copy, so the function given to changeSettings does not depend on this
  // handler's parameter.
  pressure->onChanged = [](SettingsVireoContext context, IgnorePressure value) {
    changeSettings(context, QStringLiteral("Change ignore pressure"),
                   [value](SettingsCubit& cubit) { return cubit.changeIgnorePressure(value); });
  };
  behavior.settings.push_back(pressure);

  SettingsVireoSection<S> shortcuts = shortcutsSection();
  // The key follows the field name, "pen", although the title says stylus. The same split runs
  // through the tap rows below.
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::stylus), icon,
                                                   QStringLiteral("pen"), INPUT_FIELD(pen, Pen)));
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::invertedPen), icon,
                                                   QStringLiteral("invertedPen"), INPUT_FIELD(invertedPen, InvertedPen)));
  // The titles for the two pen buttons are the bare words first and second. The message for first
  // is also the title of a pressure option above, so a change to its text shows in both places.
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::first), icon,
                                                   QStringLiteral("firstPenButton"),
                                                   INPUT_FIELD(firstPenButton, FirstPenButton)));
  shortcuts.settings.push_back(inputMappingSetting(settingsMessage(&AppLocalizations::second), icon,
                                                   QStringLiteral("secondPenButton"),
                                                   INPUT_FIELD(secondPenButton, SecondPenButton)));

  SettingsVireoSection<S> taps = repeatedTapSection();
  // Works as on the mouse page: section and icon are captured by reference, and the macro supplies
  // reader and writer as the last two arguments.
  const auto tap = [&taps, &icon](auto&&... args) { addTapShortcut(taps, icon, args...); };
  // Eight rows follow, a double and a triple one for the pen, the inverted pen and the two pen
  // buttons, in the order of the mappings above.
  tap(doubleName(&AppLocalizations::stylus), "doublePenShortcut", INPUT_FIELD(doublePenShortcut, DoublePenShortcut));
  tap(tripleName(&AppLocalizations::stylus), "triplePenShortcut", INPUT_FIELD(triplePenShortcut, TriplePenShortcut));
  tap(doubleName(&AppLocalizations::invertedPen), "doubleInvertedPenShortcut", INPUT_FIELD(doubleInvertedPenShortcut, DoubleInvertedPenShortcut));
  tap(tripleName(&AppLocalizations::invertedPen), "tripleInvertedPenShortcut", INPUT_FIELD(tripleInvertedPenShortcut, TripleInvertedPenShortcut));
  tap(doubleName(&AppLocalizations::first), "doubleFirstPenButtonShortcut", INPUT_FIELD(doubleFirstPenButtonShortcut, DoubleFirstPenButtonShortcut));
  tap(tripleName(&AppLocalizations::first), "tripleFirstPenButtonShortcut", INPUT_FIELD(tripleFirstPenButtonShortcut, TripleFirstPenButtonShortcut));
  tap(doubleName(&AppLocalizations::second), "doubleSecondPenButtonShortcut", INPUT_FIELD(doubleSecondPenButtonShortcut, DoubleSecondPenButtonShortcut));
  tap(tripleName(&AppLocalizations::second), "tripleSecondPenButtonShortcut", INPUT_FIELD(tripleSecondPenButtonShortcut, TripleSecondPenButtonShortcut));
  // Last use of the three sections, which are moved into the page here.
  addSections(*page, std::move(behavior), std::move(shortcuts), std::move(taps));

  // Covers fifteen values: three on the settings, and four mappings and eight tap shortcuts in the
  // input configuration. A row added to this page needs a matching line in one of the two chains
  // below.
  page->onReset = [](SettingsVireoContext context, const S&) {
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      const C& d = defaults.inputConfiguration();
      // As on the other pages, the current configuration is the base, so mouse and touch fields
      // stay as the user set them.
      const C next = current.inputConfiguration()
                         .withPen(d.pen())
                         .withInvertedPen(d.invertedPen())
                         .withFirstPenButton(d.firstPenButton())
                         .withSecondPenButton(d.secondPenButton())
                         .withDoublePenShortcut(d.doublePenShortcut())
                         .withTriplePenShortcut(d.triplePenShortcut())
                         .withDoubleInvertedPenShortcut(d.doubleInvertedPenShortcut())
                         .withTripleInvertedPenShortcut(d.tripleInvertedPenShortcut())
                         .withDoubleFirstPenButtonShortcut(d.doubleFirstPenButtonShortcut())
                         .withTripleFirstPenButtonShortcut(d.tripleFirstPenButtonShortcut())
                         .withDoubleSecondPenButtonShortcut(d.doubleSecondPenButtonShortcut())
                         .withTripleSecondPenButtonShortcut(d.tripleSecondPenButtonShortcut());
      // The default for stylus only input is copied as an optional, so an empty one restores the
      // automatic state. The configuration goes in as a whole, with the fields of other devices
      // already carried over in next.
      return current.withPenOnlyInput(defaults.penOnlyInput())
          .withShowPenOnlyToggle(defaults.showPenOnlyToggle())
          .withIgnorePressure(defaults.ignorePressure())
          .withInputConfiguration(next);
    });
  };
  return page;
}

#undef INPUT_FIELD

}  // namespace

// The page is built on the first call and kept for the life of the program. The language
// guarantees that this initialisation runs once even if several threads arrive together, but it
// does not guard later changes to the shared node.
std::shared_ptr<SettingsPageNode> mouseSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildMousePage();
  return page;
}
// Has its own static node, so asking for the touch page does not build the mouse or stylus page.
std::shared_ptr<SettingsPageNode> touchSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildTouchPage();
  return page;
}
// Returns a further pointer to the same node on later calls, so the handlers and sections set by
// the builder are not created again.
std::shared_ptr<SettingsPageNode> stylusSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildStylusPage();
  return page;
}

}  // namespace quillet
