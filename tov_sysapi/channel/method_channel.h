#pragma once

// The named method channels between the application and the system services
// plug-in. A call carries a method name and one value; it is answered
// exactly once: a success with a value (possibly null), an error with a
// code and a message, or "not implemented", which the caller sees as a
// missing plug-in. Values are null, bool, double, QString, QByteArray,
// QVariantList and QVariantMap with string keys; nothing else crosses.

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillet {

struct MethodCall {
  QString method;
  QVariant arguments;
};

// The one answer to a call. A result dropped unanswered answers the error
// "no_reply", so no caller waits for ever.
class MethodResult {
 public:
  virtual ~MethodResult() = default;
  virtual void success(const QVariant& value = QVariant()) = 0;
  virtual void error(const QString& code, const QString& message) = 0;
  virtual void notImplemented() = 0;
};
using MethodResultPtr = std::unique_ptr<MethodResult>;
using MethodCallHandler = std::function<void(const MethodCall&, MethodResultPtr)>;

// The error answer of a channel call.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(QString code, QString message)
      : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
        code_(std::move(code)),
        message_(std::move(message)) {}
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }

 private:
  QString code_;
  QString message_;
};

// No handler on the channel, or one that does not implement the method.
class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const QString& channel, const QString& method)
      : std::runtime_error(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toStdString()) {}
};

// Which end of a channel a handler serves: the plug-in answers the
// application's calls, the application the plug-in's.
enum class ChannelSide { platform, application };

// The channels of the process, by name: each has at most one handler on
// each side. UI thread only.
class PlatformMessenger {
 public:
  // The messenger of the running program, which the plug-in registers on.
  static PlatformMessenger& instance();

  // An empty handler removes the channel's handler on that side.
  void setHandler(const QString& channel, MethodCallHandler handler, ChannelSide side = ChannelSide::platform);
  bool hasHandler(const QString& channel, ChannelSide side = ChannelSide::platform) const;

  // The application calls the plug-in and waits for its answer: the
  // success value, or PlatformException, or MissingPluginException.
  QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments = QVariant());
  // The plug-in calls the application without waiting for the answer,
  // which is dropped; nothing happens without a handler.
  void sendToApplication(const QString& channel, const QString& method, const QVariant& arguments = QVariant());

 private:
  std::map<std::pair<int, QString>, std::shared_ptr<MethodCallHandler>> handlers_;
};

// The number a channel value holds (integers too), or none.
std::optional<double> channelNumber(const QVariant& value);
// The string or the map a value holds, or none: a value of another kind
// counts as absent.
std::optional<QString> channelString(const QVariant& value);
bool isChannelMap(const QVariant& value);
bool isChannelList(const QVariant& value);
bool isChannelBytes(const QVariant& value);

}  // namespace quillet
