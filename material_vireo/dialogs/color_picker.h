#pragma once

#include <material_vireo/dialogs/responsive_dialog.h>

#include <record_kit/color/srgb_color.h>

#include <any>
#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace quillet {

class ColorButton;
class ColorWheelPicker;
class ExactSlider;

enum class ColorPickerTab { rgb, hsv, hsl };

// The chosen colour and the caller's action (empty after OK).
struct ColorPickerResponse {
  SRGBColor color;
  std::any action;
  template <class A>
  std::optional<A> actionAs() const {
    if (const A* a = std::any_cast<A>(&action)) return *a;
    return std::nullopt;
  }
};

using ColorPickerClose = std::function<void(std::any action)>;
using ColorPickerActions = std::function<QList<QWidget*>(ColorPickerClose close)>;

struct ColorPickerOptions {
  SRGBColor defaultColor{0xFFFFFFFF};
  QList<SRGBColor> suggestions;
  std::optional<SRGBColor> value;
  ColorPickerTab initialTab = ColorPickerTab::rgb;
  ColorPickerActions primaryActions;    // between Cancel and OK
  ColorPickerActions secondaryActions;  // at the start of the button bar
};

// The colour dialog: wheel and brightness bar, hexadecimal field with copy,
// paste and reset, RGB, HSV and HSL sliders, suggestions. Every change made
// in it makes the colour opaque.
class ColorPicker : public ResponsiveDialog {
  Q_OBJECT

 public:
  ColorPicker(QWidget* parent, ColorPickerOptions options);
  static std::optional<ColorPickerResponse> ask(QWidget* parent, ColorPickerOptions options);

  SRGBColor color() const { return color_; }
  std::optional<ColorPickerResponse> response() const { return response_; }
  ColorPickerTab tab() const { return tab_; }
  bool isCompact() const { return compact_; }

  // The dialog's controls, for callers that place focus and for tests.
  QLineEdit* hexField() const { return hex_; }
  ColorWheelPicker* wheel() const { return wheel_; }
  ExactSlider* slider(ColorPickerTab tab, int row) const { return sliders_[int(tab)][row]; }
  void changeTab(ColorPickerTab tab);
  void submitHex();
  void copyHex();
  void pasteHex();
  void resetColor();
  void setColor(SRGBColor color) { applyColor(color); }
  // The current colour's hue, saturation and value or lightness, as shown.
  double hsvHue() const { return hsv_[0]; }
  double hslHue() const { return hsl_[0]; }

 private:
  void applyColor(SRGBColor color, bool syncHex = true, std::optional<std::array<double, 3>> hsvOverride = {},
                  std::optional<std::array<double, 3>> hslOverride = {});
  void changeRgb(int channel, double value);
  void changeHsv(int component, double shown);
  void changeHsl(int component, double shown);
  void refreshControls();
  void close(std::any action);
  QWidget* build(bool compact);
  QWidget* buildPreview(bool compact);
  QWidget* buildProperties();
  QWidget* buildSliderTab(int tab);
  QWidget* placeSides(QWidget* preview, QWidget* properties, bool compact);
  QHBoxLayout* buildButtonBar();

  ColorPickerOptions options_;
  bool compact_ = false;
  SRGBColor color_;
  std::array<double, 3> hsv_{}, hsl_{};
  ColorPickerTab tab_ = ColorPickerTab::rgb;
  std::optional<ColorPickerResponse> response_;
  QLineEdit* hex_ = nullptr;
  ColorWheelPicker* wheel_ = nullptr;
  ColorButton* swatch_ = nullptr;
  QStackedWidget* tabs_ = nullptr;
  QButtonGroup* chips_ = nullptr;
  ExactSlider* sliders_[3][3] = {};
  QList<ColorButton*> suggestionButtons_;
};

}  // namespace quillet
