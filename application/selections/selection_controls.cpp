/*
 * Builds the rows and collapsible sections of the property panels from Qt widgets and hands each
 * user change to a callback the caller passes in. Controls get their starting value before their
 * signal is connected, so building a panel reports nothing. The callbacks live inside the
 * connections and go away with the controls, which belong to the widget tree under the given
 * parent. Two of the section kinds share one frame of header and body and add their own handling
 * of the toggle; one of them keeps the open state in the selection context, the other reports it
 * to its caller.
 */
#include <application/selections/selection_controls.h>

#include <application/handlers/handler_host.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/selections/selection_context.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace quillet {

namespace {

QFont iconFontOf(int size) {
  QFont font(iconFontFamily());
  font.setPixelSize(size);
  return font;
}

// Installs the layout on the row, which then owns it; the shared margins keep the different kinds
// of row aligned.
QHBoxLayout* rowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 4, 16, 4);
  return layout;
}

}  // namespace

ExactSliderOptions panelSliderOptions(const QString& header, double min, double max, double defaultValue,
                                      double step) {
  ExactSliderOptions options;
  options.header = header;
  options.min = min;
  options.max = max;
  options.defaultValue = defaultValue;
  options.step = step;
  options.fractionDigits = 2;
  options.fieldWidth = 80;
  options.useDivisions = false;
  // Since min and max do not limit a typed value, the caller's callback has to check what it
  // receives and can turn it down through refuseValue.
  options.clamp = false;
  return options;
}

ExactSlider* panelSlider(QWidget* parent, const QString& objectName, double value, ExactSliderOptions options,
                         std::function<void(double)> onChangeEnd) {
  auto* slider = new ExactSlider(value, std::move(options), parent);
  slider->setObjectName(objectName);
  // The slider is also the context object, so the connection ends with it. The test for an empty
  // callback matters because calling an empty std::function throws.
  QObject::connect(slider, &ExactSlider::changeEnded, slider, [onChangeEnd = std::move(onChangeEnd)](double v) {
    if (onChangeEnd) onChangeEnd(v);
  });
  return slider;
}

QWidget* panelCheck(QWidget* parent, const QString& objectName, const QString& title, bool value,
                    std::function<void(bool)> onChanged) {
  auto* row = new QWidget(parent);
  auto* layout = rowLayout(row);
  auto* box = new QCheckBox(title, row);
  box->setObjectName(objectName);
  // Must come before the connection: toggled also fires for changes made in code, so the starting
  // value would otherwise be reported as an edit.
  box->setChecked(value);
  layout->addWidget(box, 1);
  QObject::connect(box, &QCheckBox::toggled, box, [onChanged = std::move(onChanged)](bool checked) {
    if (onChanged) onChanged(checked);
  });
  return row;
}

QComboBox* panelChoiceBox(QWidget* parent, const QString& objectName, const std::vector<PanelChoiceEntry>& entries,
                          int selected, std::function<void(int)> onChosen) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  // Read once while building, so the icons match the text colour of that moment and do not follow
  // a later palette change.
  const QColor tint = box->palette().color(QPalette::Text);
  for (const PanelChoiceEntry& entry : entries) {
    if (entry.icon == IconGlyph{})
      box->addItem(entry.label);
    else
      box->addItem(iconOf(entry.icon, tint, 20, entry.label.left(1)), entry.label);
  }
  // Has to follow the filling of the box, because Qt selects entry 0 when the first item is added;
  // setting -1 afterwards clears that.
  box->setCurrentIndex(selected);
  // Unlike currentIndexChanged, activated fires only for a choice by the user, and also when the
  // entry already shown is picked again, so the callback can receive an unchanged index.
  QObject::connect(box, &QComboBox::activated, box, [onChosen = std::move(onChosen)](int index) {
    // An empty choice is ignored.
    if (index >= 0 && onChosen) onChosen(index);
  });
  return box;
}

QWidget* panelChoice(QWidget* parent, const QString& objectName, const QString& title,
                     const std::vector<PanelChoiceEntry>& entries, int selected, std::function<void(int)> onChosen) {
  auto* row = new QWidget(parent);
  auto* layout = rowLayout(row);
  layout->addWidget(new QLabel(title, row), 1);
  auto* box = panelChoiceBox(row, objectName, entries, selected, std::move(onChosen));
  layout->addWidget(box);
  return row;
}

