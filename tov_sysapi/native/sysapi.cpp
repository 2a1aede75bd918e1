/*
 * Forwards requests for display metrics, fonts and a clipboard to a single platform object, built
 * on first use and shared by the static calls. Fonts and clipboards come straight from that
 * object, while the metrics travel as an asynchronous channel call whose loosely typed reply is
 * checked before it becomes a DisplayMetrics value.
 */
#include <tov_sysapi/native/sysapi.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/native/qt_clipboard_manager.h>
#include <tov_sysapi/native/system_fonts.h>

#include <cmath>

namespace quillet {

namespace {

// Linux: fonts from fontconfig, the clipboard through Qt.
class LinuxSysAPIPlatform : public SysAPIPlatform {
 public:
  QStringList getFonts() override { return fonts_.list(); }
  std::unique_ptr<ClipboardManager> getClipboardManager() override { return std::make_unique<QtClipboardManager>(); }

 private:
  // Kept between calls, because the list remembers the names it has found; replacing the platform
  // object starts a new one.
  SystemFontList fonts_;
};

// Returns the slot itself by reference, so that platform() can fill it and setPlatformForTesting()
// can replace what it holds.
std::unique_ptr<SysAPIPlatform>& platformInstance() {
  static std::unique_ptr<SysAPIPlatform> instance;
  return instance;
}

}  // namespace

PlatformMessenger& SysAPIPlatform::messenger() { return PlatformMessenger::instance(); }

QCoro::Task<std::optional<DisplayMetrics>> SysAPIPlatform::getNativeDisplayMetrics() {
  QVariant reply;
  try {
    // The two channel failures caught below end as "no metrics"; another exception would reach
    // whoever awaits the task.
    auto asking = messenger().invoke(sysapi::kChannel, sysapi::kGetDisplayMetrics);
    reply = co_await asking;
  } catch (const MissingPluginException&) {
    co_return std::nullopt;
  } catch (const PlatformException&) {
    co_return std::nullopt;
  }
  co_return displayMetricsFromReply(reply);
}

std::optional<DisplayMetrics> displayMetricsFromReply(const QVariant& reply) {
  if (!isChannelMap(reply)) return std::nullopt;
  const QVariantMap map = reply.toMap();
  const auto dpiX = channelNumber(map.value(QStringLiteral("dpiX")));
  const auto dpiY = channelNumber(map.value(QStringLiteral("dpiY")));
  // Both axes have to pass: a reply with dpiX 96 and dpiY 0 gives none, not half a result.
  const auto usable = [](const std::optional<double>& value) { return value && std::isfinite(*value) && *value > 0; };
  if (!usable(dpiX) || !usable(dpiY)) return std::nullopt;
  return DisplayMetrics::create(*dpiX, *dpiY, channelString(map.value(QStringLiteral("displayId"))).value_or(QString()),
                                channelString(map.value(QStringLiteral("name"))).value_or(QString()));
}

SysAPIPlatform& SysAPI::platform() {
  auto& instance = platformInstance();
  if (!instance) instance = std::make_unique<LinuxSysAPIPlatform>();
  return *instance;
}

void SysAPI::setPlatformForTesting(std::unique_ptr<SysAPIPlatform> platform) {
  // The previous platform is destroyed here, so a reference obtained from platform() must not be
  // used afterwards.
  platformInstance() = std::move(platform);
}

QCoro::Task<std::optional<DisplayMetrics>> SysAPI::getDisplayMetrics() {
  return platform().getNativeDisplayMetrics();
}

QStringList SysAPI::getFonts() { return platform().getFonts(); }

std::unique_ptr<ClipboardManager> SysAPI::getClipboardManager() { return platform().getClipboardManager(); }

}  // namespace quillet
