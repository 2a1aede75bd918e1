#pragma once

// The stamp tool's option bar: the components of one stored pack at a time,
// the tool's component marked, a pack menu to show another pack's.

#include <application/handlers/stamp_handler.h>
#include <application/views/chrome/option_bar.h>
#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/pack/quillet_component.h>

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QMenu;
class QScrollArea;
class QToolButton;

namespace quillet {

class ComponentsToolbarView : public OptionBarWidget {
 public:
  using Component = PackItem<QuilletComponent>;

  ComponentsToolbarView(std::shared_ptr<const ComponentsToolbar> toolbar, OptionBarContext context,
                        QWidget* parent = nullptr);
  ~ComponentsToolbarView() override;

  // The list and the chosen pack stay; only the marked component changes.
  bool takeToolbar(const HandlerToolbarPtr& toolbar) override;
  QSize sizeHint() const override;

  bool isLoading() const { return loading_; }
  const std::vector<Component>& components() const { return components_; }
  // (namespace, display name) of every pack with components, in list order.
  const std::vector<std::pair<QString, QString>>& packs() const { return packs_; }
  // The chosen pack, else the first component's; none without components.
  std::optional<QString> shownPack() const;
  void choosePack(const QString& namespace_);
  QMenu* packMenu() const { return menu_; }
  // The buttons of the shown pack's components, in order.
  std::vector<QToolButton*> componentButtons() const { return buttons_; }
  // The tool's component when no shown button is it; none otherwise.
  QToolButton* foreignButton() const { return foreign_; }

 private:
  QCoro::Task<> loadComponents();
  void rebuild();
  QToolButton* makeButton(const QuilletComponentItem& item, bool selected, QWidget* parent);

  std::shared_ptr<const ComponentsToolbar> toolbar_;
  OptionBarContext context_;
  bool loading_ = true;
  std::vector<Component> components_;
  std::vector<std::pair<QString, QString>> packs_;
  std::optional<QString> chosen_;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QMenu* menu_ = nullptr;
  QToolButton* foreign_ = nullptr;
  std::vector<QToolButton*> buttons_;
};

// The component's thumbnail fitted into size by size, or a placeholder when
// it has none or it does not decode.
QPixmap componentThumbnail(const QuilletComponent& component, int size);

}  // namespace quillet
