/*
 * Turns typed settings into rows, choice sheets and search entries. buildTile reads the value from
 * the given record, makes a row and wires its signals to the application's callback; updateTile
 * later brings that same row up to a new record, or returns false when it cannot. Kinds with a
 * choice sheet store the record in the row, so a tap opens the sheet over the latest one. The enum
 * and advanced switch kinds do their choice work through a list setting made on demand, which the
 * row's tap handler keeps alive.
 */
#pragma once

#include <material_vireo/settings/setting_tiles.h>
#include <material_vireo/settings/settings_vireo_search.h>
#include <material_vireo/settings/settings_vireo_node.h>

#include <QPointer>
#include <QStringList>

#include <memory>
#include <set>
#include <type_traits>
#include <vector>

namespace quillet {

// The eight kinds of setting. Each reads its value from the settings value it
// is given and reports a change through its callback with the row (or the
// sheet) as the context. Rows are kept and updated in place while the page
// shows them (`updateTile`); the list forms are made afresh when needed.

template <class T>
SettingsVireoRowTexts settingsVireoRowTexts(const SettingsVireoNode<T>& node, SettingsVireoContext context) {
  // The builders run anew on each call, so refreshing a row through here also picks up a changed
  // language.
  return {node.getDisplayName(context), node.getDescription(context), node.getHelp(context), node.getIcon(context)};
}

// The text form of an option key: the enumeration constant's name where the
// application names its constants through `settingsVireoEnumName`, otherwise
// the value's text ("1.5"; whole doubles keep one decimal, "1.0").
template <class V>
QString settingsVireoValueKey(const V& value);

// `value` is called without a check and so must be set before a row is built. An update passes the
// texts and the value but no callback: the row goes on with the `onChanged` it was built with.
template <class T>
class SettingsVireoBoolSetting : public SettingsVireoSetting<T> {
 public:
  std::function<bool(const T&)> value;
  std::function<void(SettingsVireoContext, bool)> onChanged;

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs args) const override {
    auto* tile = new SettingsVireoBoolTile(settingsVireoRowTexts(*this, context), value(settings), onChanged, context);
    tile->setSelected(args.selected);
    return tile;
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                  SettingsVireoTileArgs args) const override {
    auto* row = qobject_cast<SettingsVireoBoolTile*>(tile);
    // A widget of another class makes the cast null, and false tells the caller to build a new
    // row.
    if (!row) return false;
    row->refresh(settingsVireoRowTexts(*this, context), value(settings));
    row->setSelected(args.selected);
    return true;
  }
};

// The row gets its texts, range and callback when it is built; an update hands over the value
// alone. The selected flag is not used here, so a search hit on a slider is not marked as selected
// by this class.
template <class T>
class SettingsVireoSliderSetting : public SettingsVireoSetting<T> {
 public:
  std::function<double(const T&)> value;
  std::function<void(SettingsVireoContext, double)> onChanged;
  double min = 0;
  double max = 1;
  double defaultValue = 0;
  int fractionDigits = 2;
  bool useDivisions = false;

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs) const override {
    return new SettingsVireoSliderTile(settingsVireoRowTexts(*this, context), value(settings),
                                       {min, max, defaultValue, fractionDigits, useDivisions}, onChanged, context);
  }
  bool updateTile(QWidget* tile, SettingsVireoContext, const T& settings, SettingsVireoTileArgs) const override {
    auto* row = qobject_cast<SettingsVireoSliderTile*>(tile);
    if (!row) return false;
    row->refresh(value(settings));
    return true;
  }
};

// Has no value to read, so the record is ignored and an update renews just the texts and the
// selected mark.
template <class T>
class SettingsVireoActionSetting : public SettingsVireoSetting<T> {
 public:
  std::function<void(SettingsVireoContext)> onTap;

  QWidget* buildTile(SettingsVireoContext context, const T&, SettingsVireoTileArgs args) const override {
    auto* row = new VireoListTile(this->getDisplayName(context), context);
    applySettingsVireoRowTexts(*row, settingsVireoRowTexts(*this, context));
    row->setSelected(args.selected);
    // The handler holds a copy of the callback and not the setting, so the row still works if the
    // setting is destroyed first. An `onTap` assigned later does not reach rows already built.
    auto tap = onTap;
    QObject::connect(row, &VireoListTile::tapped, row, [row, tap] {
      if (tap) tap(row);
    });
    return row;
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T&, SettingsVireoTileArgs args) const override {
    // The cast also accepts classes derived from VireoListTile, such as the choice row, so it does
    // not prove that this setting built the row. The caller has to pair rows and settings
    // correctly.
    auto* row = qobject_cast<VireoListTile*>(tile);
    if (!row) return false;
    applySettingsVireoRowTexts(*row, settingsVireoRowTexts(*this, context));
    row->setSelected(args.selected);
    return true;
  }
};

