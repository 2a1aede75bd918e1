#pragma once

// The editor of one pattern texture: its fill and its two families of lines,
// on three tabs. It keeps no copy: every change is reported as a whole new
// texture, which the owner stores and hands back with setTexture. Counts,
// alphas and stroke widths are held to what the painter can draw sensibly
// when they are entered, whatever is typed.

#include <application/widgets/color/color_field.h>
#include <quillet_api/models/texture/surface_texture.h>

#include <QWidget>

#include <functional>
#include <vector>

class QTabBar;

namespace quillet {

class ExactSlider;

struct TextureViewOptions {
  std::function<void(const PatternTexture&)> onChanged;
  // The background dialog's form: each tab fills the height it is given.
  // Otherwise only the current tab's controls, as high as they are.
  bool expanded = false;
  // The open document's palette chooser, for the colour fields.
  ColorPaletteChooser paletteChooser;
};

class TextureView : public QWidget {
  Q_OBJECT
 public:
  TextureView(PatternTexture texture, TextureViewOptions options, QWidget* parent = nullptr);

  const PatternTexture& texture() const { return texture_; }
  // A texture from the owner; the controls show it when it differs.
  void setTexture(const PatternTexture& texture);

  QTabBar* tabs() const { return tabs_; }
  // The controls of a tab (0 background, 1 vertical, 2 horizontal) by their
  // label order: sliders in table order.
  const std::vector<ExactSlider*>& sliders(int tab) const { return sliders_[std::size_t(tab)]; }
  ColorField* colorField(int tab) const { return colors_[std::size_t(tab)]; }

  // What an entered value becomes, field by field.
  static std::int64_t enteredCount(double value);
  static double enteredStroke(double value);
  static std::uint32_t enteredAlpha(double value);

 private:
  ColorField* buildTabColor(int tab, QWidget* page);
  QWidget* placeTab(QWidget* page);
  void change(PatternTexture next);
  void showTexture();
  void showTab(int index);

  PatternTexture texture_;
  TextureViewOptions options_;
  QTabBar* tabs_ = nullptr;
  std::vector<QWidget*> pages_;
  std::vector<ExactSlider*> sliders_[3];
  ColorField* colors_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace quillet
