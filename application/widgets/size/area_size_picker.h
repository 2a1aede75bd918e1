#pragma once

#include <application/widgets/size/area_size_preset.h>

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace quillet {

// Width and height fields of an area with the paper and screen presets and a
// swap button. It reports only sizes that may reach an area (with
// `allowZero` one side may be 0) and never echoes the size its owner hands in.
class AreaSizePicker : public QWidget {
  Q_OBJECT

 public:
  using ChangeCallback = std::function<void(QSizeF size)>;
  AreaSizePicker(QSizeF size, ChangeCallback onChanged, bool allowZero = false, QWidget* parent = nullptr);

  // The owner's new size: fields that already read as it keep their text.
  void setAreaSize(QSizeF size);
  std::optional<AreaSizePreset> selectedPreset() const { return selected_; }

  QComboBox* presetBox() const { return presets_; }
  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }
  QToolButton* swapButton() const { return swap_; }

  void applyPreset(AreaSizePreset preset);
  void swapSides();

 private:
  void fieldChanged();
  void showSelected(std::optional<AreaSizePreset> preset);
  std::optional<QSizeF> typedSize() const;

  ChangeCallback onChanged_;
  bool allowZero_;
  QSizeF size_;
  std::optional<AreaSizePreset> selected_;
  bool writing_ = false;
  QComboBox* presets_;
  QLineEdit* width_;
  QLineEdit* height_;
  QToolButton* swap_;
};

// One field for a width-to-height ratio ("16:9", "1.5", "√2:1"); it reports
// every text that reads as a ratio and rewrites its text only for a new
// ratio from its owner (0 or less: no ratio, an empty field).
class AspectRatioInput : public QWidget {
  Q_OBJECT

 public:
  AspectRatioInput(double ratio, std::function<void(double)> onChanged, QWidget* parent = nullptr);
  void setRatio(double ratio);
  QLineEdit* field() const { return field_; }

 private:
  std::function<void(double)> onChanged_;
  double ratio_;
  bool writing_ = false;
  QLineEdit* field_;
};

}  // namespace quillet
