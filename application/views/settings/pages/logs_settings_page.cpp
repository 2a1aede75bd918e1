/*
 * Builds the logs page: a switch for verbose entries above a view of either the running log or one
 * archived file. The view keeps the chosen archive as its state, and refresh rebuilds the whole
 * list from that state, whether the cause is a new entry, a settings change, another archive or a
 * deletion. Logger calls are queued to the UI thread before they reach the list. Each list item
 * carries its full text, so copying and opening an entry work without going back to the logger.
 * The page node is built once and shared.
 */
#include <application/logging/logger.h>
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

using S = QuilletSettings;

// "[title] | 9:05:03 120ms | message", then the exception and the trace;
// without the time for a row, whose second line shows it.
QString logTextForm(const LogEntry& entry, bool withTime = true) {
  // Hours and milliseconds are not padded, minutes and seconds are: seven milliseconds after
  // 9:05:03 reads "9:05:03 7ms". A missing title leaves "[] | " in front, so the form stays the
  // same.
  const QTime time = entry.time.time();
  QString text = QLatin1Char('[') + entry.title.value_or(QString()) + QStringLiteral("] | ");
  if (withTime) {
    text += QString::number(time.hour()) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) +
            QLatin1Char(':') + QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0')) + QLatin1Char(' ') +
            QString::number(time.msec()) + QStringLiteral("ms | ");
  }
  text += entry.message.value_or(QString());
  // The exception and the trace each begin on a new line; refresh counts these lines when it
  // shortens a row.
  if (entry.exception) text += QLatin1Char('\n') + *entry.exception;
  if (entry.stackTrace) text += QStringLiteral("\nStackTrace: ") + *entry.stackTrace;
  return text;
}

QColor logLevelColor(const LogEntry& entry, const QWidget* context) {
  // An entry without a level is treated as Info and gets the theme's text colour, which stays
  // readable in light and dark themes. The other levels have fixed colours.
  switch (entry.level.value_or(LogLevel::Info)) {
    case LogLevel::Critical:
    case LogLevel::Error: return QColor(0xF4, 0x43, 0x36);
    case LogLevel::Warning: return QColor(0xFF, 0x98, 0x00);
    case LogLevel::Debug:
    case LogLevel::Verbose: return QColor(0x9E, 0x9E, 0x9E);
    case LogLevel::Info: break;
  }
  return VireoTheme::of(context).scheme.onSurface;
}

// Decides what is hidden while verbose is off. A missing level counts as Info here too, so such an
// entry stays visible.
bool isQuietLevel(const LogEntry& entry) {
  const LogLevel level = entry.level.value_or(LogLevel::Info);
  return level == LogLevel::Debug || level == LogLevel::Verbose;
}

void copyLogText(QWidget* context, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  SnackBarHost::ensureFor(context).show({.text = VireoLocalizations::of(context).copyMessage()});
}

// The archive's name for the drop-down: its file name without "logs_" and ".json".
QString archiveLabel(const QString& path) {
  QString name = QFileInfo(path).fileName();
  // Any other name gets a general label instead of a wrongly cut one.
  if (!name.startsWith(QStringLiteral("logs_")) || !name.endsWith(QStringLiteral(".json"))) {
    return QStringLiteral("Archive");
  }
  // Both the prefix and the suffix are five characters long: "logs_run7.json" becomes "run7", and
  // "logs_.json" leaves nothing and falls back to "Archive".
  name = name.mid(5);
  name.chop(5);
  return name.isEmpty() ? QStringLiteral("Archive") : name;
}

// Each row's trailing copy button, drawn beside the entry's text and pressed
// through the list's viewport: a thousand rows rebuilt at every new entry
// stay cheap without a widget each.
class LogRowDelegate final : public QStyledItemDelegate {
 public:
  // Painting, size hint and hit test all use this one size, so the drawn button and the area that
  // reacts stay the same.
  static constexpr int buttonSize = 40;

  LogRowDelegate(QIcon icon, QObject* parent) : QStyledItemDelegate(parent), icon_(std::move(icon)) {}

