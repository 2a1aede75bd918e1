#pragma once

// The navigator's components page: every component of the default
// connection's packs as a card, narrowed by pack and by name. Choosing a card
// makes a stamp of that component the temporary tool for one placement.

#include <application/views/navigator/navigator_sources.h>
#include <async_state/core/subscription.h>
#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/pack/quillet_component.h>

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

class QLineEdit;
class QListWidget;
class QMenu;

namespace quillet {

class ComponentsView : public QWidget {
  Q_OBJECT

 public:
  using Component = PackItem<QuilletComponent>;

  ComponentsView(NavigatorSources sources, QWidget* parent = nullptr);
  ~ComponentsView() override;

  bool isLoading() const { return loading_; }
  QLineEdit* searchField() const { return search_; }
  QMenu* packMenu() const { return menu_; }
  // One item per shown component, in loading order; its data is the index
  // into the loaded components.
  QListWidget* cards() const { return cards_; }
  // Whether the shown card is framed: its component is the temporary stamp.
  bool isCardSelected(int row) const;
  const std::vector<Component>& components() const { return components_; }
  // The namespaces the filter keeps; empty keeps every pack.
  const QStringList& selectedPacks() const { return selected_; }
  void setPackSelected(const QString& namespace_, bool selected);
  // Makes the card's component the temporary stamp.
  void place(int componentIndex);

 private:
  QCoro::Task<> load();
  void rebuildMenu();
  void rebuildCards();
  void refreshSelection();

  NavigatorSources sources_;
  QLineEdit* search_ = nullptr;
  QMenu* menu_ = nullptr;
  QListWidget* cards_ = nullptr;
  bool loading_ = true;
  std::vector<Component> components_;
  std::vector<std::pair<QString, QString>> packs_;
  QStringList selected_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace quillet