// The whole row is the application's. With `update`, a shown row is brought
// up to a new settings value in place (a row with state of its own keeps
// it); without, it is built anew for every new value.
template <class T>
class SettingsVireoCustomSetting : public SettingsVireoSetting<T> {
 public:
  // Required: it is called without a check. It is not told whether the row is the focused search
  // hit.
  std::function<QWidget*(SettingsVireoContext, const T&)> builder;
  std::function<void(QWidget* row, SettingsVireoContext, const T&)> update;

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs) const override {
    return builder(context, settings);
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                  SettingsVireoTileArgs) const override {
    if (!update) return false;
    // The row is passed on without a type test, so `update` has to be given a widget that this
    // setting's `builder` made.
    update(tile, context, settings);
    return true;
  }
};

// Must be owned by a std::shared_ptr before buildTile or openSheet is called, because both use
// shared_from_this, which throws std::bad_weak_ptr otherwise. `value` has to be set as well;
// `onChanged` may be left empty.
template <class T, class V>
class SettingsVireoListSetting : public SettingsVireoSetting<T>,
                                 public std::enable_shared_from_this<SettingsVireoListSetting<T, V>> {
 public:
  std::vector<SettingsVireoOption<V>> options;
  std::function<V(const T&)> value;
  std::function<void(SettingsVireoContext, V)> onChanged;

  // The first option, in list order, whose value equals `v`.
  const SettingsVireoOption<V>* optionForValue(const V& v) const {
    for (const SettingsVireoOption<V>& option : options) {
      if (option.value == v) return &option;
    }
    return nullptr;
  }

  // The chosen option as the row shows it, none when no option matches.
  std::optional<SettingsVireoChoiceDisplay> choiceDisplay(SettingsVireoContext context, const T& settings) const {
    const SettingsVireoOption<V>* chosen = optionForValue(value(settings));
    if (!chosen) return std::nullopt;
    return SettingsVireoChoiceDisplay{chosen->getDisplayName(context),
                                      chosen->iconBuilder ? chosen->iconBuilder(context) : nullptr};
  }

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs args) const override {
    auto* tile = new SettingsVireoChoiceTile(settingsVireoRowTexts(*this, context), context);
    // Has to run before the row can be tapped: it stores the record that the tap handler reads
    // back, and std::any_cast throws when nothing of type T is stored.
    refreshTile(*tile, context, settings, args);
    // Made afresh where the list form of another kind is used, so the row
    // keeps the setting alive.
    auto self = this->shared_from_this();
    QObject::connect(tile, &VireoListTile::tapped, tile,
                     [self, tile] { self->openSheet(tile, std::any_cast<const T&>(tile->settings)); });
    return tile;
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                  SettingsVireoTileArgs args) const override {
    auto* row = qobject_cast<SettingsVireoChoiceTile*>(tile);
    if (!row) return false;
    refreshTile(*row, context, settings, args);
    return true;
  }
  typename SettingsVireoSetting<T>::SearchNodes buildOptionSearchNodes(const T&) const override {
    typename SettingsVireoSetting<T>::SearchNodes nodes;
    // excludeOptionsFromSearch is not looked at here, so honouring it is left to the caller.
    for (const SettingsVireoOption<V>& option : options) nodes.push_back(settingsVireoOptionSearchNode<T>(option));
    return nodes;
  }

  // The choice sheet over the value of `settings` as it is now; choosing
  // reports the option's value, the chosen one included.
  void openSheet(SettingsVireoContext context, const T& settings) const {
    const V current = value(settings);
    std::vector<SettingsVireoSheetOption> rows;
    for (const SettingsVireoOption<V>& option : options) {
      // Rows go in option order, so a row's index is also the option's index. With options 1, 2
      // and 3 and a current value of 2, the marks are false, true, false; options of equal value
      // would all be marked.
      rows.push_back({option.getDisplayName(context), option.getDescription(context),
                      option.iconBuilder ? option.iconBuilder(context) : nullptr, option.value == current});
    }
    // The sheet can outlast the row it was opened from, so its callback holds the setting too. It
    // picks the option by index, so `options` must not be reordered or shortened while a sheet is
    // open.
    auto self = this->shared_from_this();
    openSettingsVireoChoiceSheet(context, this->getDisplayName(context), std::move(rows),
                                 [self](QWidget* sheet, int index) {
                                   if (self->onChanged) self->onChanged(sheet, self->options[index].value);
                                 });
  }

 private:
  void refreshTile(SettingsVireoChoiceTile& tile, SettingsVireoContext context, const T& settings,
                   SettingsVireoTileArgs args) const {
    // Stores a copy of the whole record in the row, so T has to be copyable. The tap handler
    // relies on finding exactly this type.
    tile.settings = settings;
    tile.refresh(settingsVireoRowTexts(*this, context), choiceDisplay(context, settings));
    tile.setSelected(args.selected);
  }
};

