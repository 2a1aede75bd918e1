#pragma once

#include <application/services/font_service.h>

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QMenu;
class QToolButton;

namespace quillet {

// Chooses a style sheet's font family and its ordered fallback families.
// It holds no state: it shows what it is given and reports each change; the
// host builds the new sheet and shows the field again. The families come
// from the font service, marked by where they come from; until it answers
// (or without one) the field offers the current family and its fallbacks.
class FontStyleField : public QWidget {
 public:
  FontStyleField(QString family, QStringList fallback, std::function<void(QString)> onChanged,
                 std::function<void(QStringList)> onFallbackChanged, bool compact, QWidget* parent = nullptr,
                 FontService* fonts = nullptr);

  // The families offered: the service's, with the current one and the
  // fallbacks added where it lacks them (marked as from nowhere), sorted by
  // name (UTF-16 code units).
  static std::vector<AvailableFontFamily> availableFonts(const std::vector<AvailableFontFamily>& service,
                                                         const QString& family, const QStringList& fallback);
  // The fallbacks with the family taken out, or put at the end when ticked.
  static QStringList toggledFallback(const QStringList& fallback, const QString& family, bool ticked);
  // The mark of where a family comes from: the application and the system,
  // the application (or a pack), the system; empty for neither.
  static QString sourceMark(const AvailableFontFamily& family);

  // Shows the service's families in both menus.
  void setFonts(const std::vector<AvailableFontFamily>& service);

  QComboBox* familyMenu() const { return family_; }
  QToolButton* fallbackButton() const { return fallbackButton_; }
  QMenu* fallbackMenu() const { return fallbackMenu_; }

 private:
  QString current_;
  QStringList fallback_;
  std::function<void(QString)> onChanged_;
  std::function<void(QStringList)> onFallbackChanged_;
  QComboBox* family_ = nullptr;
  QToolButton* fallbackButton_ = nullptr;
  QMenu* fallbackMenu_ = nullptr;
};

}  // namespace quillet
