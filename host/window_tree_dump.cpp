/*
 * An application-wide event filter turns show, hide, resize and move events into a description of
 * the window they happened in, appended to a file. The filter only marks the window in pending_
 * and starts a zero timer; write then runs from the event loop, paints the window into an image
 * and walks its child widgets. The helpers above it turn each widget or menu action into JSON and
 * measure in that image how visible its text is. The image must have the window's own pixel size,
 * because widget coordinates index straight into it.
 */
#include <host/window_tree_dump.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace quillet {

namespace {

QJsonArray rectJson(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QJsonArray sizeJson(const QSize& s) { return {s.width(), s.height()}; }

// How far the region's pixels stand out from its commonest colour (what is
// behind the text): the largest difference in one channel, 0 to 255. A
// region a few pixels in from its edges, where a border would stand out.
int inkIn(const QImage& image, QRect region) {
  // Trimmed only when both sides exceed 12 pixels: 13 by 20 becomes 7 by 14, while a region 12
  // high is measured whole.
  if (region.width() > 12 && region.height() > 12) region.adjust(3, 3, -3, -3);
  // A widget can reach past the window's edge, where the image has no pixels to read. One that
  // lies wholly outside gives 0, as if its text were invisible.
  region &= image.rect();
  if (region.isEmpty()) return 0;
  QHash<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  QRgb behind = 0;
  int most = -1;
  // The count starts at -1 so the first colour is taken, and among equally common ones the first
  // met stays.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      behind = it.key();
    }
  }
  int ink = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const QRgb c = it.key();
    // Text of (200, 30, 60) on white gives 225, from the green channel; a region of one colour
    // gives 0.
    ink = std::max({ink, std::abs(qRed(c) - qRed(behind)), std::abs(qGreen(c) - qGreen(behind)),
                    std::abs(qBlue(c) - qBlue(behind))});
  }
  return ink;
}

// The text a widget shows, empty for one that shows none.
QString shownText(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* field = qobject_cast<const QLineEdit*>(widget))
    return field->text().isEmpty() ? field->placeholderText() : field->text();
  if (const auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
  return {};
}

// Inside a scroll area's viewport a widget may reach past what is seen.
bool scrolled(const QWidget* widget, const QWidget* window) {
  // The walk starts at the parent, so a viewport itself does not count as scrolled, nor does a
  // scroll bar, which sits beside the viewport and not in it.
  for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()))
      if (area->viewport() == w) return true;
  }
  return false;
}

// The widget must be a descendant of the window: its parent is read without a check, and mapTo
// needs the window among its ancestors.
QJsonObject widgetJson(QWidget* widget, QWidget* window, const QImage& image) {
  QJsonObject object{{"class", QString::fromLatin1(widget->metaObject()->className())},
                     {"name", widget->objectName()},
                     {"rect", rectJson(widget->geometry())},
                     {"global", rectJson(QRect(widget->mapToGlobal(QPoint()), widget->size()))},
                     {"parentSize", sizeJson(widget->parentWidget()->size())},
                     {"sizeHint", sizeJson(widget->sizeHint())},
                     {"minimumSizeHint", sizeJson(widget->minimumSizeHint())},
                     {"scrolled", scrolled(widget, window)}};
  // The height wanted at the present width, to compare with the height in "rect".
  if (widget->hasHeightForWidth()) object.insert("heightForWidth", widget->heightForWidth(widget->width()));
  const QString text = shownText(widget);
  if (!text.isEmpty()) {
    object.insert("text", text);
    int widest = 0;
    // Each line is measured unwrapped and the widest counts, so a wrapping label may rightly
    // report more than its "contentsWidth".
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, widget->fontMetrics().horizontalAdvance(line));
    object.insert("textWidth", widest);
    object.insert("contentsWidth", widget->contentsRect().width());
    const QRect inWindow(widget->mapTo(window, QPoint()), widget->size());
    object.insert("ink", inkIn(image, inWindow));
    if (const auto* label = qobject_cast<const QLabel*>(widget)) object.insert("wordWrap", label->wordWrap());
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) object.insert("placeholder", field->text().isEmpty());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) object.insert("enabled", button->isEnabled());
  }
  return object;
}

// Menu entries are actions, not child widgets, so the walk in write does not meet them. The image
// must be of this menu, since actionGeometry gives places in the menu's own coordinates.
QJsonArray menuActions(QMenu* menu, const QImage& image) {
  QJsonArray actions;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible() || action->isSeparator()) continue;
    const QRect place = menu->actionGeometry(action);
    actions.append(QJsonObject{{"text", action->text()},
                               {"shortcut", action->shortcut().toString(QKeySequence::NativeText)},
                               {"enabled", action->isEnabled()},
                               {"rect", rectJson(place)},
                               {"ink", inkIn(image, place)}});
  }
  return actions;
}

}  // namespace

WindowTreeDump* WindowTreeDump::installFromEnvironment(QObject* parent) {
  const QString path = qEnvironmentVariable("QUILLET_WINDOW_DUMP");
  if (path.isEmpty()) return nullptr;
  auto* dump = new WindowTreeDump(path, parent);
  // Needs the application object to exist already; the dump belongs to the parent given.
  qApp->installEventFilter(dump);
  return dump;
}

WindowTreeDump::WindowTreeDump(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

bool WindowTreeDump::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Resize && type != QEvent::Move) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // A hidden child changes its window's look and is reported; a hidden window has nothing left to
  // show.
  if (!widget || (widget->isWindow() && type == QEvent::Hide)) return false;
  // A window shown, moved or resized, or a widget of it (a sheet sliding
  // in or gone): once what that set off is laid out and painted, once
  // however many moves came before.
  QWidget* window = widget->window();
  if (!window->isVisible() || window->windowType() == Qt::ToolTip || pending_.contains(window)) return false;
  pending_.insert(window);
  // The raw pointer serves only as the key in pending_, as the window may be gone by then; the
  // QPointer tells whether it is. The key is removed before writing, so that changes set off by
  // the grab itself can queue another report.
  QTimer::singleShot(0, this, [this, window, shown = QPointer<QWidget>(window)] {
    pending_.remove(window);
    if (shown && shown->isVisible()) write(shown);
  });
  return false;
}

void WindowTreeDump::write(QWidget* window) {
  // On a screen with pixel ratio 2, an 800 by 600 window is grabbed as 1600 by 1200; scaling it
  // back makes image pixels match widget coordinates.
  const QImage image = window->grab().toImage().scaled(window->size()).convertToFormat(QImage::Format_RGB32);
  QJsonArray widgets;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    // Child windows such as dialogs get reports of their own.
    if (child->isWindow() || !child->isVisibleTo(window)) continue;
    widgets.append(widgetJson(child, window, image));
  }
  QJsonObject object{{"class", QString::fromLatin1(window->metaObject()->className())},
                     {"name", window->objectName()},
                     {"title", window->windowTitle()},
                     {"geometry", rectJson(window->geometry())},
                     {"minimumSizeHint", sizeJson(window->minimumSizeHint())},
                     {"sizeHint", sizeJson(window->sizeHint())},
                     {"cursor", QJsonArray{QCursor::pos().x(), QCursor::pos().y()}},
                     {"widgets", widgets}};
  if (QWidget* parent = window->parentWidget()) object.insert("parent", rectJson(parent->window()->geometry()));
  if (auto* menu = qobject_cast<QMenu*>(window)) object.insert("actions", menuActions(menu, image));
  QFile file(path_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  // Compact output escapes line breaks inside texts, so each report stays on one line.
  file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

}  // namespace quillet