// A set of values in the order they were chosen.
template <class V>
using SettingsVireoValueSet = std::vector<V>;

// Like the list setting, this has to be owned by a std::shared_ptr before a row or sheet is made.
// `values` must be set, while `onChanged` and `emptyLabel` may be empty.
template <class T, class V>
class SettingsVireoMultiSelectSetting : public SettingsVireoSetting<T>,
                                        public std::enable_shared_from_this<SettingsVireoMultiSelectSetting<T, V>> {
 public:
  std::vector<SettingsVireoOption<V>> options;
  std::function<SettingsVireoValueSet<V>(const T&)> values;
  std::function<void(SettingsVireoContext, SettingsVireoValueSet<V>)> onChanged;
  SettingsVireoText emptyLabel;

  // A linear search that needs nothing from V but ==, so option values require neither an ordering
  // nor a hash.
  static bool isSelected(const SettingsVireoValueSet<V>& set, const V& value) {
    for (const V& v : set) {
      if (v == value) return true;
    }
    return false;
  }

  // The titles of the chosen options in option order, or the empty label.
  QString summary(SettingsVireoContext context, const T& settings) const {
    // With options A, B, C and the chosen set {C, A} the result is "A, C". Chosen values that
    // match no option are left out, and if none match, the empty label appears although the set is
    // not empty.
    const SettingsVireoValueSet<V> chosen = values(settings);
    QStringList titles;
    for (const SettingsVireoOption<V>& option : options) {
      if (isSelected(chosen, option.value)) titles << option.getDisplayName(context);
    }
    if (titles.isEmpty()) return emptyLabel ? emptyLabel(context) : QString();
    return titles.join(QStringLiteral(", "));
  }

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs args) const override {
    auto* tile = new SettingsVireoChoiceTile(settingsVireoRowTexts(*this, context), context);
    // Stores the record before a tap can ask for it, as the handler below reads it out of the row.
    refreshTile(*tile, context, settings, args);
    auto self = this->shared_from_this();
    QObject::connect(tile, &VireoListTile::tapped, tile,
                     [self, tile] { self->openSheet(tile, std::any_cast<const T&>(tile->settings)); });
    return tile;
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                  SettingsVireoTileArgs args) const override {
    auto* row = qobject_cast<SettingsVireoChoiceTile*>(tile);
    if (!row) return false;
    refreshTile(*row, context, settings, args);
    return true;
  }
  typename SettingsVireoSetting<T>::SearchNodes buildOptionSearchNodes(const T&) const override {
    typename SettingsVireoSetting<T>::SearchNodes nodes;
    for (const SettingsVireoOption<V>& option : options) nodes.push_back(settingsVireoOptionSearchNode<T>(option));
    return nodes;
  }

  // The sheet works on its own copy of the set, made when it opens; each
  // toggle moves the value to the end of the set (or out) and reports the
  // new set with the row as context.
  void openSheet(SettingsVireoContext context, const T& settings) const {
    // Shared, so that copies of the callback work on one set and each toggle builds on the one
    // before, even if the application has not yet handed out a new record.
    auto working = std::make_shared<SettingsVireoValueSet<V>>(values(settings));
    std::vector<SettingsVireoSheetOption> rows;
    for (const SettingsVireoOption<V>& option : options) {
      rows.push_back({option.getDisplayName(context), option.getDescription(context),
                      option.iconBuilder ? option.iconBuilder(context) : nullptr, isSelected(*working, option.value)});
    }
    auto self = this->shared_from_this();
    // The row may be deleted while the sheet is open. The pointer then becomes null, and
    // `onChanged` gets a null context.
    QPointer<QWidget> row(context);
    openSettingsVireoMultiSelectSheet(context, this->getDisplayName(context), std::move(rows),
                                      [self, working, row](int index, bool ticked) {
                                        // Refers into `options` and not into the working set, so
                                        // it stays valid when that set is overwritten below.
                                        const V& value = self->options[index].value;
                                        SettingsVireoValueSet<V> next;
                                        // Every equal value is dropped first, so ticking cannot
                                        // produce duplicates. From {a, b, c}, unticking b gives
                                        // {a, c}, and ticking it again gives {a, c, b}.
                                        for (const V& v : *working) {
                                          if (!(v == value)) next.push_back(v);
                                        }
                                        if (ticked) next.push_back(value);
                                        *working = next;
                                        if (self->onChanged) self->onChanged(row.data(), next);
                                      });
  }

 private:
  void refreshTile(SettingsVireoChoiceTile& tile, SettingsVireoContext context, const T& settings,
                   SettingsVireoTileArgs args) const {
    tile.settings = settings;
    tile.refresh(settingsVireoRowTexts(*this, context), SettingsVireoChoiceDisplay{summary(context, settings)});
    tile.setSelected(args.selected);
  }
};

