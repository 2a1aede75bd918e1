// The dialogs and menus a user opens, checked from what the program reports
// of each window it shows (QUILLET_WINDOW_DUMP): no widget cut by its
// parent, no text cut or drawn in the colour behind it, no window smaller
// than its content, no dialog off its window or away from its centre, no
// menu narrower than its entries or away from the pointer that opened it,
// and disabled entries dimmed; in English and German, light and dark.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillet::x11_test;

namespace {

QRect rectOf(const QJsonValue& value) {
  const QJsonArray a = value.toArray();
  return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}
QSize sizeOf(const QJsonValue& value) {
  const QJsonArray a = value.toArray();
  return QSize(a[0].toInt(), a[1].toInt());
}

// Below this a text hardly stands out from what is behind it (0 to 255 in
// the channel that differs most); a disabled label on its surface stands
// out by about 80.
constexpr int kLeastInk = 40;
// A disabled button's text is dimmed on purpose, yet still to be read.
constexpr int kLeastDisabledInk = 20;

QString rectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString describe(const QJsonObject& widget) {
  return QStringLiteral("%1 \"%2\" (%3)")
      .arg(widget.value("class").toString(), widget.value("text").toString(), widget.value("name").toString());
}

// What is wrong with one widget of a window.
void widgetFaults(const QJsonObject& widget, QStringList& faults) {
  const QRect rect = rectOf(widget.value("rect"));
  const QSize parent = sizeOf(widget.value("parentSize"));
  const QString cls = widget.value("class").toString();
  if (rect.isEmpty()) return;  // nothing of it drawn
  if (!widget.value("scrolled").toBool() && !QRect(QPoint(), parent).contains(rect))
    faults << describe(widget) + QStringLiteral(" is cut by its parent: %1 in %2x%3")
                                     .arg(rectText(rect))
                                     .arg(parent.width())
                                     .arg(parent.height());
  if (!widget.contains("text") || widget.value("scrolled").toBool()) return;
  const QString text = widget.value("text").toString();
  const bool disabled = widget.contains("enabled") && !widget.value("enabled").toBool();
  if (widget.value("ink").toInt() < (disabled ? kLeastDisabledInk : kLeastInk))
    faults << describe(widget) + QStringLiteral(" is drawn in its background's colour");
  const bool plainLine = !text.contains('\n') && !text.contains('<');
  const int textWidth = widget.value("textWidth").toInt();
  const int room = widget.value("contentsWidth").toInt();
  if (cls.endsWith("Label") || widget.contains("wordWrap")) {
    if (widget.value("wordWrap").toBool()) {
      if (widget.contains("heightForWidth") && rect.height() < widget.value("heightForWidth").toInt())
        faults << describe(widget) + QStringLiteral(" is cut: %1 high for %2").arg(rect.height()).arg(
                                         widget.value("heightForWidth").toInt());
    } else if (plainLine && textWidth > room) {
      faults << describe(widget) + QStringLiteral(" is cut: %1 wide for %2").arg(room).arg(textWidth);
    }
  } else if (widget.contains("enabled")) {  // a button: its widest line
    if (!text.contains('<') && textWidth > room)
      faults << describe(widget) + QStringLiteral(" is cut: %1 wide for %2").arg(room).arg(textWidth);
  } else if (widget.value("placeholder").toBool() && plainLine && textWidth > room - 8) {
    faults << describe(widget) + QStringLiteral(" shows its hint cut");
  }
}

// What is wrong with a window as the program reported it.
QStringList faultsOf(const QJsonObject& window, bool openedByPointer) {
  QStringList faults;
  const QRect geometry = rectOf(window.value("geometry"));
  const QSize least = sizeOf(window.value("minimumSizeHint"));
  const bool menu = window.contains("actions");
  if (geometry.width() < least.width() || geometry.height() < least.height())
    faults << QStringLiteral("the window is %1x%2, smaller than its content's %3x%4")
                  .arg(geometry.width())
                  .arg(geometry.height())
                  .arg(least.width())
                  .arg(least.height());
  if (menu) {
    const QSize wanted = sizeOf(window.value("sizeHint"));
    if (geometry.width() < wanted.width())
      faults << QStringLiteral("the menu is %1 wide, its entries want %2").arg(geometry.width()).arg(wanted.width());
    const QJsonArray cursor = window.value("cursor").toArray();
    const QPoint pointer(cursor[0].toInt(), cursor[1].toInt());
    if (openedByPointer && !geometry.adjusted(-60, -60, 60, 60).contains(pointer))
      faults << QStringLiteral("the menu opens at %1,%2, away from the pointer at %3,%4")
                    .arg(geometry.x())
                    .arg(geometry.y())
                    .arg(pointer.x())
                    .arg(pointer.y());
    int leastEnabledInk = 256;
    for (const QJsonValue& action : window.value("actions").toArray())
      if (action.toObject().value("enabled").toBool())
        leastEnabledInk = std::min(leastEnabledInk, action.toObject().value("ink").toInt());
    for (const QJsonValue& value : window.value("actions").toArray()) {
      const QJsonObject action = value.toObject();
      if (!action.value("enabled").toBool() && leastEnabledInk <= 255 &&
          action.value("ink").toInt() * 4 > leastEnabledInk * 3)
        faults << QStringLiteral("the disabled entry \"%1\" is not dimmed").arg(action.value("text").toString());
    }
  } else if (window.contains("parent")) {
    const QRect parent = rectOf(window.value("parent"));
    if (!parent.contains(geometry))
      faults << QStringLiteral("the dialog at %1 is off its window %2").arg(rectText(geometry), rectText(parent));
    else if ((geometry.center() - parent.center()).manhattanLength() > 8)
      faults << QStringLiteral("the dialog is not centred on its window");
  }
  for (const QJsonValue& widget : window.value("widgets").toArray()) widgetFaults(widget.toObject(), faults);
  return faults;
}

// Whether the window is of that class or holds a widget of it (a menu or a
// sheet laid over the window).
bool shows(const QJsonObject& window, const QString& kind) {
  if (window.value("class").toString() == kind) return true;
  for (const QJsonValue& widget : window.value("widgets").toArray())
    if (widget.toObject().value("class").toString() == kind) return true;
  return false;
}

// The windows the program reported, one JSON object a line.
class WindowDump {
 public:
  explicit WindowDump(const QString& path) : path_(path) {}
  QList<QJsonObject> windows() const {
    QFile file(path_);
    QList<QJsonObject> all;
    if (!file.open(QIODevice::ReadOnly)) return all;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) all << QJsonDocument::fromJson(line).object();
    return all;
  }
  qsizetype count() const { return windows().size(); }

