#pragma once

#include <application/handlers/property_panel.h>

#include <QFrame>

#include <memory>

class QVBoxLayout;

namespace quillet {

// A handler's property panel floating at the top right of the canvas: one
// row per control, rebuilt whenever the handler shows the panel again (after
// each change the document accepted). Its close button hides it.
class PropertyPanelView : public QFrame {
 public:
  explicit PropertyPanelView(QWidget* canvas);

  // The view on that canvas showing the panel, made on first use.
  static PropertyPanelView* showOn(QWidget* canvas, std::shared_ptr<const PropertyPanel> panel);

  void setPanel(std::shared_ptr<const PropertyPanel> panel);
  const std::shared_ptr<const PropertyPanel>& panel() const { return panel_; }

 private:
  void rebuild();
  void place();

  std::shared_ptr<const PropertyPanel> panel_;
  QWidget* body_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace quillet
