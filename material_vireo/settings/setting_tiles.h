#pragma once

#include <material_vireo/widgets/list_tile.h>

#include <QIcon>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;

namespace quillet {

class BottomSheet;
class ExactSlider;

// The rows the settings of the tree draw; they read their values from what
// the setting gives them and report every change through its callback, with
// the row (or the sheet) as the context.

// The parts every standard row shows.
struct SettingsVireoRowTexts {
  QString title;
  std::optional<QString> description;
  std::optional<QString> help;
  QIcon icon;
};

void applySettingsVireoRowTexts(VireoListTile& row, const SettingsVireoRowTexts& texts);

// A switch row: flipping the switch reports its new state, a tap elsewhere
// on the row the opposite of the current one.
class SettingsVireoBoolTile : public VireoListTile {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(QWidget* context, bool value)>;
  SettingsVireoBoolTile(const SettingsVireoRowTexts& texts, bool value, OnChanged onChanged, QWidget* parent = nullptr);

  void refresh(const SettingsVireoRowTexts& texts, bool value);
  bool value() const { return value_; }
  QCheckBox* switchButton() const { return switch_; }

 private:
  bool value_;
  OnChanged onChanged_;
  QCheckBox* switch_;
};

// An option as a row shows it: its title and, when it has one, its icon.
struct SettingsVireoChoiceDisplay {
  QString title;
  QWidget* icon = nullptr;  // taken over by the row
};

// The row of a list, enum or multi-select setting: the chosen option (or the
// summary) at its end, at most 40 % of its width; below 480 logical pixels it
// is compact and shows the choice under the description instead.
class SettingsVireoChoiceTile : public VireoListTile {
  Q_OBJECT

 public:
  static constexpr int compactBelow = 480;

  explicit SettingsVireoChoiceTile(const SettingsVireoRowTexts& texts, QWidget* parent = nullptr);

  void refresh(const SettingsVireoRowTexts& texts, std::optional<SettingsVireoChoiceDisplay> choice);
  bool isCompact() const { return compact_; }
  // The choice on screen, none when no option matches.
  std::optional<QString> choiceText() const { return choiceText_; }
  // The latest settings value the row was built for, kept by its setting.
  std::any settings;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  void limitChoiceWidth();

  std::optional<QString> description_;
  std::optional<QString> choiceText_;
  QWidget* choiceIcon_ = nullptr;
  bool compact_ = false;
  bool arranged_ = false;
};

// The row of an advanced switch setting: its leading icon, title and
// subtitle, and at its end the chosen option's title, a divider 32 high and a
// switch. Tapping the row (`tapped`) and flipping the switch (`switched`,
// with the state asked for) are separate; the switch shows the owner's value.
class SettingsVireoAdvancedSwitchTile : public VireoListTile {
  Q_OBJECT

 public:
  SettingsVireoAdvancedSwitchTile(const QString& title, bool value, QWidget* parent = nullptr);

  void setValue(bool value);
  bool value() const { return value_; }
  // None shows no text before the divider.
  void setTrailingText(const std::optional<QString>& text);
  QLabel* trailingLabel() const { return label_; }
  QCheckBox* switchButton() const { return switch_; }
  // The latest settings value the row was built for, kept by its setting.
  std::any settings;

 Q_SIGNALS:
  void switched(bool value);

 private:
  bool value_;
  QLabel* label_;
  QCheckBox* switch_;
};

// One row of a choice or multi-select sheet.
struct SettingsVireoSheetOption {
  QString title;
  std::optional<QString> description;
  QWidget* icon = nullptr;  // taken over by the sheet
  bool selected = false;    // highlighted, or ticked in a multi-select sheet
};

// The choice sheet, titled with the setting's name: choosing an option
// reports its position with the sheet as context, then closes the sheet.
BottomSheet* openSettingsVireoChoiceSheet(QWidget* context, const QString& title,
                                          std::vector<SettingsVireoSheetOption> options,
                                          std::function<void(QWidget* sheet, int index)> onChosen);
// The multi-select sheet: a check box per option; every toggle is reported
// at once (position, now ticked) and the sheet stays open.
BottomSheet* openSettingsVireoMultiSelectSheet(QWidget* context, const QString& title,
                                               std::vector<SettingsVireoSheetOption> options,
                                               std::function<void(int index, bool ticked)> onToggled);

struct SettingsVireoSliderSpec {
  double min = 0;
  double max = 1;
  double defaultValue = 0;
  int fractionDigits = 2;
  bool useDivisions = false;
};

// The slider row: an exact slider with a number field 80 wide that keeps
// typed values in range and reports every value, drags included.
class SettingsVireoSliderTile : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(QWidget* context, double value)>;
  SettingsVireoSliderTile(const SettingsVireoRowTexts& texts, double value, SettingsVireoSliderSpec spec,
                          OnChanged onChanged, QWidget* parent = nullptr);

  void refresh(double value);
  ExactSlider* slider() const { return slider_; }

 private:
  ExactSlider* slider_;
};

}  // namespace quillet