 private:
  QString path_;
};

struct Look {
  const char* locale;
  const char* theme;
};
void PrintTo(const Look& look, std::ostream* out) { *out << look.locale << '/' << look.theme; }

class LookX11Test : public testing::TestWithParam<Look> {
 protected:
  void SetUp() override {
    writePreferences(home_.path(), {{"locale", GetParam().locale}, {"theme_mode", GetParam().theme}});
    qputenv("QUILLET_WINDOW_DUMP", QFile::encodeName(dumpPath()));
  }
  void TearDown() override { qunsetenv("QUILLET_WINDOW_DUMP"); }
  QString dumpPath() const { return home_.path() + "/windows.jsonl"; }

  // After `action`, the newest report of the first window of `kind` (a class
  // name) shown after it, once it shows no fault, else as it last showed.
  // What is wrong with it, or a line saying it never showed.
  std::string faultsAfter(const std::function<void()>& action, const QString& kind, bool byPointer,
                          QJsonObject* shown = nullptr) {
    const WindowDump dump(dumpPath());
    const qsizetype before = dump.count();
    action();
    QJsonObject newest;
    QStringList faults{QStringLiteral("no %1 showed").arg(kind)};
    waitFor([&] {
      const QList<QJsonObject> all = dump.windows();
      for (qsizetype i = all.size() - 1; i >= before; --i) {
        if (!shows(all[i], kind)) continue;
        newest = all[i];
        faults = faultsOf(newest, byPointer);
        return faults.isEmpty();
      }
      return false;
    });
    if (shown) *shown = newest;
    for (QString& fault : faults)
      fault = QStringLiteral("%1 \"%2\" %3/%4: ").arg(kind, newest.value("title").toString(), GetParam().locale,
                                                        GetParam().theme) +
              fault;
    return faults.join('\n').toStdString();
  }

