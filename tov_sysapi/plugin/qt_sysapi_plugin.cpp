/*
 * Serves two channels for one view: calls for file dialogs and display metrics, and reports of
 * drags over the view. The constructor registers the handlers and an event filter, and the
 * destructor removes them. Drag events pass through the filter, which turns them into hover, exit
 * and drop messages as far as the drop switch allows. Dialogs run asynchronously, so a flag turns
 * down a second one until the first has closed.
 */
#include <tov_sysapi/plugin/qt_sysapi_plugin.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/plugin/drop_extraction.h>
#include <tov_sysapi/plugin/screen_density.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace quillet {

QtSysapiPlugin::QtSysapiPlugin(QWidget* view, PlatformMessenger* messenger)
    : messenger_(messenger ? *messenger : PlatformMessenger::instance()), view_(view) {
  messenger_.setHandler(sysapi::kChannel, [this](const MethodCall& call, MethodResultPtr result) {
    handleSysapiCall(call, std::move(result));
  });
  messenger_.setHandler(sysapi::kDropChannel, [this](const MethodCall& call, MethodResultPtr result) {
    handleDropChannelCall(call, std::move(result));
  });
  if (view) {
    view->setAcceptDrops(true);
    view->installEventFilter(this);
  }
}

QtSysapiPlugin::~QtSysapiPlugin() {
  dropEnabled_ = false;
  if (view_) view_->removeEventFilter(this);
  // The handlers capture this, so they must not stay registered once the object is gone.
  messenger_.setHandler(sysapi::kDropChannel, nullptr);
  messenger_.setHandler(sysapi::kChannel, nullptr);
}

QVariant QtSysapiPlugin::readDisplayMetrics(const QWidget* view) {
  QScreen* screen = view ? view->screen() : nullptr;
  if (!screen) return QVariant();
  bool sizeKnown = !screen->physicalSize().isEmpty();
  std::optional<QPointF> server;
  // Without an X11 connection there is no reading: Qt's size alone then decides, and no server
  // density is offered.
  if (const std::optional<X11ScreenSize> x11 = readX11ScreenSize(*view->window(), screen->name())) {
    // Both sources must know the size; if either lacks it, the physical density is withheld from
    // the choice below.
    sizeKnown = sizeKnown && x11->outputSizeKnown;
    // Qt's densities are of device-independent pixels.
    if (x11->coreDpi) server = *x11->coreDpi / screen->devicePixelRatio();
  }
  const std::optional<QPointF> dpi =
      chooseScreenDensity(sizeKnown ? std::optional(QPointF(screen->physicalDotsPerInchX(), screen->physicalDotsPerInchY()))
                                    : std::nullopt,
                          server, QPointF(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()));
  if (!dpi) return QVariant();
  QVariantMap metrics{{QStringLiteral("dpiX"), dpi->x()},
                      {QStringLiteral("dpiY"), dpi->y()},
                      {QStringLiteral("displayId"), screen->name()}};
  const QString name = (screen->manufacturer() + QLatin1Char(' ') + screen->model()).trimmed();
  // A screen without maker and model trims to nothing, and the key is then left out.
  if (!name.isEmpty()) metrics.insert(QStringLiteral("name"), name);
  return metrics;
}

void QtSysapiPlugin::handleSysapiCall(const MethodCall& call, MethodResultPtr result) {
  if (call.method == sysapi::kPickFiles || call.method == sysapi::kPickDirectory ||
      call.method == sysapi::kGetSavePath) {
    if (dialogOpen_) {
      result->error(sysapi::kDialogInProgress.code, sysapi::kDialogInProgress.message);
      return;
    }
    // Set before the call, because runFileDialog may call finished before it returns, on bad
    // arguments; setting it afterwards would leave it true for good.
    dialogOpen_ = true;
    // The dialog belongs to the window and can outlive the plug-in. alive_ goes with the plug-in,
    // so an expired pointer tells the callback not to touch this.
    std::weak_ptr<bool> alive = alive_;
    runFileDialog(call, std::move(result), view_ ? view_->window() : nullptr, [this, alive] {
      if (!alive.expired()) dialogOpen_ = false;
    });
    return;
  }
  if (call.method == sysapi::kGetDisplayMetrics) {
    result->success(readDisplayMetrics(view_));
    return;
  }
  result->notImplemented();
}

void QtSysapiPlugin::handleDropChannelCall(const MethodCall& call, MethodResultPtr result) {
  if (call.method != sysapi::kSetEnabled) {
    result->notImplemented();
    return;
  }
  // Anything but a real bool switches drops off. The answer says whether there is a view, not
  // whether drops are on: an integer 1 disables them and still gets true.
  dropEnabled_ = view_ && call.arguments.typeId() == QMetaType::Bool && call.arguments.toBool();
  result->success(bool(view_));
}

void QtSysapiPlugin::sendDropEvent(const QString& phase, QPointF position, const QVariantList& items) {
  messenger_.sendToApplication(sysapi::kDropChannel, sysapi::kDropEvent,
                               sysapi::dropEventMap(phase, position.x(), position.y(), items));
}

bool QtSysapiPlugin::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets an event go on to its receiver; true, as in the drag cases below, ends it
  // here.
  if (watched != view_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // The formats are judged once on entry and the verdict is kept for the moves that follow.
      if (event->type() == QEvent::DragEnter) dragAccepted_ = drag->mimeData() && isAcceptedDrag(*drag->mimeData());
      // The switch and the source's actions are checked on each move, so a change during a drag
      // takes effect at once.
      const bool copying = dropEnabled_ && dragAccepted_ && drag->possibleActions().testFlag(Qt::CopyAction);
      if (!copying) {
        drag->ignore();
        return true;
      }
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      sendDropEvent(QStringLiteral("hover"), drag->position(), {});
      return true;
    }
    case QEvent::DragLeave:
      sendDropEvent(QStringLiteral("exit"), QPointF(), {});
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      QVariantList items;
      // The switch is tested again, since it may have changed after the last move.
      if (dropEnabled_ && drop->possibleActions().testFlag(Qt::CopyAction) && drop->mimeData())
        items = extractDropItems(*drop->mimeData());
      if (items.isEmpty()) {
        drop->ignore();
        // An unusable drop is reported as an exit, so that the application can end the hover it
        // was told of.
        sendDropEvent(QStringLiteral("exit"), drop->position(), {});
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      sendDropEvent(QStringLiteral("drop"), drop->position(), items);
      return true;
    }
    default: return false;
  }
}

}  // namespace quillet
