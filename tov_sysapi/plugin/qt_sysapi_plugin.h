#pragma once

// The system services plug-in on Linux: it answers the application's calls
// on "tov_sysapi" with Qt's file dialogs (the desktop's own, through its
// platform theme or portal, where there is one) and the screen's physical
// density, and reports drags onto the window on "tov_sysapi/drop".

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

class QWidget;

namespace quillet {

class MethodResult;
class PlatformMessenger;
struct MethodCall;

class QtSysapiPlugin : public QObject {
 public:
  // Registers on the messenger for the view (the window the application
  // shows); both channels are released when the plug-in goes.
  explicit QtSysapiPlugin(QWidget* view, PlatformMessenger* messenger = nullptr);
  ~QtSysapiPlugin() override;

  // The display-metrics map of the screen that shows the widget, or null
  // without a screen or a usable density.
  static QVariant readDisplayMetrics(const QWidget* view);

  bool dialogOpen() const { return dialogOpen_; }
  bool dropEnabled() const { return dropEnabled_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handleSysapiCall(const MethodCall& call, std::unique_ptr<MethodResult> result);
  void handleDropChannelCall(const MethodCall& call, std::unique_ptr<MethodResult> result);
  void sendDropEvent(const QString& phase, QPointF position, const QVariantList& items);

  PlatformMessenger& messenger_;
  QPointer<QWidget> view_;
  bool dialogOpen_ = false;
  bool dropEnabled_ = false;
  bool dragAccepted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the file dialog a "pickFiles", "pickDirectory" or "getSavePath"
// call asks for over the owner, answers the call once it closes and then
// calls finished.
void runFileDialog(const MethodCall& call, std::unique_ptr<MethodResult> result, QWidget* owner,
                   std::function<void()> finished);

}  // namespace quillet