// A choice over a list of values; it behaves as the list setting of its
// options (`asListSetting`), each keyed by `settingsVireoValueKey`.
template <class T, class V>
class SettingsVireoEnumSetting : public SettingsVireoSetting<T> {
 public:
  // The options keep this order. Two equal values would give two options with the same key, of
  // which optionForValue finds the first.
  std::vector<V> values;
  std::function<V(const T&)> value;
  std::function<void(SettingsVireoContext, V)> onChanged;
  std::function<QString(SettingsVireoContext, const V&)> optionTitle;
  std::function<QString(SettingsVireoContext, const V&)> optionDescription;  // absent: none
  std::function<QWidget*(SettingsVireoContext, const V&)> optionIcon;        // absent: none

  SettingsVireoOption<V> buildOption(const V& v) const {
    SettingsVireoOption<V> option;
    option.key = settingsVireoValueKey(v);
    option.value = v;
    // The functions and the value are copied into the builders, so an option stays usable after
    // this setting is gone.
    auto title = optionTitle;
    option.titleBuilder = [title, v](SettingsVireoContext c) { return title ? title(c, v) : QString(); };
    // The builder is left empty when there is no description, because getDescription takes a
    // builder that is set as a description that exists.
    if (optionDescription) {
      auto description = optionDescription;
      option.descriptionBuilder = [description, v](SettingsVireoContext c) { return description(c, v); };
    }
    if (optionIcon) {
      auto icon = optionIcon;
      option.iconBuilder = [icon, v](SettingsVireoContext c) { return icon(c, v); };
    }
    return option;
  }

  // Makes a new, independent list on each call. Later changes to this setting do not reach a list
  // already made, and the shared pointer is what lets that list hand itself to its rows and
  // sheets.
  std::shared_ptr<SettingsVireoListSetting<T, V>> asListSetting() const {
    auto list = std::make_shared<SettingsVireoListSetting<T, V>>();
    list->titleBuilder = this->titleBuilder;
    list->descriptionBuilder = this->descriptionBuilder;
    list->helpBuilder = this->helpBuilder;
    list->icon = this->icon;
    list->keywordsBuilder = this->keywordsBuilder;
    list->enabled = this->enabled;
    list->excludeOptionsFromSearch = this->excludeOptionsFromSearch;
    list->value = value;
    list->onChanged = onChanged;
    for (const V& v : values) list->options.push_back(buildOption(v));
    return list;
  }

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs args) const override {
    // The list is a temporary, but the tap handler it connects holds a shared pointer to it, so it
    // lives as long as the row.
    return asListSetting()->buildTile(context, settings, args);
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                  SettingsVireoTileArgs args) const override {
    // A new list refreshes the row, while the row's tap handler keeps the list from the build.
    // Values, titles and callbacks should therefore be settled before the row is made.
    return asListSetting()->updateTile(tile, context, settings, args);
  }
  typename SettingsVireoSetting<T>::SearchNodes buildOptionSearchNodes(const T& settings) const override {
    return asListSetting()->buildOptionSearchNodes(settings);
  }
};

// A switch with a second, list-like choice: the switch reports through
// `onChanged`; a tap on the row opens the choice sheet of the options.
template <class T, class V>
class SettingsVireoAdvancedSwitchSetting : public SettingsVireoSetting<T> {
 public:
  // Two independent pairs: `value` and `onChanged` belong to the switch, `optionValue` and
  // `onOptionChanged` to the choice. Both readers are called without a check whenever the row is
  // refreshed.
  std::function<bool(const T&)> value;
  std::function<void(SettingsVireoContext, bool)> onChanged;
  std::vector<SettingsVireoOption<V>> options;
  std::function<V(const T&)> optionValue;
  std::function<void(SettingsVireoContext, V)> onOptionChanged;

