/*
 * Builds the form from its options and keeps the chosen size, position and initial flag in
 * members, while the name is read from its field when needed. Each edit ends in report(), which
 * asks config() for a valid configuration and passes it on or stays silent. create() relies on the
 * same check but tells the user when it fails. Widgets for options that are off are not made, and
 * their pointers stay null.
 */
#include <application/dialogs/areas_initialization_view.h>

#include <application/i18n/app_localizations.h>
#include <application/widgets/size/area_size_picker.h>
#include <application/widgets/size/area_size_preset.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/snack_bar.h>
#include <material_vireo/look/scaled_font.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

// The order matters: addNameAndSize() makes the name field that the Create button and the text
// connection use, and that the closing report() reads. That report gives the owner a first
// configuration only when the initial name is not blank.
AreasInitializationView::AreasInitializationView(AreasInitializationOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("areasInitializationView"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  const VireoLocalizations& kit = VireoLocalizations::of(parent ? parent : this);
  // The starting size has to be in the members before the size picker is made from them.
  const QSizeF a4 = areaSizePresetSize(AreaSizePreset::a4);
  width_ = a4.width();
  height_ = a4.height();

  // Made without a parent; placeForm() gives it one, either the scrolled page or this widget.
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("areaForm"));
  form->setMaximumWidth(640);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (options_.onCreate) {
    auto* title = new QLabel(texts.createAreas(), form);
    title->setObjectName(QStringLiteral("areaFormTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font = scaledFont(font, 1.4);
    title->setFont(font);
    column->addWidget(title);
    column->addSpacing(16);
  }
  addNameAndSize(form, column, kit);
  if (options_.showInitialOption) {
    initial_ = new QCheckBox(texts.areaAsInitial(), form);
    initial_->setObjectName(QStringLiteral("areaInitial"));
    connect(initial_, &QCheckBox::toggled, this, [this](bool on) {
      isInitial_ = on;
      report();
    });
    column->addWidget(initial_);
  }
  if (options_.showPositionOption) addPositionChoice(form, column, texts);
  if (options_.onCreate) addCreateButton(form, column, kit);
  connect(name_, &QLineEdit::textChanged, this, [this] { report(); });
  placeForm(form);
  report();
}

void AreasInitializationView::addNameAndSize(QWidget* form, QVBoxLayout* column, const VireoLocalizations& kit) {
  name_ = new QLineEdit(options_.initialName, form);
  name_->setObjectName(QStringLiteral("areaName"));
  name_->setPlaceholderText(kit.name());
  name_->setToolTip(kit.name());
  column->addWidget(name_);
  column->addSpacing(16);
  // The callback stores both sides before it reports, so the owner is not told of a new width
  // paired with an old height.
  size_ = new AreaSizePicker(
      QSizeF(width_, height_),
      [this](QSizeF size) {
        width_ = size.width();
        height_ = size.height();
        report();
      },
      false, form);
  size_->setObjectName(QStringLiteral("areaSize"));
  column->addWidget(size_);
}

// Where the area lies: at the page's origin or centred in what is visible.
void AreasInitializationView::addPositionChoice(QWidget* form, QVBoxLayout* column, const AppLocalizations& texts) {
  column->addSpacing(16);
  column->addWidget(new QLabel(texts.position(), form));
  column->addSpacing(8);
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  auto* group = new QButtonGroup(form);
  group->setExclusive(true);
  const auto segment = [&](const QString& label, const char* name, AreaPositionMode mode) {
    auto* button = new QToolButton(form);
    button->setObjectName(QLatin1String(name));
    button->setText(label);
    button->setCheckable(true);
    // Checked before the signal is connected, so preselecting a segment sends no report while the
    // form is still being built.
    button->setChecked(mode == position_);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addButton(button);
    segments->addWidget(button);
    // A switch toggles two buttons, one off and one on. Acting only on the one turned on makes a
    // single report of it.
    connect(button, &QToolButton::toggled, this, [this, mode](bool on) {
      if (on) choosePosition(mode);
    });
    return button;
  };
  origin_ = segment(texts.origin(), "areaOrigin", AreaPositionMode::origin);
  center_ = segment(texts.center(), "areaCenter", AreaPositionMode::currentCenter);
  column->addLayout(segments);
}

// The button that creates the area; Enter in the name does the same.
void AreasInitializationView::addCreateButton(QWidget* form, QVBoxLayout* column, const VireoLocalizations& kit) {
  column->addSpacing(16);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  createButton_ = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), kit.create(), form);
  createButton_->setObjectName(QStringLiteral("areaCreate"));
  createButton_->setProperty("vireoVariant", QStringLiteral("filled"));
  connect(createButton_, &QPushButton::clicked, this, &AreasInitializationView::create);
  connect(name_, &QLineEdit::returnPressed, this, &AreasInitializationView::create);
  row->addWidget(createButton_);
  column->addLayout(row);
}

// The form as it is, or centred in a scrolled page.
void AreasInitializationView::placeForm(QWidget* form) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The resizable scroll area stretches the page to the viewport, which gives the stretches above
  // and below the form room to share and so centres it. With the maximum set earlier, the form
  // stays between 240 and 640 wide here.
  if (options_.scrollable) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* centred = new QVBoxLayout(page);
    centred->setContentsMargins(16, 16, 16, 16);
    centred->addStretch(1);
    centred->addWidget(form, 0, Qt::AlignHCenter);
    centred->addStretch(1);
    form->setMinimumWidth(240);
    scroll->setWidget(page);
    outer->addWidget(scroll);
  } else {
    form->setParent(this);
    outer->addWidget(form);
  }
}

std::optional<AreaConfig> AreasInitializationView::config() const {
  // Written as "not above 0" so that NaN is refused along with zero and negative sizes.
  if (!(width_ > 0) || !(height_ > 0)) return std::nullopt;
  // The trimmed text is both checked and handed out: "  Map " becomes "Map", and spaces alone
  // count as no name.
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return std::nullopt;
  return AreaConfig{
      .name = name, .width = width_, .height = height_, .positionMode = position_, .isInitial = isInitial_};
}

// An invalid form is not announced, so the owner keeps the last valid configuration it was given.
// Clearing the name after "Map" calls nothing.
void AreasInitializationView::report() const {
  if (!options_.onChanged) return;
  if (const std::optional<AreaConfig> made = config()) options_.onChanged(*made);
}

void AreasInitializationView::choosePosition(AreaPositionMode mode) {
  position_ = mode;
  report();
}

// Reached from the button, from Enter in the name and from outside, so the form may have no
// onCreate at this point.
void AreasInitializationView::create() {
  const std::optional<AreaConfig> made = config();
  if (!made) {
    showSnackBar(this, AppLocalizations::of(this).error(), 4000);
    return;
  }
  if (options_.onCreate) options_.onCreate(*made);
}

}  // namespace quillet
