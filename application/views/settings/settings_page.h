#pragma once

#include <application/cubits/settings/quillet_settings.h>
#include <async_state/core/subscription.h>

#include <QWidget>

#include <optional>

namespace quillet {

struct SettingsEnvironment;
template <class T>
class SettingsVireoView;
template <class T>
class SettingsVireoGeneratedPage;

// The settings screen over the whole tree: in the settings dialog (with a
// close button, wide from 800) or as the route "/settings" under the
// window's title bar (wide from 600). Narrow, outside the dialog, a chosen
// page or hit opens its route, the hit's setting handed over to be focused.
// It follows every new settings record.
class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  SettingsPage(const SettingsEnvironment& environment, bool inDialog, QWidget* parent = nullptr);
  ~SettingsPage() override;

  SettingsVireoView<QuilletSettings>* view() const { return view_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SettingsVireoView<QuilletSettings>* view_;
  Subscription subscription_;
  bool searchFocused_ = false;
};

// One page of the tree by its dotted id ("inputs.keyboard"), or by a page's
// own key ("persistence"); an id that names no page shows "Error" under a
// "Settings" bar. The focused setting's row takes the focus.
class SettingsDetailsPage : public QWidget {
  Q_OBJECT

 public:
  SettingsDetailsPage(const SettingsEnvironment& environment, QString pageId, std::optional<QString> focusedSettingId,
                      bool inDialog, QWidget* parent = nullptr);
  ~SettingsDetailsPage() override;

  // None on the error page.
  SettingsVireoGeneratedPage<QuilletSettings>* page() const { return page_; }

 private:
  SettingsVireoGeneratedPage<QuilletSettings>* page_ = nullptr;
  Subscription subscription_;
};

// Opens the settings dialog over the context's window.
void openSettings(const SettingsEnvironment& environment, QWidget* context);
// Inside the settings dialog, pushes the page there; elsewhere pushes its route.
void openSettingsPage(QWidget* context, const QString& pageId);

}  // namespace quillet
