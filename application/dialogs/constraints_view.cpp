/*
 * Builds two property editors, one for constraints that come in three kinds and one for a single
 * constraint with a size, a length and a flag. Both keep the value being edited in current_, and
 * their input widgets work through callbacks: a callback derives a new value from current_, and
 * change() stores it and then reports it through onChanged_. In the first editor a combo box picks
 * the kind, pickKind() turns that into a preset, and buildBody() fills a collapsible body with the
 * fields of that kind. The two editors share the small widget builders in the anonymous namespace.
 */
#include <application/dialogs/constraints_view.h>

#include <application/helpers/number_input.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// A filled number field that takes effect on Enter; text that is not a
// finite number changes nothing and stays as typed.
QLineEdit* constraintNumberField(QWidget* parent, const QString& objectName, const QString& label, double value,
                       std::function<void(double)> onEntered) {
  // Shown with two decimals, so 1.234 appears as 1.23. Enter reports the number parsed from this
  // text, not the value passed in.
  auto* field = new QLineEdit(QString::number(value, 'f', 2), parent);
  field->setObjectName(objectName);
  field->setPlaceholderText(label);
  field->setToolTip(label);
  // A hint for on-screen keyboards that does not restrict what a hardware keyboard types, so the
  // handler below still has to parse the text.
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // returnPressed does not fire on loss of focus, so leaving the field without Enter reports
  // nothing. With the field as context, the connection ends when the field is destroyed.
  QObject::connect(field, &QLineEdit::returnPressed, field, [field, onEntered = std::move(onEntered)] {
    if (const std::optional<double> parsed = parseDoubleInput(field->text())) onEntered(*parsed);
  });
  return field;
}

// Puts a label, which takes the spare width, before the field. The row becomes the field's parent,
// so deleting the row deletes the field as well.
QWidget* constraintLabelled(QWidget* parent, const QString& label, QWidget* field) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 4, 16, 4);
  layout->addWidget(new QLabel(label, row), 1);
  field->setParent(row);
  layout->addWidget(field);
  return row;
}

QCheckBox* constraintCheckRow(QWidget* parent, const QString& objectName, const QString& label, bool value,
                    std::function<void(bool)> onChanged) {
  auto* box = new QCheckBox(label, parent);
  box->setObjectName(objectName);
  // Set before the connection is made, so the initial state is not reported as an edit.
  box->setChecked(value);
  QObject::connect(box, &QCheckBox::toggled, box, std::move(onChanged));
  return box;
}

// The numbers must match the order of the entries in kinds_ and the cases in pickKind(). No
// constraints gives -1, which a combo box shows as no selection; what is neither fixed nor scaled
// counts as 2, dynamic.
int constraintsKindIndex(const std::optional<ElementConstraints>& constraints) {
  if (!constraints) return -1;
  if (constraints->is<FixedElementConstraints>()) return 0;
  if (constraints->is<ScaledElementConstraints>()) return 1;
  return 2;
}

}  // namespace

// Takes over the starting value without calling onChanged. The body is built at once, even while
// it is collapsed, and stays empty when there are no constraints yet.
ConstraintsView::ConstraintsView(std::optional<ElementConstraints> constraints,
                                 std::function<void(const ElementConstraints&)> onChanged, QWidget* parent)
    : QWidget(parent), current_(std::move(constraints)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("constraintsView"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 4, 16, 4);
  auto* icon = new QLabel(header);
  icon->setPixmap(iconPixmap(iconGlyph("property.constraints"), false, palette().color(QPalette::Text), 20, "C"));
  row->addWidget(icon);
  expand_ = new QToolButton(header);
  expand_->setObjectName(QStringLiteral("constraintsHeader"));
  expand_->setAutoRaise(true);
  expand_->setCheckable(true);
  // A section: the property card keeps it open across its rebuilds.
  expand_->setProperty("sectionToggle", true);
  expand_->setText(texts.constraints());
  expand_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(expand_, 1);
  kinds_ = new QComboBox(header);
  kinds_->setObjectName(QStringLiteral("constraintsKind"));
  kinds_->addItems({texts.fixed(), texts.scaled(), texts.dynamicContent()});
  kinds_->setCurrentIndex(constraintsKindIndex(current_));
  // activated fires on the user's choice and not on setCurrentIndex(), so change() can set the
  // index without coming back into pickKind(). It also fires when the entry already shown is
  // chosen again.
  connect(kinds_, &QComboBox::activated, this, &ConstraintsView::pickKind);
  row->addWidget(kinds_);
  column->addWidget(header);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("constraintsBody"));
  // Constructing the layout with body_ as parent installs it there; buildBody() reaches it through
  // body_->layout().
  new QVBoxLayout(body_);
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  // Hidden to match the header button, which starts unchecked; from here on the button's toggled
  // signal drives the visibility.
  body_->setVisible(false);
  column->addWidget(body_);
  connect(expand_, &QToolButton::toggled, body_, &QWidget::setVisible);
  buildBody();
}

