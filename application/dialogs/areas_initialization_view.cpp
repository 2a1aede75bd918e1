#include <application/dialogs/areas_initialization_view.h>

#include <application/widgets/size/area_size_picker.h>
#include <material_vireo/l10n/vireo_localizations.h>

#include <QLineEdit>
#include <QVBoxLayout>

namespace quillet {

AreasInitializationView::AreasInitializationView(QString initialName, std::function<void(const AreaConfig&)> onChanged,
                                                 QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      area_(areaSizePresetSize(AreaSizePreset::a4)) {
  setObjectName(QStringLiteral("areasInitializationView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  name_ = new QLineEdit(initialName, this);
  name_->setObjectName(QStringLiteral("areaName"));
  name_->setPlaceholderText(VireoLocalizations::of(parent).name());
  column->addWidget(name_);
  size_ = new AreaSizePicker(
      area_,
      [this](QSizeF size) {
        area_ = size;
        report();
      },
      false, this);
  column->addWidget(size_);
  setMaximumWidth(640);
  connect(name_, &QLineEdit::textChanged, this, [this] { report(); });
  report();
}

std::optional<AreaConfig> AreasInitializationView::config() const {
  if (area_.width() <= 0 || area_.height() <= 0) return std::nullopt;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return std::nullopt;
  return AreaConfig{.name = name, .width = area_.width(), .height = area_.height()};
}

void AreasInitializationView::report() {
  if (!onChanged_) return;
  if (const std::optional<AreaConfig> made = config()) onChanged_(*made);
}

}  // namespace quillet
