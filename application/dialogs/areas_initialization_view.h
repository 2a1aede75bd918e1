#pragma once

// The form of a new area: its name and its size (A4 at first). This is the
// embedded form, without title, Create button or options, that reports
// every valid configuration to its owner.

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace quillet {

class AreaSizePicker;

struct AreaConfig {
  // Trimmed, never empty.
  QString name;
  double width = 0;
  double height = 0;
  bool operator==(const AreaConfig&) const = default;
};

class AreasInitializationView : public QWidget {
  Q_OBJECT

 public:
  // Reports the first configuration at once, then one after every change
  // that leaves a valid one (a name not blank, both sides above 0).
  AreasInitializationView(QString initialName, std::function<void(const AreaConfig&)> onChanged,
                          QWidget* parent = nullptr);

  std::optional<AreaConfig> config() const;
  QLineEdit* nameField() const { return name_; }
  AreaSizePicker* sizePicker() const { return size_; }

 private:
  void report();

  std::function<void(const AreaConfig&)> onChanged_;
  QSizeF area_;
  QLineEdit* name_ = nullptr;
  AreaSizePicker* size_ = nullptr;
};

}  // namespace quillet