void ConstraintsView::pickKind(int index) {
  // The kind's preset, also for the kind already chosen: nothing carries over.
  switch (index) {
    case 0: return change(FixedElementConstraints({.height = 0, .width = 0}));
    case 1: return change(ScaledElementConstraints({.scaleX = 1, .scaleY = 1}));
    case 2: return change(DynamicElementConstraints({.height = 0, .width = 0, .aspectRatio = 0, .includeArea = true}));
    default: return;
  }
}

void ConstraintsView::change(const ElementConstraints& next) {
  // Compared before current_ is overwritten, otherwise the kinds would always be equal. Going from
  // no constraints to fixed compares -1 with 0, so the first choice builds the fields too.
  const bool kindChanged = constraintsKindIndex(current_) != constraintsKindIndex(next);
  current_ = next;
  kinds_->setCurrentIndex(constraintsKindIndex(current_));
  // The fields keep what the user typed; only another kind builds new ones.
  if (kindChanged) buildBody();
  // Comes last, so the view already holds the new value when the callback runs.
  if (onChanged_) onChanged_(next);
}

// Replaces the whole content of the body with fields for the kind in current_.
void ConstraintsView::buildBody() {
  QLayout* layout = body_->layout();
  // takeAt() hands over the layout item, which is deleted here, while its widget goes through
  // deleteLater() and lives until the event loop runs again. Until then old widgets are still
  // children of body_, and fixed and dynamic share names such as constraintsWidth.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  if (!current_) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Each edit replaces one field of the current constraints of this kind.
  if (current_->is<ScaledElementConstraints>()) {
    // This copy only supplies the starting values for the sliders; the handlers read current_
    // again.
    const ScaledElementConstraints scaled = *current_->as<ScaledElementConstraints>();
    const auto slider = [this](const QString& name, const QString& header, double value,
                               std::function<ElementConstraints(const ScaledElementConstraints&, double)> with) {
      ExactSliderOptions options;
      options.header = header;
      options.min = 0;
      options.max = 10;
      options.defaultValue = 1;
      options.step = 0.1;
      options.fractionDigits = 2;
      options.clamp = false;
      auto* s = new ExactSlider(value, options, body_);
      s->setObjectName(name);
      // Works from current_ at the time of the edit, so edits add up: after X goes from 1 to 2,
      // setting Y to 3 gives 2 and 3, where the copy above would bring X back to 1. The kind test
      // drops a signal that arrives after the kind has changed.
      connect(s, &ExactSlider::changeEnded, this, [this, with = std::move(with)](double v) {
        if (const auto* now = current_ ? current_->as<ScaledElementConstraints>() : nullptr) change(with(*now, v));
      });
      body_->layout()->addWidget(s);
    };
    slider(QStringLiteral("constraintsScaleX"), QStringLiteral("X"), scaled.scaleX(),
           [](const ScaledElementConstraints& c, double v) { return c.withScaleX(v); });
    slider(QStringLiteral("constraintsScaleY"), QStringLiteral("Y"), scaled.scaleY(),
           [](const ScaledElementConstraints& c, double v) { return c.withScaleY(v); });
  } else if (current_->is<FixedElementConstraints>()) {
    const FixedElementConstraints fixed = *current_->as<FixedElementConstraints>();
    const auto field = [this](const QString& name, const QString& label, double value,
                              std::function<ElementConstraints(const FixedElementConstraints&, double)> with) {
      // The same pattern as the sliders, but the change is made on Enter: `with` replaces one
      // field in the current fixed constraints and leaves the other as it is.
      body_->layout()->addWidget(constraintLabelled(body_, label, constraintNumberField(body_, name, label, value, [this, with](double v) {
        if (const auto* now = current_ ? current_->as<FixedElementConstraints>() : nullptr) change(with(*now, v));
      })));
    };
    field(QStringLiteral("constraintsWidth"), texts.width(), fixed.width(),
          [](const FixedElementConstraints& c, double v) { return c.withWidth(v); });
    field(QStringLiteral("constraintsHeight"), texts.height(), fixed.height(),
          [](const FixedElementConstraints& c, double v) { return c.withHeight(v); });
  } else if (current_->is<DynamicElementConstraints>()) {
    const DynamicElementConstraints dynamic = *current_->as<DynamicElementConstraints>();
    const auto field = [this](const QString& name, const QString& label, double value,
                              std::function<ElementConstraints(const DynamicElementConstraints&, double)> with) {
      // Needs its own lambda because the kind test and the type given to `with` are those of the
      // dynamic constraints.
      body_->layout()->addWidget(constraintLabelled(body_, label, constraintNumberField(body_, name, label, value, [this, with](double v) {
        if (const auto* now = current_ ? current_->as<DynamicElementConstraints>() : nullptr) change(with(*now, v));
      })));
    };
    field(QStringLiteral("constraintsWidth"), texts.width(), dynamic.width(),
          [](const DynamicElementConstraints& c, double v) { return c.withWidth(v); });
    field(QStringLiteral("constraintsHeight"), texts.height(), dynamic.height(),
          [](const DynamicElementConstraints& c, double v) { return c.withHeight(v); });
    field(QStringLiteral("constraintsAspectRatio"), texts.aspectRatio(), dynamic.aspectRatio(),
          [](const DynamicElementConstraints& c, double v) { return c.withAspectRatio(v); });
    auto* include = constraintCheckRow(body_, QStringLiteral("constraintsIncludeArea"), texts.includeArea(),
                             dynamic.includeArea(), [this](bool value) {
                               if (const auto* now = current_ ? current_->as<DynamicElementConstraints>() : nullptr)
                                 change(now->withIncludeArea(value));
                             });
    // The check box carries its own text, so it gets a plain wrapper instead of a labelled row,
    // with the same margins as the rows above. The wrapper is also what a later buildBody()
    // removes, together with the box.
    auto* row = new QWidget(body_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 4, 16, 4);
    include->setParent(row);
    rowLayout->addWidget(include);
    body_->layout()->addWidget(row);
  }
}

