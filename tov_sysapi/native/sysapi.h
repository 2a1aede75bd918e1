#pragma once

// The application's one entry to what only the operating system can tell
// or do: the metrics of the display the window is on, the installed font
// families and a clipboard for any content. Which platform serves them is
// hidden here; the platform instance lives for the whole run.

#include <tov_sysapi/display_metrics.h>
#include <tov_sysapi/native/clipboard_manager.h>

#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

class PlatformMessenger;

// What a platform gives. The base asks the system services channel for the
// display metrics.
class SysAPIPlatform {
 public:
  virtual ~SysAPIPlatform() = default;
  virtual QCoro::Task<std::optional<DisplayMetrics>> getNativeDisplayMetrics();
  virtual QStringList getFonts() { return {}; }
  virtual std::unique_ptr<ClipboardManager> getClipboardManager() = 0;

 protected:
  // The messenger the channel call goes through (the program's own unless
  // a test gives one).
  virtual PlatformMessenger& messenger();
};

class SysAPI {
 public:
  static QCoro::Task<std::optional<DisplayMetrics>> getDisplayMetrics();
  // The installed families, in the order first seen; every call since the
  // start of the run lists what earlier calls listed first.
  static QStringList getFonts();
  // A new manager on each call; it belongs to the caller.
  static std::unique_ptr<ClipboardManager> getClipboardManager();

  static SysAPIPlatform& platform();
  // Replaces the platform instance (tests); none restores the default.
  static void setPlatformForTesting(std::unique_ptr<SysAPIPlatform> platform);
};

// The metrics a "getDisplayMetrics" reply gives: none unless it is a map
// with finite positive numbers "dpiX" and "dpiY"; "displayId" and "name"
// only when they are strings.
std::optional<DisplayMetrics> displayMetricsFromReply(const QVariant& reply);

}  // namespace quillet
