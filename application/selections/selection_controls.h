#pragma once

// The rows the panels are made of, each reporting one finished change. The
// object name given names the row's control, so tests and the real window
// find it.

#include <application/renderers/visualizer/icon_glyph.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QWidget;

namespace quillet {

struct SelectionContext;

// The panels' exact slider: two fraction digits, a field 80 wide, no
// divisions, typed values taken as typed; it reports when a change ends.
ExactSliderOptions panelSliderOptions(const QString& header, double min, double max, double defaultValue, double step);
ExactSlider* panelSlider(QWidget* parent, const QString& objectName, double value, ExactSliderOptions options,
                         std::function<void(double)> onChangeEnd);

// A titled check box row.
QWidget* panelCheck(QWidget* parent, const QString& objectName, const QString& title, bool value,
                    std::function<void(bool)> onChanged);

struct PanelChoiceEntry {
  QString label;
  IconGlyph icon;
};
// A drop-down alone, for a header row; `selected` -1 shows none chosen.
QComboBox* panelChoiceBox(QWidget* parent, const QString& objectName, const std::vector<PanelChoiceEntry>& entries,
                          int selected, std::function<void(int)> onChosen);
// A titled drop-down; `selected` -1 shows none chosen.
QWidget* panelChoice(QWidget* parent, const QString& objectName, const QString& title,
                     const std::vector<PanelChoiceEntry>& entries, int selected, std::function<void(int)> onChosen);

// The header toggle of every section below carries the property
// "sectionToggle", so the property card keeps each one open or closed as
// the user left it when it builds the panel anew.

// A section that a tap on its header opens and closes (closed at first):
// its header shows the title and the name of the chosen row as subtitle,
// its body one radio row per label (`selected` -1: none chosen).
QWidget* panelRadioSection(QWidget* parent, const QString& objectName, IconGlyph icon, const QString& title,
                           const QString& subtitle, const QStringList& labels, int selected,
                           std::function<void(int)> onChosen);

// A header row with a check box in front and a title that opens and closes
// the body below it (closed at first, or as `open` says).
struct CollapsibleCheck {
  QWidget* section = nullptr;
  QWidget* body = nullptr;
};
CollapsibleCheck panelCollapsibleCheck(QWidget* parent, const QString& objectName, const QString& title, bool value,
                                       bool open, std::function<void(bool)> onChecked,
                                       std::function<void(bool)> onOpened);

// A section whose header (its title and, at its end, `trailing`) opens and
// closes the body below it. The context remembers whether the user opened
// it, so a rebuilt panel keeps it as it was; `openAtFirst` says how it starts.
struct Collapsible {
  QWidget* section = nullptr;
  QWidget* body = nullptr;
};
Collapsible panelCollapsible(SelectionContext& context, QWidget* parent, const QString& objectName,
                             const QString& title, QWidget* trailing, bool openAtFirst);

// A value the panel refuses: the slider shows the stored one again and the
// user is told why.
void refuseValue(SelectionContext& context, ExactSlider* slider, double stored, const QString& why);

// The icon font's glyph as a label's text.
QWidget* iconLabel(QWidget* parent, IconGlyph icon, bool filled, int size);

}  // namespace quillet