  // Closes what is open over the window (Escape) until the window is alone.
  bool closeAll(const QuilletRun& quillet) {
    return waitFor([&] {
      if (quillet.visibleWindows() <= 1) return true;
      quillet.press("Escape");
      return quillet.visibleWindows() <= 1;
    });
  }

  QTemporaryDir home_;
};

// Clicks the centre of the window's widget of that object name, as the
// program reported it; false when it reported none.
bool clickWidget(const QJsonObject& window, const QString& name) {
  for (const QJsonValue& value : window.value("widgets").toArray()) {
    const QJsonObject widget = value.toObject();
    if (widget.value("name").toString() != name) continue;
    const QPoint at = rectOf(widget.value("global")).center();
    run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    return true;
  }
  return false;
}

}  // namespace

TEST_P(LookX11Test, HomeAtANarrowAndAWideWindow) {
  QJsonObject preferences{{"locale", GetParam().locale}, {"theme_mode", GetParam().theme},
                          {"on_startup", "openHomeScreen"}};
  writePreferences(home_.path(), preferences);
  QuilletRun quillet(home_.path(), {"-p", home_.path() + "/data"});
  ASSERT_TRUE(quillet.waitUntilMapped());
  for (const int width : {1380, 599}) {
    EXPECT_EQ(faultsAfter([&] { resizeWindow(quillet, width, 800); }, "quillet::HostWindow", false), "")
        << width;
  }
}

TEST_P(LookX11Test, TheEditorsDialogsAndMenus) {
  QuilletRun quillet(home_.path(), {"-p", home_.path() + "/data"});
  ASSERT_TRUE(quillet.waitUntilShown());
  // Wholly on the screen: the window manager keeps a dialog as wide as the
  // window on the screen, off a window that reaches past its edge.
  ASSERT_TRUE(waitFor([&] {
    run("xdotool", {"windowmove", quillet.window(), "0", "0"});
    return windowGeometry(quillet.window()).topLeft() == QPoint(0, 0);
  }));
  std::optional<QPoint> logo;
  ASSERT_TRUE(waitFor([&] { return (logo = mainMenuButton(quillet.window())).has_value(); }));
  EXPECT_EQ(faultsAfter([&] { quillet.click(*logo - quillet.origin()); }, "QMenu", true), "");
  ASSERT_TRUE(closeAll(quillet));
  EXPECT_EQ(faultsAfter([&] { quillet.click({600, 300}, 3); }, "quillet::ContextMenu", false), "");
  // The menu is laid over the window: gone once the window shows without it.
  const WindowDump dump(dumpPath());
  const qsizetype open = dump.count();
  quillet.press("Escape");
  ASSERT_TRUE(waitFor([&] {
    const QList<QJsonObject> all = dump.windows();
    return all.size() > open && !shows(all.back(), "quillet::ContextMenu");
  }));
  // The app bar's Add button.
  EXPECT_EQ(faultsAfter([&] { quillet.click({844, 37}); }, "quillet::AddDialog", false), "");
  ASSERT_TRUE(closeAll(quillet));
  QJsonObject background;
  EXPECT_EQ(faultsAfter([&] { quillet.keys("ctrl+b"); }, "quillet::BackgroundDialog", false, &background),
            "");
  ASSERT_TRUE(closeAll(quillet));
  EXPECT_EQ(faultsAfter([&] { quillet.keys("ctrl+shift+alt+e"); }, "quillet::BatchExportDialog", false), "");
  ASSERT_TRUE(closeAll(quillet));
  QJsonObject packs;
  EXPECT_EQ(faultsAfter([&] { quillet.keys("ctrl+alt+p"); }, "quillet::PacksDialog", false, &packs), "");
  EXPECT_EQ(faultsAfter([&] { EXPECT_TRUE(clickWidget(packs, "importPacks")); }, "QMenu", true), "");
  ASSERT_TRUE(closeAll(quillet));
  EXPECT_EQ(faultsAfter([&] { quillet.keys("ctrl+alt+s"); }, "quillet::SettingsVireoDialog", false), "");
  ASSERT_TRUE(closeAll(quillet));
}

INSTANTIATE_TEST_SUITE_P(Looks, LookX11Test,
                         testing::Values(Look{"en", "light"}, Look{"de", "dark"}, Look{"de", "light"},
                                         Look{"en", "dark"}),
                         [](const testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.locale) + "_" + info.param.theme;
                         });