  // This list serves the sheet, the option lookup and the search entries but builds no row, so the
  // title is the one text it needs.
  std::shared_ptr<SettingsVireoListSetting<T, V>> asListSetting() const {
    auto list = std::make_shared<SettingsVireoListSetting<T, V>>();
    list->titleBuilder = this->titleBuilder;
    list->excludeOptionsFromSearch = this->excludeOptionsFromSearch;
    list->options = options;
    list->value = optionValue;
    list->onChanged = onOptionChanged;
    return list;
  }

  QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs args) const override {
    auto* tile = new SettingsVireoAdvancedSwitchTile(this->getDisplayName(context), value(settings), context);
    // A copy, so the handler does not depend on the setting's lifetime. The row itself goes out as
    // the callback's context.
    auto changed = onChanged;
    QObject::connect(tile, &SettingsVireoAdvancedSwitchTile::switched, tile, [tile, changed](bool on) {
      if (changed) changed(tile, on);
    });
    auto list = asListSetting();
    QObject::connect(tile, &VireoListTile::tapped, tile,
                     [tile, list] { list->openSheet(tile, std::any_cast<const T&>(tile->settings)); });
    // Adds what the constructor was not given: the record, the remaining texts, the chosen
    // option's title and the selected mark. Without the stored record, a tap would make
    // std::any_cast throw.
    refreshTile(*tile, context, settings, args);
    return tile;
  }
  bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                  SettingsVireoTileArgs args) const override {
    auto* row = qobject_cast<SettingsVireoAdvancedSwitchTile*>(tile);
    if (!row) return false;
    refreshTile(*row, context, settings, args);
    return true;
  }
  typename SettingsVireoSetting<T>::SearchNodes buildOptionSearchNodes(const T& settings) const override {
    return asListSetting()->buildOptionSearchNodes(settings);
  }

 private:
  void refreshTile(SettingsVireoAdvancedSwitchTile& tile, SettingsVireoContext context, const T& settings,
                   SettingsVireoTileArgs args) const {
    tile.settings = settings;
    applySettingsVireoRowTexts(tile, settingsVireoRowTexts(*this, context));
    tile.setValue(value(settings));
    // `chosen` points into this list's options, so the list has to stay alive until the title has
    // been read.
    const auto list = asListSetting();
    const SettingsVireoOption<V>* chosen = list->optionForValue(optionValue(settings));
    // When no option equals the current value, the trailing text is cleared, so a title from an
    // earlier record does not linger.
    tile.setTrailingText(chosen ? std::optional<QString>(chosen->getDisplayName(context)) : std::nullopt);
    tile.setSelected(args.selected);
  }
};

// Names of enumeration constants for option keys; the application declares
// `QString settingsVireoEnumName(E)` beside its enumerations.
namespace settings_vireo_detail {
// The fallback, used when no settingsVireoEnumName accepts the type. The answer for a type is
// fixed the first time it is asked for, so the function must be declared before a key of that type
// is built.
template <class V, class = void>
struct HasEnumName : std::false_type {};
// Chosen when the call compiles. The function is found through the namespace of its argument, so
// it has to be declared in the same namespace as the enumeration.
template <class V>
struct HasEnumName<V, std::void_t<decltype(settingsVireoEnumName(std::declval<const V&>()))>> : std::true_type {};
}  // namespace settings_vireo_detail

template <class V>
QString settingsVireoValueKey(const V& value) {
  // The application's own name comes first, so it wins over the general forms. Without one, a
  // string is its own key, the integer 3 gives "3" and the double 2 gives "2.0".
  if constexpr (settings_vireo_detail::HasEnumName<V>::value) {
    return settingsVireoEnumName(value);
  } else if constexpr (std::is_convertible_v<V, QString>) {
    return QString(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return settings_vireo_detail::numberKey(double(value));
  } else if constexpr (std::is_integral_v<V>) {
    return QString::number(value);
  } else {
    // The condition depends on V, so it is tested when this branch is instantiated, where it is
    // false. A type with no text form thus stops the build and does not silently get an empty key.
    static_assert(settings_vireo_detail::HasEnumName<V>::value, "declare settingsVireoEnumName for the value type");
    return QString();
  }
}

}  // namespace quillet
