#pragma once

#include <material_vireo/settings/settings_vireo_node.h>

#include <QList>

namespace quillet {

// A group of settings on a page; not a node of its own.
template <class T>
struct SettingsVireoSection {
  SettingsVireoText titleBuilder;  // absent: no heading, no search entry
  std::vector<std::shared_ptr<SettingsVireoSetting<T>>> settings;
  // At the end of the heading row, or alone above the rows without a heading.
  std::function<QWidget*(SettingsVireoContext, const T&)> headerBuilder;
  // Wraps the built content (the heading and the rows).
  std::function<QWidget*(SettingsVireoContext, const T&, QWidget* content)> builder;
  bool useCard = true;  // a section without `builder` is always on a card
  bool fillPage = false;

  std::optional<QString> getDisplayName(SettingsVireoContext context) const {
    if (!titleBuilder) return std::nullopt;
    return titleBuilder(context);
  }
};

// A page of the tree: its sections in order and its sub-pages, whose keys
// are parts of dotted page ids and so hold no ".".
template <class T>
class SettingsVireoPage : public SettingsVireoNode<T> {
 public:
  SettingsVireoOrderedMap<SettingsVireoSection<T>> sections;
  SettingsVireoOrderedMap<std::shared_ptr<SettingsVireoPage<T>>> subPages;
  // Extra buttons of the page's title bar.
  std::function<QList<QWidget*>(SettingsVireoContext, const T&)> actionsBuilder;
  // When present the title bar gets a reset button that calls it.
  std::function<void(SettingsVireoContext, const T&)> onReset;
  std::function<QWidget*(SettingsVireoContext, const T&)> floatingActionButtonBuilder;
  // Replaces the standard title bar when the page is a route of its own:
  // (context, settings, embedded, title, actions).
  std::function<QWidget*(SettingsVireoContext, const T&, bool, const QString&, const QList<QWidget*>&)> appBarBuilder;
};

}  // namespace quillet