// A constraint here is always present and has no kinds, so the fields are built once and never
// rebuilt.
ConstraintView::ConstraintView(ElementConstraint constraint, std::function<void(const ElementConstraint&)> onChanged,
                               QWidget* parent)
    : QWidget(parent), current_(std::move(constraint)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("constraintView"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  auto* title = new QLabel(texts.constraint(), this);
  QFont font = title->font();
  font = scaledFont(font, 1.15);
  title->setFont(font);
  column->addWidget(title);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  // The handlers capture `this` and read current_ when they run, so a new size keeps a length
  // entered earlier.
  column->addWidget(constraintLabelled(this, texts.size(),
                             constraintNumberField(this, QStringLiteral("constraintSize"), texts.size(), current_.size(),
                                         [this](double v) { change(current_.withSize(v)); })));
  column->addWidget(constraintLabelled(this, texts.length(),
                             constraintNumberField(this, QStringLiteral("constraintLength"), texts.length(), current_.length(),
                                         [this](double v) { change(current_.withLength(v)); })));
  column->addWidget(constraintCheckRow(this, QStringLiteral("constraintIncludeArea"), texts.includeArea(),
                             current_.includeArea(), [this](bool value) { change(current_.withIncludeArea(value)); }));
}

// Leaves the widgets alone, as the edited one already shows the user's input. current_ is updated
// before the callback so that the next edit starts from this value.
void ConstraintView::change(const ElementConstraint& next) {
  current_ = next;
  if (onChanged_) onChanged_(next);
}

}  // namespace quillet
