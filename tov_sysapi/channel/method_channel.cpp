/*
 * Routes calls by channel name and side to the registered handler and turns its answer into an
 * awaitable result. An invoke hands the handler a result object that shares a completer with the
 * waiting coroutine, so the answer may come before the handler returns or long after. Calls
 * towards the application get a result object that ignores whatever it is told. The helpers at the
 * end read values by their exact stored type, without QVariant's conversions.
 */
#include <tov_sysapi/channel/method_channel.h>

#include <async_state/async/completer.h>

namespace quillet {

namespace {

// The reply of one invoke: completes its waiter once.
class CompletingResult : public MethodResult {
 public:
  CompletingResult(Completer<QVariant> done, QString channel, QString method)
      : done_(std::move(done)), channel_(std::move(channel)), method_(std::move(method)) {}
  // Also runs after a proper answer, so it counts on the completer keeping its first outcome. Only
  // when nothing was answered does the waiter see "no_reply".
  ~CompletingResult() override {
    done_.fail(std::make_exception_ptr(
        PlatformException(QStringLiteral("no_reply"), QStringLiteral("The call was never answered"))));
  }
  void success(const QVariant& value) override { done_.complete(value); }
  void error(const QString& code, const QString& message) override {
    done_.fail(std::make_exception_ptr(PlatformException(code, message)));
  }
  void notImplemented() override { done_.fail(std::make_exception_ptr(MissingPluginException(channel_, method_))); }

 private:
  Completer<QVariant> done_;
  QString channel_;
  QString method_;
};

class DroppedResult : public MethodResult {
 public:
  void success(const QVariant&) override {}
  void error(const QString&, const QString&) override {}
  void notImplemented() override {}
};

}  // namespace

PlatformMessenger& PlatformMessenger::instance() {
  static PlatformMessenger messenger;
  return messenger;
}

// A new handler gets a new shared pointer, so a call still running in the old one keeps that one
// alive.
void PlatformMessenger::setHandler(const QString& channel, MethodCallHandler handler, ChannelSide side) {
  const std::pair<int, QString> key(int(side), channel);
  if (handler)
    handlers_[key] = std::make_shared<MethodCallHandler>(std::move(handler));
  else
    handlers_.erase(key);
}

bool PlatformMessenger::hasHandler(const QString& channel, ChannelSide side) const {
  return handlers_.count({int(side), channel}) > 0;
}

// The parameters are taken by value because the coroutine can outlive the caller's strings. A
// missing handler surfaces as an exception when the task is awaited.
QCoro::Task<QVariant> PlatformMessenger::invoke(QString channel, QString method, QVariant arguments) {
  const auto found = handlers_.find({int(ChannelSide::platform), channel});
  if (found == handlers_.end()) throw MissingPluginException(channel, method);
  // The handler may replace itself while it runs.
  const std::shared_ptr<MethodCallHandler> handler = found->second;
  Completer<QVariant> done;
  (*handler)(MethodCall{method, arguments}, std::make_unique<CompletingResult>(done, channel, method));
  co_return co_await done.wait();
}

void PlatformMessenger::sendToApplication(const QString& channel, const QString& method, const QVariant& arguments) {
  const auto found = handlers_.find({int(ChannelSide::application), channel});
  if (found == handlers_.end()) return;
  // This copy keeps the handler alive if it removes or replaces itself during the call.
  const std::shared_ptr<MethodCallHandler> handler = found->second;
  (*handler)(MethodCall{method, arguments}, std::make_unique<DroppedResult>());
}

// A bool or a numeric string such as "12" gives none, although QVariant could convert both. 64-bit
// integers beyond 2^53 may be rounded.
std::optional<double> channelNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toDouble();
    default: return std::nullopt;
  }
}

std::optional<QString> channelString(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

bool isChannelMap(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }
bool isChannelList(const QVariant& value) { return value.typeId() == QMetaType::QVariantList; }
bool isChannelBytes(const QVariant& value) { return value.typeId() == QMetaType::QByteArray; }

}  // namespace quillet