QWidget* panelRadioSection(QWidget* parent, const QString& objectName, IconGlyph icon, const QString& title,
                           const QString& subtitle, const QStringList& labels, int selected,
                           std::function<void(int)> onChosen) {
  auto* section = new QWidget(parent);
  section->setObjectName(objectName);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QWidget(section);
  auto* topRow = rowLayout(top);
  topRow->addWidget(iconLabel(top, icon, false, 20));
  auto* header = new QToolButton(top);
  header->setObjectName(objectName + QStringLiteral("Header"));
  header->setToolButtonStyle(Qt::ToolButtonTextOnly);
  header->setAutoRaise(true);
  header->setCheckable(true);
  header->setProperty("sectionToggle", true);
  header->setText(title + QStringLiteral("\n") + subtitle);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  topRow->addWidget(header, 1);
  column->addWidget(top);
  auto* body = new QWidget(section);
  body->setObjectName(objectName + QStringLiteral("Body"));
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(24, 0, 16, 4);
  // One callback serves all the rows; each row's handler holds a share, and it is freed with the
  // last of them.
  auto shared = std::make_shared<std::function<void(int)>>(std::move(onChosen));
  for (int i = 0; i < labels.size(); ++i) {
    auto* radio = new QRadioButton(labels[i], body);
    radio->setObjectName(objectName + QStringLiteral("Row") + QString::number(i));
    // With exclusivity off, Qt neither unchecks the other rows nor keeps a click from unchecking
    // the chosen one. The click handler takes care of the second; which row counts as chosen is
    // fixed by `selected` until the section is built again.
    radio->setAutoExclusive(false);
    radio->setChecked(i == selected);
    rows->addWidget(radio);
    // Uses clicked, which setChecked does not emit, so checking the row again cannot re-enter the
    // handler. With `selected` 1, a click on row 1 only restores its mark, while a click on row 2
    // calls the callback with 2.
    QObject::connect(radio, &QRadioButton::clicked, radio, [shared, i, radio, selected] {
      // A radio row never unchecks itself: choosing the chosen one is no change.
      radio->setChecked(true);
      if (i != selected && *shared) (*shared)(i);
    });
  }
  column->addWidget(body);
  body->setVisible(false);
  QObject::connect(header, &QToolButton::toggled, body, &QWidget::setVisible);
  return section;
}

namespace {

// A header row (`front`, a toggle with the title, `trailing`) over a body
// that the toggle shows and hides.
struct CollapsibleFrame {
  QWidget* section;
  QWidget* body;
  // Left unconnected by collapsibleFrame: the caller must connect it to show and hide the body.
  QToolButton* toggle;
};
// Either of `front` and `trailing` may be null and is then left out; a widget that is given moves
// into the header, which owns it from then on. The toggle's checked state and the body's
// visibility both start from `open`, so the first tap always reverses what is shown.
CollapsibleFrame collapsibleFrame(QWidget* parent, const QString& objectName, const QString& title, QWidget* front,
                                  QWidget* trailing, bool open) {
  auto* section = new QWidget(parent);
  section->setObjectName(objectName);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(section);
  auto* row = rowLayout(header);
  if (front) {
    front->setParent(header);
    row->addWidget(front);
  }
  auto* toggle = new QToolButton(header);
  toggle->setObjectName(objectName + QStringLiteral("Header"));
  toggle->setAutoRaise(true);
  toggle->setCheckable(true);
  toggle->setChecked(open);
  toggle->setProperty("sectionToggle", true);
  toggle->setText(title);
  toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(toggle, 1);
  if (trailing) {
    trailing->setParent(header);
    row->addWidget(trailing);
  }
  column->addWidget(header);
  auto* body = new QWidget(section);
  body->setObjectName(objectName + QStringLiteral("Body"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  column->addWidget(body);
  body->setVisible(open);
  return {section, body, toggle};
}

}  // namespace

CollapsibleCheck panelCollapsibleCheck(QWidget* parent, const QString& objectName, const QString& title, bool value,
                                       bool open, std::function<void(bool)> onChecked,
                                       std::function<void(bool)> onOpened) {
  // Made without a parent because its header does not exist yet; collapsibleFrame adopts it. Its
  // check state is independent of the section being open: ticking it does not unfold the body.
  auto* box = new QCheckBox();
  box->setObjectName(objectName + QStringLiteral("Check"));
  box->setChecked(value);
  const CollapsibleFrame frame = collapsibleFrame(parent, objectName, title, box, nullptr, open);
  QObject::connect(box, &QCheckBox::toggled, box, [onChecked = std::move(onChecked)](bool checked) {
    if (onChecked) onChecked(checked);
  });
  QWidget* body = frame.body;
  // The open state is not stored here; a caller that wants it to survive a rebuild records it in
  // `onOpened` and passes it back as `open`.
  QObject::connect(frame.toggle, &QToolButton::toggled, body, [body, onOpened = std::move(onOpened)](bool opened) {
    body->setVisible(opened);
    if (onOpened) onOpened(opened);
  });
  return {frame.section, body};
}

Collapsible panelCollapsible(SelectionContext& context, QWidget* parent, const QString& objectName,
                             const QString& title, QWidget* trailing, bool openAtFirst) {
  // Looks the name up without inserting it, so `openAtFirst` applies until the user first toggles
  // the section. For example, a section that starts open and is closed by the user stores false,
  // and the next build finds false and stays closed.
  const auto known = context.openSections.find(objectName);
  const bool open = known == context.openSections.end() ? openAtFirst : known->second;
  const CollapsibleFrame frame = collapsibleFrame(parent, objectName, title, nullptr, trailing, open);
  QWidget* body = frame.body;
  // The context is captured by reference and must outlive the section. The object name is the key,
  // so sections with the same name in one context share their remembered state.
  QObject::connect(frame.toggle, &QToolButton::toggled, body, [body, &context, objectName](bool opened) {
    body->setVisible(opened);
    context.openSections[objectName] = opened;
  });
  return {frame.section, body};
}

// Without a slider only the message is shown. With a stored value of 5 and a refused entry of 0,
// the slider goes back to 5; nothing is written to the document here.
void refuseValue(SelectionContext& context, ExactSlider* slider, double stored, const QString& why) {
  if (slider) slider->setValue(stored);
  context.host.showMessage(why);
}

QWidget* iconLabel(QWidget* parent, IconGlyph icon, bool filled, int size) {
  // The text is a glyph code that only the icon font draws as the intended picture, so the font
  // set below belongs with it.
  auto* label = new QLabel(icon.text(filled), parent);
  label->setFont(iconFontOf(size));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace quillet