  static QRect copyRect(const QRect& row) {
    // QRect::right() is the last pixel inside, hence the + 1. For a row at 0,0 of 300 by 60, right
    // is 299, so the button starts at x 260 and y 10 and ends at 299.
    return QRect(row.right() - buttonSize + 1, row.top() + (row.height() - buttonSize) / 2, buttonSize, buttonSize);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem text = option;
    // The base class paints into a narrower rectangle, so the text wraps or is cut before the
    // button instead of running under it.
    text.rect.setRight(option.rect.right() - buttonSize);
    QStyledItemDelegate::paint(painter, text, index);
    // The margin of 10 leaves a 20 pixel icon inside the 40 pixel area that can be pressed.
    icon_.paint(painter, copyRect(option.rect).adjusted(10, 10, -10, -10));
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem text = option;
    // Measures with the same narrowed width that paint uses; with the full width a wrapped text
    // could need more lines than the height allows.
    text.rect.setRight(option.rect.right() - buttonSize);
    QSize size = QStyledItemDelegate::sizeHint(text, index);
    // Gives back the width of the button and keeps a one-line row tall enough for it.
    return QSize(size.width() + buttonSize, std::max(size.height(), buttonSize));
  }

 private:
  QIcon icon_;
};

// The log view: the run's entries as they come, or one archived file's;
// copy and delete with the archives, the newest entry first.
class LogsSettingsContent final : public QWidget {
 public:
  explicit LogsSettingsContent(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logsContent"));
    const SettingsEnvironment* environment = settingsEnvironmentOf(parent);
    // May stay null; the view then shows no entries and no archives, and each use of the logger
    // tests for it.
    logger_ = environment ? environment->logger : nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    row_ = new QWidget(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(16, 0, 16, 0);
    archives_ = new QComboBox(row_);
    archives_->setObjectName(QStringLiteral("logArchives"));
    row->addWidget(archives_, 1);
    const QColor iconColor = VireoTheme::of(parent).scheme.onSurfaceVariant;
    auto* copy = new QToolButton(row_);
    copy->setObjectName(QStringLiteral("copyLogs"));
    copy->setIcon(KitIcons::icon(KitIcons::Glyph::copy, iconColor));
    copy->setToolTip(settingsMessages(parent).copy());
    row->addWidget(copy);
    auto* remove = new QToolButton(row_);
    remove->setObjectName(QStringLiteral("deleteLogs"));
    remove->setIcon(KitIcons::icon(KitIcons::Glyph::close, iconColor));
    remove->setToolTip(settingsMessages(parent).delete_());
    row->addWidget(remove);
    layout->addWidget(row_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("logList"));
    list_->setWordWrap(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setTextElideMode(Qt::ElideRight);
    empty_ = new QLabel(QStringLiteral("No logs"), this);
    empty_->setObjectName(QStringLiteral("noLogs"));
    empty_->setAlignment(Qt::AlignCenter);
    layout->addWidget(list_, 1);
    layout->addWidget(empty_, 1);
    setMinimumHeight(240);

    // activated fires only for a choice by the user, so filling the box and setting its index in
    // loadArchives does not call selectArchive.
    connect(archives_, &QComboBox::activated, this, [this](int index) { selectArchive(index); });
    connect(copy, &QToolButton::clicked, this, [this] { copyAll(); });
    connect(remove, &QToolButton::clicked, this, [this] { deleteAll(); });
    // The view does not take ownership of a delegate, so the list is also given as its parent.
    list_->setItemDelegate(new LogRowDelegate(KitIcons::icon(KitIcons::Glyph::copy, iconColor), list_));
    // Mouse events of a list arrive at its viewport, so the filter has to sit there and not on the
    // list itself.
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openEntry(item); });
    if (environment && environment->settings) {
      // The current value is read before the first refresh; the subscription then follows later
      // changes.
      verbose_ = environment->settings->state().showVerboseLogs();
      settingsSubscription_ = environment->settings->subscribe([this](const S& s) {
        verbose_ = s.showVerboseLogs();
        refresh();
      });
    }
    if (logger_) {
      // The logger calls on its own thread; the list follows on the UI thread.
      QPointer<LogsSettingsContent> self(this);
      // The logger's thread only copies the QPointer into the queued call; it is tested on the UI
      // thread, where the widget is also destroyed. The application object is the target because
      // the view may be gone by then.
      loggerSubscription_ = logger_->subscribe([self](const LogEntry&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] {
              // A new entry changes nothing while an archive is shown; selectArchive reads the
              // full history again on the way back.
              if (self && !self->archive_) self->refresh();
            },
            Qt::QueuedConnection);
      });
    }
    loadArchives();
    refresh();
  }
  ~LogsSettingsContent() override {
    // The settings callback uses this directly, so its subscription has to end with the view.
    loggerSubscription_.cancel();
    settingsSubscription_.cancel();
  }

 protected:
  // A press on a row's copy button copies that entry and opens nothing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Double clicks are included because the second of two quick presses arrives as one and would
    // otherwise reach the list.
    if (watched != list_->viewport() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)) {
      return QWidget::eventFilter(watched, event);
    }
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    QListWidgetItem* item = list_->itemAt(at);
    // visualItemRect and the event position are both in viewport coordinates, so they compare
    // directly even when the list is scrolled.
    if (!item || !LogRowDelegate::copyRect(list_->visualItemRect(item)).contains(at)) {
      return QWidget::eventFilter(watched, event);
    }
    // Press and double click are only swallowed; the copy itself happens on release. Returning
    // true keeps the event from the list, so itemClicked does not open the entry.
    if (type == QEvent::MouseButtonRelease) copyLogText(this, item->data(Qt::UserRole).toString());
    return true;
  }

 private:
  // Returns its own vector, so the caller can walk it while the logger goes on adding entries.
  std::vector<LogEntry> shownLog() const {
    if (archive_) return loaded_;
    return logger_ ? logger_->history() : std::vector<LogEntry>();
  }

  void loadArchives() {
    paths_ = logger_ ? getArchivedLogs(logger_->directory()) : QStringList();
    archives_->clear();
    archives_->addItem(settingsMessages(this).currentVersion());
    for (const QString& path : paths_) archives_->addItem(archiveLabel(path));
    // Index 0 is the running log and the archives follow, so the file at position 2 in paths_ is
    // index 3 in the box.
    archives_->setCurrentIndex(archive_ ? int(paths_.indexOf(*archive_)) + 1 : 0);
    // Copy and delete sit in this row as well, so they disappear with the box when there are no
    // archives.
    row_->setVisible(!paths_.isEmpty());
  }

  // Index 0, and any index outside the list, goes back to the running log.
  void selectArchive(int index) {
    if (index <= 0 || index > paths_.size()) {
      archive_.reset();
      loaded_.clear();
    } else {
      // The file is read once per choice, and later refreshes use loaded_. Loading comes first, so
      // if it throws, the previous choice stays in place.
      loaded_ = loadArchivedLogFile(paths_[index - 1]);
      archive_ = paths_[index - 1];
    }
    refresh();
  }

  void refresh() {
    // Every path that changes verbose_ ends in refresh, so the logger's console setting is kept in
    // step here.
    if (logger_) logger_->setVerboseConsole(verbose_);
    const std::vector<LogEntry> entries = shownLog();
    list_->clear();
    // Walks backwards to put the newest entry on top; copyAll keeps the stored order.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (!verbose_ && isQuietLevel(*it)) continue;
      const QString text = logTextForm(*it);
      QStringList lines = logTextForm(*it, false).split(QLatin1Char('\n'));
      // A row shows at most three lines and then the time. An entry with a ten-line trace keeps
      // its first three, the third ending in "…", and the time becomes the fourth.
      if (lines.size() > 3) {
        lines = lines.mid(0, 3);
        lines.last() += QStringLiteral("…");
      }
      auto* item = new QListWidgetItem(lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                       it->time.time().toString(QStringLiteral("HH:mm:ss")));
      item->setForeground(logLevelColor(*it, this));
      // The full text and the title travel with the item, because the row itself shows a shortened
      // form without the time.
      item->setData(Qt::UserRole, text);
      item->setData(Qt::UserRole + 1, it->title.value_or(QString()));
      list_->addItem(item);
    }
    // Exactly one of the two is visible. The note also appears when entries exist but all of them
    // are hidden as quiet.
    list_->setVisible(list_->count() > 0);
    empty_->setVisible(list_->count() == 0);
  }

  void copyAll() {
    QStringList texts;
    // Uses the whole shown log and not the list rows, so quiet entries are copied too, even while
    // the list hides them.
    for (const LogEntry& entry : shownLog()) texts << logTextForm(entry);
    copyLogText(this, texts.join(QLatin1Char('\n')));
  }

  void deleteAll() {
    if (logger_) logger_->clearHistory();
    // Has to happen before refresh, or shownLog would still return the entries of the archive.
    archive_.reset();
    loaded_.clear();
    refresh();
    if (logger_) clearPersistedLogs(logger_->directory());
    // Comes after the files are cleared, so that the box and the visibility of its row reflect
    // what is left in the directory.
    loadArchives();
  }

  void openEntry(QListWidgetItem* item) {
    // Taken out before the dialog opens: a new log entry can rebuild the list and delete this item
    // while the dialog is still showing.
    const QString text = item->data(Qt::UserRole).toString();
    const QString title = item->data(Qt::UserRole + 1).toString();
    auto* close = new QPushButton(QStringLiteral("Close"));
    auto* copy = new QPushButton(settingsMessages(this).copy());
    copy->setProperty("vireoVariant", QStringLiteral("text"));
    auto* dialog = new ResponsiveAlertDialog(window(), 600,
                                             {.title = title.isEmpty() ? QStringLiteral("Log") : title,
                                              .actions = {copy, close}},
                                             [text](bool) -> QWidget* {
                                               auto* body = new QPlainTextEdit(text);
                                               body->setReadOnly(true);
                                               return body;
                                             });
    // open() does not wait, so the dialog frees itself once it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<LogsSettingsContent> self(this);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(copy, &QPushButton::clicked, dialog, [dialog, self, text] {
      dialog->accept();
      // The dialog belongs to the window and can outlive this view, so the view is tested before
      // it is used for the copy message.
      if (self) copyLogText(self, text);
    });
    dialog->open();
  }

  Logger* logger_ = nullptr;
  QWidget* row_;
  QComboBox* archives_;
  QListWidget* list_;
  QLabel* empty_;
  QStringList paths_;
  // Empty means the running log is shown; loaded_ counts only while this is set, and the two are
  // changed together.
  std::optional<QString> archive_;
  std::vector<LogEntry> loaded_;
  bool verbose_ = false;
  Subscription loggerSubscription_;
  Subscription settingsSubscription_;
};

