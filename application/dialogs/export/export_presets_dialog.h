#pragma once

// The export presets of the document: search them by name, create one of
// the export dialog's items, remove one, or choose one to load.

#include <application/services/export/export_source.h>

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace quillet {

class ExportPresetsDialog : public QDialog {
  Q_OBJECT
 public:
  ExportPresetsDialog(QWidget* parent, std::shared_ptr<DocumentExportSource> source,
                      std::vector<AreaPreset> currentAreas);

  // The preset the user chose; none after cancel.
  const std::optional<ExportPreset>& chosen() const { return chosen_; }
  QLineEdit* searchField() const { return search_; }
  // The names listed now, in stored order.
  QStringList listedNames() const;
  void create(const QString& name);
  void remove(const QString& name);
  void choose(const ExportPreset& preset);

 private:
  void rebuild();

  std::shared_ptr<DocumentExportSource> source_;
  std::vector<AreaPreset> currentAreas_;
  std::optional<ExportPreset> chosen_;
  QLineEdit* search_ = nullptr;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace quillet
