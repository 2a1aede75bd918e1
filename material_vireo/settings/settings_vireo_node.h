#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace quillet {

// The settings-tree kit describes a settings screen as data: pages of named
// sections of settings, list-like settings holding options. Every class over
// `T` is generic over the application's settings record; the tree never holds
// a record: whoever needs one is given the current one, and every change goes
// out through a callback of the application.
//
// The context of a builder is a widget of the window the text or row is for;
// texts are read from the catalogue installed there, so they follow the
// current language.
using SettingsVireoContext = QWidget*;
using SettingsVireoText = std::function<QString(SettingsVireoContext)>;
// Icons are drawn for their context, in its theme's colours.
using SettingsVireoIcon = std::function<QIcon(SettingsVireoContext)>;
using SettingsVireoKeywords = std::function<QStringList(SettingsVireoContext)>;

// An ordered map kept in insertion order: the pages, sub-pages and sections.
template <class V>
class SettingsVireoOrderedMap {
 public:
  using Entry = std::pair<QString, V>;

  SettingsVireoOrderedMap() = default;
  SettingsVireoOrderedMap(std::initializer_list<Entry> entries) : entries_(entries) {}

  void add(QString key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }
  const V* find(const QString& key) const {
    for (const Entry& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

// What the generated page hands a setting's row builder: whether the row is
// the focused search hit (then it takes the focus and shows itself selected).
struct SettingsVireoTileArgs {
  bool autofocus = false;
  bool selected = false;
};

// The base of pages, settings and the search nodes: names, help, icon and
// search words, and the visibility test.
template <class T>
class SettingsVireoNode {
 public:
  virtual ~SettingsVireoNode() = default;

  SettingsVireoText titleBuilder;
  SettingsVireoText descriptionBuilder;  // absent: no description
  SettingsVireoText helpBuilder;         // absent: no help button
  SettingsVireoIcon icon;                // absent: no icon
  QStringList keywords;
  SettingsVireoKeywords keywordsBuilder;
  // Absent, or giving nothing, counts as enabled; a disabled node is neither
  // shown nor found.
  std::function<std::optional<bool>(SettingsVireoContext, const T&)> enabled;

  QString getDisplayName(SettingsVireoContext context) const {
    return titleBuilder ? titleBuilder(context) : QString();
  }
  std::optional<QString> getDescription(SettingsVireoContext context) const {
    if (!descriptionBuilder) return std::nullopt;
    return descriptionBuilder(context);
  }
  std::optional<QString> getHelp(SettingsVireoContext context) const {
    if (!helpBuilder) return std::nullopt;
    return helpBuilder(context);
  }
  // The fixed keywords, then the built ones.
  QStringList getKeywords(SettingsVireoContext context) const {
    QStringList all = keywords;
    if (keywordsBuilder) all += keywordsBuilder(context);
    return all;
  }
  QIcon getIcon(SettingsVireoContext context) const { return icon ? icon(context) : QIcon(); }
  bool isEnabled(SettingsVireoContext context, const T& settings) const {
    if (!enabled) return true;
    return enabled(context, settings).value_or(true);
  }
};

// A section heading found by the search.
template <class T>
class SettingsVireoSectionSearchNode : public SettingsVireoNode<T> {};

// One choice of a list, multi-select or advanced switch setting. Its value
// may stand for no choice (V an optional). Values compare with ==.
template <class V>
struct SettingsVireoOption {
  QString key;
  V value{};
  SettingsVireoText titleBuilder;
  SettingsVireoText descriptionBuilder;                       // absent: none
  std::function<QWidget*(SettingsVireoContext)> iconBuilder;  // absent: none

  QString getDisplayName(SettingsVireoContext context) const {
    return titleBuilder ? titleBuilder(context) : QString();
  }
  std::optional<QString> getDescription(SettingsVireoContext context) const {
    if (!descriptionBuilder) return std::nullopt;
    return descriptionBuilder(context);
  }
};

// An option found by the search, keyed by the option's key.
template <class T>
class SettingsVireoOptionSearchNode : public SettingsVireoNode<T> {
 public:
  QString optionKey;
};

template <class T, class V>
std::shared_ptr<const SettingsVireoNode<T>> settingsVireoOptionSearchNode(const SettingsVireoOption<V>& option) {
  auto node = std::make_shared<SettingsVireoOptionSearchNode<T>>();
  node->titleBuilder = option.titleBuilder;
  node->descriptionBuilder = option.descriptionBuilder;
  node->optionKey = option.key;
  return node;
}

// The base of the settings: the row of one setting inside its section.
template <class T>
class SettingsVireoSetting : public SettingsVireoNode<T> {
 public:
  using SearchNodes = std::vector<std::shared_ptr<const SettingsVireoNode<T>>>;

  // The setting's name in its section; absent: "setting" and its position.
  std::optional<QString> key;
  bool excludeOptionsFromSearch = false;

  // The row of the setting for the current record.
  virtual QWidget* buildTile(SettingsVireoContext context, const T& settings, SettingsVireoTileArgs args) const = 0;
  // Brings a row this setting built up to a new record in place, so a row in
  // use (a dragged slider, an open field) survives; false: build it anew.
  virtual bool updateTile(QWidget* tile, SettingsVireoContext context, const T& settings,
                          SettingsVireoTileArgs args) const {
    (void)tile, (void)context, (void)settings, (void)args;
    return false;
  }
  // The option entries of the search; the record is not consulted.
  virtual SearchNodes buildOptionSearchNodes(const T& settings) const {
    (void)settings;
    return {};
  }
};

}  // namespace quillet