std::shared_ptr<SettingsPageNode> buildLogsSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::logs);
  page->icon = settingsIcon(SettingsGlyph::logs);
  page->appBarBuilder = quilletSettingsAppBar;
  SettingsVireoSection<S> content;
  content.fillPage = true;
  content.useCard = false;
  content.settings.push_back(switchEntry(&AppLocalizations::verbose, &AppLocalizations::showVerboseLogsDescription,
                                         [](const S& s) { return s.showVerboseLogs(); },
                                         &SettingsCubit::changeShowVerboseLogs));
  // The switch above the log view, which takes the rest of the height.
  content.builder = [](SettingsVireoContext context, const S&, QWidget* standard) -> QWidget* {
    auto* section = new QWidget(context);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    // The standard widget holds the switch; it moves into the new section and keeps its own
    // height, while the log view gets the stretch.
    standard->setParent(section);
    layout->addWidget(standard);
    layout->addWidget(new LogsSettingsContent(section), 1);
    return section;
  };
  page->sections.add(QStringLiteral("content"), content);
  page->onReset = [](SettingsVireoContext context, const S&) {
    // Resets only the verbose flag and takes every other value from the current settings; the logs
    // themselves stay.
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      return current.withShowVerboseLogs(defaults.showVerboseLogs());
    });
  };
  return page;
}

}  // namespace

std::shared_ptr<SettingsPageNode> logsSettingsPage() {
  // Created on the first call; each opened page gets its own log view from the builder, while the
  // node is shared.
  static const std::shared_ptr<SettingsPageNode> page = buildLogsSettingsPage();
  return page;
}

}  // namespace quillet
