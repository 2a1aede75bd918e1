/*
 * Shows the presets held by the export source as rows under a search field. The source is the only
 * store: creating and removing write to it at once, and the rows are then built again from what it
 * holds. Closing the dialog therefore undoes neither. Choosing a row keeps a copy of its preset
 * and accepts, so a caller reads the choice after the dialog has closed.
 */
#include <application/dialogs/export/export_presets_dialog.h>

#include <application/dialogs/ask_name.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

ExportPresetsDialog::ExportPresetsDialog(QWidget* parent, std::shared_ptr<DocumentExportSource> source,
                                         std::vector<AreaPreset> currentAreas)
    : QDialog(parent), source_(std::move(source)), currentAreas_(std::move(currentAreas)) {
  setObjectName(QStringLiteral("exportPresetsDialog"));
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(l.presets());
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("presetSearch"));
  search_->setPlaceholderText(l.search());
  // Fires for text set from code as well as for typing. The list layout does not exist yet here,
  // which is fine because nothing changes the text before the first rebuild below.
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  top->addWidget(search_, 1);
  auto* create = new QPushButton(l.saveExportSelection());
  create->setObjectName(QStringLiteral("createPreset"));
  connect(create, &QPushButton::clicked, this, [this] {
    // Collected at each click, so presets created or removed while the dialog is open count for
    // the name check.
    QStringList taken;
    for (const ExportPreset& preset : source_->presets()) taken << preset.name();
    const std::optional<QString> name = NameDialog::ask(
        this, {.validator = nameDialogCheck(defaultNameValidator(nameValidatorMessages(this), taken))});
    // The button above is also called create and hides the method inside this lambda, hence the
    // explicit this.
    if (name) this->create(*name);
  });
  top->addWidget(create);
  column->addLayout(top);
  auto* holder = new QWidget;
  list_ = new QVBoxLayout(holder);
  list_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(holder, 1);
  auto* cancel = dialogButton(KitTexts::cancel(), "cancel");
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  column->addWidget(cancel, 0, Qt::AlignRight);
  rebuild();
  resize(420, 360);
}

QStringList ExportPresetsDialog::listedNames() const {
  QStringList names;
  // An empty search text is contained in every name, so an empty field lists all presets.
  const QString text = search_ ? search_->text() : QString();
  // Case-sensitive, as the names are stored.
  for (const ExportPreset& preset : source_->presets())
    if (preset.name().contains(text, Qt::CaseSensitive)) names << preset.name();
  return names;
}

void ExportPresetsDialog::create(const QString& name) {
  // The areas are copied, not moved, so several presets can be created from the same items.
  source_->savePreset(ExportPreset({.name = name, .areas = List<AreaPreset>(currentAreas_.begin(), currentAreas_.end())}));
  rebuild();
}

void ExportPresetsDialog::remove(const QString& name) {
  source_->removePreset(name);
  rebuild();
}

void ExportPresetsDialog::choose(const ExportPreset& preset) {
  // Stored before accept, so that handlers of the accepted signal already see the choice.
  chosen_ = preset;
  accept();
}

void ExportPresetsDialog::rebuild() {
  while (QLayoutItem* old = list_->takeAt(0)) {
    // Deleted later rather than here, because removing a preset gets to this loop from the click
    // handler of a button inside one of these rows. The trailing stretch is an item without a
    // widget.
    if (QWidget* w = old->widget()) w->deleteLater();
    delete old;
  }
  const AppLocalizations& l = AppLocalizations::of(this);
  const QStringList names = listedNames();
  for (const ExportPreset& preset : source_->presets()) {
    if (!names.contains(preset.name())) continue;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton(preset.name());
    open->setFlat(true);
    open->setObjectName(QStringLiteral("preset:") + preset.name());
    // The preset is captured by value because the handler runs long after the loop variable is
    // gone.
    connect(open, &QPushButton::clicked, this, [this, preset] { choose(preset); });
    auto* removing = new QToolButton;
    removing->setText(QStringLiteral("✕"));
    removing->setToolTip(l.remove());
    removing->setObjectName(QStringLiteral("remove:") + preset.name());
    connect(removing, &QToolButton::clicked, this, [this, name = preset.name()] {
      const auto answer = QMessageBox::question(this, AppLocalizations::of(this).remove(),
                                                AppLocalizations::of(this).remove() + QStringLiteral(" “") + name +
                                                    QStringLiteral("”?"));
      if (answer == QMessageBox::Yes) remove(name);
    });
    layout->addWidget(open, 1);
    layout->addWidget(removing);
    list_->addWidget(row);
  }
  // Keeps a short list at the top; the next rebuild takes the stretch out together with the rows.
  list_->addStretch();
}

}  // namespace quillet
