#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;
class QPushButton;

namespace quillet {

// Chooses a style sheet's font family and its ordered fallback families.
// It holds no state: it shows what it is given and reports each change; the
// host builds the new sheet and shows the field again.
class FontStyleField : public QWidget {
 public:
  FontStyleField(QString family, QStringList fallback, std::function<void(QString)> onChanged,
                 std::function<void(QStringList)> onFallbackChanged, bool compact, QWidget* parent = nullptr);

  // The installed families with the current one and the fallbacks, sorted
  // by name (UTF-16 code units).
  static QStringList availableFonts(const QString& family, const QStringList& fallback);
  // The fallbacks with the family taken out, or put at the end when ticked.
  static QStringList toggledFallback(const QStringList& fallback, const QString& family, bool ticked);

  QComboBox* familyMenu() const { return family_; }
  QToolButton* fallbackButton() const { return fallbackButton_; }

 private:
  QString current_;
  QStringList fallback_;
  std::function<void(QString)> onChanged_;
  std::function<void(QStringList)> onFallbackChanged_;
  QComboBox* family_ = nullptr;
  QToolButton* fallbackButton_ = nullptr;
};

}  // namespace quillet
