/*
 * Edits how document states are persisted and cleans up stored ones on request. A control does not
 * keep its own truth: it sends an edit through change() to the settings holder, and the holder's
 * new record comes back through the subscription to refresh(), which sets the controls. A clean-up
 * runs beside this: startCleanup() asks for the targets in a dialog, cleanUpTargets() works
 * through them as a coroutine, and finishCleanup() closes the dialog and reports. The dialog's
 * state lives in a shared CleanupDialogParts, since page and dialog may vanish while the work goes
 * on.
 */
#include <application/cubits/settings/settings_cubit.h>
#include <application/services/document_state_service.h>
#include <application/services/quillet_file_system.h>
#include <application/views/settings/pages/page_entries.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <async_state/core/subscription.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/setting_tiles.h>
#include <material_vireo/settings/settings_vireo_generated_page_base.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet {

namespace {

using S = QuilletSettings;
using P = DocumentStatePersistenceSettings;
using Edit = std::function<P(const P&)>;

// One storage whose stored states the user may clean up: "" and no
// connection for the default local storage.
struct CleanupTarget {
  QString key;
  QString label;
  std::optional<ExternalStorage> connection;
};

// What a finished clean-up reports; a target that failed is named, and the
// others were still cleaned.
struct CleanupResult {
  // Counts the targets that were cleaned, without the failed ones. With three targets of which one
  // fails, this is 2 and failures has one line.
  int targetCount = 0;
  int removedCount = 0;
  QStringList failures;
};

// The local storage comes first, then the connections in the order of the settings. A connection's
// identifier serves both as key and as label.
std::vector<CleanupTarget> cleanupTargets(const S& settings, const AppLocalizations& l) {
  std::vector<CleanupTarget> targets{{QString(), l.local(), std::nullopt}};
  for (const ExternalStorage& connection : settings.connections()) {
    targets.push_back({connection.identifier(), connection.identifier(), connection});
  }
  return targets;
}

// Each target through a service of its own, under the lock its editor shares.
QCoro::Task<CleanupResult> cleanUpTargets(std::vector<CleanupTarget> targets, QuilletFileSystem* fileSystem,
                                          SettingsCubit* settings) {
  // The targets are taken by value because the coroutine can outlive the caller's list. File
  // system and settings holder are plain pointers and must live until it ends.
  CleanupResult result;
  for (const CleanupTarget& target : targets) {
    QString failure;
    // Building the service is inside the try as well, so a storage that cannot even be opened does
    // not stop the targets after it.
    try {
      DocumentStateService service(
          fileSystem->buildDocumentStateSystem(target.connection),
          [settings] { return settings->state().documentStatePersistence(); },
          DocumentStateServiceOptions{.lock = fileSystem->documentStateLock(target.connection)});
      auto cleaning = service.cleanup();
      result.removedCount += co_await cleaning;
      // Reached after the awaited clean-up has returned; an exception skips it and leaves the
      // target uncounted.
      ++result.targetCount;
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    // Both handlers just note the text; logging and collecting happen here, once for either kind
    // of exception.
    if (!failure.isEmpty()) {
      logLine(LogLevel::Warning, QStringLiteral("Could not clean up the stored states of ") + target.label, failure);
      result.failures << target.label + QStringLiteral(" (") + failure + QLatin1Char(')');
    }
  }
  co_return result;
}

QString cleanupFeedback(const AppLocalizations& l, const CleanupResult& result) {
  QString text = l.persistentStateCleanupFeedback(result.targetCount, result.removedCount);
  if (!result.failures.isEmpty()) {
    text += QStringLiteral(" Could not clean up: ") + result.failures.join(QStringLiteral(", ")) + QLatin1Char('.');
  }
  return text;
}

// The target dialog; while a clean-up runs it cannot be closed, so its result
// always reaches the page.
class CleanupTargetsDialog final : public ResponsiveAlertDialog {
 public:
  using ResponsiveAlertDialog::ResponsiveAlertDialog;
  // Asked before each rejection; while unset, the dialog may be closed.
  std::function<bool()> closable;

  // Escape, the window's close button and Cancel all end in reject(), so this one test holds them
  // back. accept() does not pass through it, which is how finishCleanup() closes the dialog.
  void reject() override {
    if (!closable || closable()) ResponsiveAlertDialog::reject();
  }
};

// The state that the dialog's handlers and the running clean-up share. The widgets belong to the
// dialog and are plain pointers here, so refresh() may be called only while the dialog exists and
// after all of them have been set.
struct CleanupDialogParts {
  std::vector<CleanupTarget> targets;
  QSet<QString> selection;
  bool running = false;
  QProgressBar* progress = nullptr;
  std::vector<QCheckBox*> boxes;
  QPushButton* cancel = nullptr;
  QPushButton* remove = nullptr;
  QString deleteText;
  QString runningText;

  void refresh() {
    progress->setVisible(running);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // boxes and targets run in parallel by index. setChecked() emits toggled when the state
      // changes, and the handler in startCleanup() then calls refresh() again; the nesting ends
      // because an unchanged box emits nothing.
      boxes[i]->setChecked(selection.contains(targets[i].key));
      boxes[i]->setEnabled(!running);
    }
    cancel->setEnabled(!running);
    // Deleting needs at least one ticked target and no clean-up under way.
    remove->setEnabled(!running && !selection.isEmpty());
    remove->setText(running ? runningText : deleteText);
  }
  // Copies the ticked targets in the order of the dialog, so the clean-up does not depend on the
  // dialog's lists.
  std::vector<CleanupTarget> selected() const {
    std::vector<CleanupTarget> out;
    for (const CleanupTarget& target : targets) {
      if (selection.contains(target.key)) out.push_back(target);
    }
    return out;
  }
};

// A switch row over one field.
struct PersistenceSwitch {
  // Becomes part of the tile's object name; the constructor also looks for "enabled" here to place
  // a divider.
  const char* name;
  SettingsMessage title;
  // May be null, as it is for the locks; the tile then has no description.
  SettingsMessage description;
  std::function<bool(const P&)> read;
  // Returns a changed copy and leaves the given settings as they are.
  std::function<P(const P&, bool)> write;
  // Whether the row is faded and locked while persistence as a whole is off.
  bool followsEnabled;
};

// The order here is the order on the page. The first switch does not follow "enabled", because it
// would lock itself once turned off and could not be turned on again.
std::vector<PersistenceSwitch> categorySwitches() {
  return {
      {"enabled", &AppLocalizations::persistentStatesEnabled, &AppLocalizations::persistentStatesEnabledDescription,
       [](const P& p) { return p.enabled(); }, [](const P& p, bool v) { return p.withEnabled(v); }, false},
      {"page", &AppLocalizations::persistentStateCurrentPage, &AppLocalizations::persistentStateCurrentPageDescription,
       [](const P& p) { return p.page(); }, [](const P& p, bool v) { return p.withPage(v); }, true},
      {"camera", &AppLocalizations::persistentStateViewport, &AppLocalizations::persistentStateViewportDescription,
       [](const P& p) { return p.camera(); }, [](const P& p, bool v) { return p.withCamera(v); }, true},
      {"locks", &AppLocalizations::lock, &AppLocalizations::persistentStateLocksDescription,
       [](const P& p) { return p.locks(); }, [](const P& p, bool v) { return p.withLocks(v); }, true},
      {"tool", &AppLocalizations::persistentStateSelectedTool,
       &AppLocalizations::persistentStateSelectedToolDescription, [](const P& p) { return p.tool(); },
       [](const P& p, bool v) { return p.withTool(v); }, true},
      {"navigator", &AppLocalizations::navigator, &AppLocalizations::persistentStateNavigatorDescription,
       [](const P& p) { return p.navigator(); }, [](const P& p, bool v) { return p.withNavigator(v); }, true},
      {"layers", &AppLocalizations::layers, &AppLocalizations::persistentStateLayersDescription,
       [](const P& p) { return p.layers(); }, [](const P& p, bool v) { return p.withLayers(v); }, true},
      {"areas", &AppLocalizations::areas, &AppLocalizations::persistentStateAreasDescription,
       [](const P& p) { return p.areas(); }, [](const P& p, bool v) { return p.withAreas(v); }, true},
      {"autoThumbnail", &AppLocalizations::persistentStateAutoThumbnail,
       &AppLocalizations::persistentStateAutoThumbnailDescription, [](const P& p) { return p.autoThumbnail(); },
       [](const P& p, bool v) { return p.withAutoThumbnail(v); }, true},
  };
}

std::vector<PersistenceSwitch> lockSwitches() {
  using L = PersistentLockState;
  // Builds a switch from a getter and a copying setter of the lock state. Writing takes two
  // copies: the locks with one flag changed, then the persistence settings with those locks put
  // in.
  const auto lock = [](const char* name, SettingsMessage title, const bool& (L::*read)() const,
                       L (L::*write)(bool) const) {
    return PersistenceSwitch{name, title, nullptr, [read](const P& p) { return (p.defaultLocks().*read)(); },
                             [write](const P& p, bool v) { return p.withDefaultLocks((p.defaultLocks().*write)(v)); },
                             false};
  };
  return {lock("lockCollection", &AppLocalizations::collection, &L::lockCollection, &L::withLockCollection),
          lock("lockLayer", &AppLocalizations::layer, &L::lockLayer, &L::withLockLayer),
          lock("lockZoom", &AppLocalizations::zoom, &L::lockZoom, &L::withLockZoom),
          lock("lockRotation", &AppLocalizations::rotation, &L::lockRotation, &L::withLockRotation),
          lock("lockHorizontal", &AppLocalizations::horizontal, &L::lockHorizontal, &L::withLockHorizontal),
          lock("lockVertical", &AppLocalizations::vertical, &L::lockVertical, &L::withLockVertical)};
}

// A slider over one of the two limits.
struct PersistenceLimit {
  const char* name;
  SettingsMessage title;
  SettingsMessage description;
  // Both bounds are allowed values; they set the slider's range and limit what is stored.
  std::int64_t min, max, defaultValue;
  std::function<std::int64_t(const P&)> read;
  std::function<P(const P&, std::int64_t)> write;
};

QFrame* outlineDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: %1").arg(VireoTheme::of(parent).scheme.outlineVariant.name()));
  return line;
}

// The page's one card, at most 840 wide and centred. It follows every new
// settings record; each control writes a copy of the persistence settings
// with its one field changed.
class PersistenceSettingsSection final : public QWidget {
 public:
  // Builds the rows from top to bottom with placeholder values, fills them through refresh(), then
  // subscribes. Both switch groups go into the one list switches_, so refresh() treats them alike.
  PersistenceSettingsSection(QWidget* context, const S& settings) : QWidget(context) {
    setObjectName(QStringLiteral("persistenceSettings"));
    const AppLocalizations& l = settingsMessages(context);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* card = new SettingsVireoCard(content, this);
    card->setMaximumWidth(840);
    // The card takes the width up to its maximum and the two stretches share the rest: in a space
    // of 1000 pixels, 80 on each side of a card of 840.
    outer->addStretch(0);
    outer->addWidget(card, 1);
    outer->addStretch(0);

    for (const PersistenceSwitch& spec : categorySwitches()) {
      // addSwitch() also appends to texts_, so the two lists grow together and keep the same index
      // for the same row.
      switches_.push_back({spec, addSwitch(spec, l, content)});
      column->addWidget(switches_.back().tile);
      // The string_view compares the characters; == on two char pointers would compare addresses.
      if (std::string_view(spec.name) == "enabled") column->addWidget(outlineDivider(content));
    }

    framing_ = new VireoListTile(l.automaticThumbnailFraming(), content);
    framing_->setObjectName(QStringLiteral("persistence.thumbnailFraming"));
    framing_->setTappable(false);
    framingBox_ = new QComboBox;
    framingBox_->setObjectName(QStringLiteral("persistence.thumbnailFramingChoice"));
    // The enumeration value is stored with the item, so reading and selecting do not depend on the
    // order of the entries.
    framingBox_->addItem(l.lastViewport(), QVariant::fromValue(int(ThumbnailFraming::viewport)));
    framingBox_->addItem(l.wholePageContent(), QVariant::fromValue(int(ThumbnailFraming::wholePage)));
    framing_->setTrailing(framingBox_);
    // activated reports the user's choice alone, so the selection that refresh() sets is not
    // written back as a new change.
    connect(framingBox_, &QComboBox::activated, this, [this](int index) {
      if (index < 0) return;  // an empty selection changes nothing
      const auto framing = ThumbnailFraming(framingBox_->itemData(index).toInt());
      change([framing](const P& p) { return p.withThumbnailFraming(framing); });
    });
    column->addWidget(framing_);
    column->addWidget(outlineDivider(content));

    // The default locks: a group that opens below its heading.
    auto* locksHeader = new VireoListTile(l.persistentStateDefaultLocks(), content);
    locksHeader->setObjectName(QStringLiteral("persistence.defaultLocks"));
    locksHeader->setSubtitle(l.persistentStateDefaultLocksDescription());
    auto* caret = new QLabel;
    caret->setPixmap(KitIcons::icon(KitIcons::Glyph::caret, VireoTheme::of(context).scheme.onSurfaceVariant).pixmap(24));
    locksHeader->setTrailing(caret);
    column->addWidget(locksHeader);
    locksGroup_ = new QWidget(content);
    auto* locks = new QVBoxLayout(locksGroup_);
    locks->setContentsMargins(16, 0, 0, 0);
    locks->setSpacing(0);
    for (const PersistenceSwitch& spec : lockSwitches()) {
      switches_.push_back({spec, addSwitch(spec, l, locksGroup_)});
      locks->addWidget(switches_.back().tile);
    }
    // Starts closed; a tap on the heading turns the visibility over.
    locksGroup_->setVisible(false);
    connect(locksHeader, &VireoListTile::tapped, this, [this] { locksGroup_->setVisible(!locksGroup_->isVisible()); });
    column->addWidget(locksGroup_);
    column->addWidget(outlineDivider(content));

    for (const PersistenceLimit& spec :
         {PersistenceLimit{"maxEntries", &AppLocalizations::persistentStateMaxRecords,
                           &AppLocalizations::persistentStateMaxRecordsDescription, P::kMinEntries, P::kMaxEntries,
                           400, [](const P& p) { return p.maxEntries(); },
                           [](const P& p, std::int64_t v) { return p.withMaxEntries(v); }},
          PersistenceLimit{"maxAgeDays", &AppLocalizations::persistentStateDeleteOlderThanDays,
                           &AppLocalizations::persistentStateDeleteOlderThanDaysDescription, P::kMinAgeDays,
                           P::kMaxAgeDays, 180, [](const P& p) { return p.maxAgeDays(); },
                           [](const P& p, std::int64_t v) { return p.withMaxAgeDays(v); }}}) {
      limits_.push_back({spec, addLimit(spec, l, content)});
      column->addWidget(limits_.back().slider);
    }

    cleanup_ = new VireoListTile(l.persistentStateCleanup(), content);
    cleanup_->setObjectName(QStringLiteral("persistence.cleanup"));
    cleanup_->setSubtitle(l.persistentStateCleanupDescription());
    connect(cleanup_, &VireoListTile::tapped, this, [this] { startCleanup(); });
    column->addWidget(cleanup_);

    // The given record fills the controls first, so the page shows its values even without an
    // environment to subscribe to.
    refresh(settings.documentStatePersistence());
    if (const SettingsEnvironment* environment = settingsEnvironmentOf(context); environment && environment->settings) {
      // The callback uses the bare object; the destructor cancels the subscription before the
      // controls go.
      subscription_ =
          environment->settings->subscribe([this](const S& next) { refresh(next.documentStatePersistence()); });
    }
  }
  ~PersistenceSettingsSection() override { subscription_.cancel(); }

 private:
  struct ShownSwitch {
    PersistenceSwitch spec;
    SettingsVireoBoolTile* tile;
  };
  struct ShownLimit {
    PersistenceLimit spec;
    ExactSlider* slider;
  };

  // The edit is applied to the holder's state when the operation runs, not to the record last
  // shown. Fields that another change has altered in between are therefore kept.
  void change(Edit edit) {
    changeSettings(this, QStringLiteral("Change persistent document states"), [edit](SettingsCubit& cubit) {
      return cubit.changeDocumentStatePersistence(edit(cubit.state().documentStatePersistence()));
    });
  }

  SettingsVireoBoolTile* addSwitch(const PersistenceSwitch& spec, const AppLocalizations& l, QWidget* parent) {
    SettingsVireoRowTexts texts{.title = (l.*spec.title)()};
    if (spec.description) texts.description = (l.*spec.description)();
    // Copied because spec refers to an element of a temporary list that is gone after the
    // constructor's loop, while the handler lives as long as the tile.
    auto write = spec.write;
    // The value false is a placeholder until the constructor calls refresh().
    auto* tile = new SettingsVireoBoolTile(texts, false, [this, write](QWidget*, bool value) {
      change([write, value](const P& p) { return write(p, value); });
    }, parent);
    tile->setObjectName(QStringLiteral("persistence.") + QString::fromLatin1(spec.name));
    // Kept because each later refresh of the tile passes its texts along with the value.
    texts_.push_back(texts);
    return tile;
  }

  // Written when a change ends; the whole part, within the limits the
  // settings file keeps when it is read again, so what is shown survives a
  // restart and a count or age of 0 never empties the store.
  ExactSlider* addLimit(const PersistenceLimit& spec, const AppLocalizations& l, QWidget* parent) {
    ExactSliderOptions options;
    options.header = (l.*spec.title)();
    auto* text = new QLabel((l.*spec.description)());
    text->setWordWrap(true);
    options.bottom = text;
    options.min = double(spec.min);
    options.max = double(spec.max);
    options.defaultValue = double(spec.defaultValue);
    options.step = 1;
    options.fractionDigits = 0;
    options.fieldWidth = 80;
    // Room for the longer of the two titles.
    options.headerWidth = 260;
    // The handler below brings the value into the limits itself.
    options.clamp = false;
    options.contentPadding = QMargins(16, 4, 16, 4);
    auto* slider = new ExactSlider(double(spec.defaultValue), options, parent);
    slider->setObjectName(QStringLiteral("persistence.") + QString::fromLatin1(spec.name));
    auto write = spec.write;
    const std::int64_t min = spec.min, max = spec.max;
    connect(slider, &ExactSlider::changeEnded, slider, [this, slider, write, min, max](double value) {
      // NaN and the infinities become the minimum, since they have no whole part to store and
      // converting them to an integer is undefined. Otherwise 12.7 becomes 12 before the limits
      // apply.
      const double whole = std::isfinite(value) ? std::floor(value) : double(min);
      const auto stored = std::int64_t(std::clamp(whole, double(min), double(max)));
      // Puts the corrected number on the slider when rounding or the limits changed it, so the
      // display matches what is stored.
      if (double(stored) != value) slider->setValue(double(stored));
      change([write, stored](const P& p) { return write(p, stored); });
    });
    return slider;
  }

  // A row that cannot be changed shows its value faded.
  static void enable(QWidget* row, bool enabled) {
    row->setEnabled(enabled);
    if (enabled) {
      // Removing the effect also deletes it, as the widget owns its effect.
      row->setGraphicsEffect(nullptr);
    } else if (!row->graphicsEffect()) {
      auto* faded = new QGraphicsOpacityEffect(row);
      faded->setOpacity(0.45);
      row->setGraphicsEffect(faded);
    }
  }

  // Brings all controls to the given settings. It runs once from the constructor and then for each
  // new settings record, including those that this page's own controls caused.
  void refresh(const P& p) {
    for (std::size_t i = 0; i < switches_.size(); ++i) {
      ShownSwitch& shown = switches_[i];
      shown.tile->refresh(texts_[i], shown.spec.read(p));
      // A row is usable if it does not depend on the main switch or if that switch is on.
      enable(shown.tile, !shown.spec.followsEnabled || p.enabled());
    }
    // A value without a matching item gives -1, which leaves the box with nothing selected.
    framingBox_->setCurrentIndex(framingBox_->findData(QVariant::fromValue(int(p.thumbnailFraming()))));
    // The framing matters for automatic thumbnails, so it needs their switch as well as the main
    // one.
    enable(framing_, p.enabled() && p.autoThumbnail());
    for (ShownLimit& shown : limits_) shown.slider->setValue(double(shown.spec.read(p)));
    enable(cleanup_, p.enabled());
  }

  void startCleanup() {
    const SettingsEnvironment* environment = settingsEnvironmentOf(this);
    // A clean-up needs both the settings and the file system; without them the user gets a message
    // instead of a dialog.
    if (!environment || !environment->settings || !environment->fileSystem) {
      SnackBarHost::ensureFor(this).show({.text = QStringLiteral("Stored states cannot be cleaned up in this window.")});
      return;
    }
    const AppLocalizations& l = settingsMessages(this);
    auto parts = std::make_shared<CleanupDialogParts>();
    parts->targets = cleanupTargets(environment->settings->state(), l);
    // Every target starts out ticked.
    for (const CleanupTarget& target : parts->targets) parts->selection.insert(target.key);
    parts->deleteText = l.delete_();
    parts->runningText = l.persistentStateCleanupInProgress();

    auto* body = new QWidget;
    body->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    parts->progress = new QProgressBar(body);
    parts->progress->setObjectName(QStringLiteral("cleanupProgress"));
    // An empty range makes the bar a busy indicator without a percentage.
    parts->progress->setRange(0, 0);
    parts->progress->setTextVisible(false);
    layout->addWidget(parts->progress);
    for (const CleanupTarget& target : parts->targets) {
      auto* box = new QCheckBox(target.label, body);
      box->setObjectName(QStringLiteral("cleanupTarget"));
      const QString key = target.key;
      // The box keeps a weak pointer, so its handler does not extend the life of the shared state.
      std::weak_ptr<CleanupDialogParts> weak = parts;
      connect(box, &QCheckBox::toggled, box, [weak, key](bool ticked) {
        const std::shared_ptr<CleanupDialogParts> shared = weak.lock();
        // While the clean-up runs, ticks no longer alter the selection it was started with.
        if (!shared || shared->running) return;
        if (ticked) {
          shared->selection.insert(key);
        } else {
          shared->selection.remove(key);
        }
        shared->refresh();
      });
      parts->boxes.push_back(box);
      layout->addWidget(box);
    }
    parts->cancel = new QPushButton(KitTexts::cancel());
    parts->cancel->setObjectName(QStringLiteral("cleanupCancel"));
    parts->cancel->setProperty("vireoVariant", QStringLiteral("text"));
    parts->remove = new QPushButton(parts->deleteText);
    parts->remove->setObjectName(QStringLiteral("cleanupDelete"));
    auto* dialog = new CleanupTargetsDialog(window(), 600,
                                            {.title = l.persistentStateCleanup(), .actions = {parts->cancel, parts->remove}},
                                            [body](bool) -> QWidget* { return body; });
    dialog->setObjectName(QStringLiteral("cleanupTargets"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Reads the flag at the moment of closing, so it follows the clean-up without being set again.
    dialog->closable = [parts] { return !parts->running; };
    // Comes after the bar, the boxes and both buttons have been created, because refresh() touches
    // all of them.
    parts->refresh();
    connect(parts->cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    QPointer<PersistenceSettingsSection> self(this);
    QPointer<CleanupTargetsDialog> shown(dialog);
    QuilletFileSystem* fileSystem = environment->fileSystem;
    SettingsCubit* settings = environment->settings;
    connect(parts->remove, &QPushButton::clicked, dialog, [parts, self, shown, fileSystem, settings] {
      // A second click while the work runs, or one with nothing ticked, starts nothing.
      if (parts->running || parts->selection.isEmpty()) return;
      // Set and shown before the work begins, so the dialog is already locked when the coroutine
      // first gives up control.
      parts->running = true;
      parts->refresh();
      detach(finishCleanup(parts, self, shown, cleanUpTargets(parts->selected(), fileSystem, settings)),
             QStringLiteral("Clean up stored states"));
    });
    dialog->open();
  }

  // Static and with its arguments by value, so the coroutine needs neither the page nor the dialog
  // to exist. After the wait each guarded pointer is tested before use.
  static QCoro::Task<> finishCleanup(std::shared_ptr<CleanupDialogParts> parts,
                                     QPointer<PersistenceSettingsSection> self, QPointer<CleanupTargetsDialog> dialog,
                                     QCoro::Task<CleanupResult> cleaning) {
    const CleanupResult result = co_await cleaning;
    // Cleared whether or not targets failed, since failures arrive inside the result instead of as
    // exceptions.
    parts->running = false;
    if (dialog) dialog->accept();
    // With the page gone there is no place for the message; the clean-up itself has been done.
    if (!self) co_return;
    SnackBarHost::ensureFor(self.data()).show(
        {.text = cleanupFeedback(settingsMessages(self), result),
         .duration = result.failures.isEmpty() ? std::chrono::milliseconds(4000) : std::chrono::milliseconds(10000)});
  }

  std::vector<ShownSwitch> switches_;
  // The texts of switches_, at the same index.
  std::vector<SettingsVireoRowTexts> texts_;
  std::vector<ShownLimit> limits_;
  VireoListTile* framing_ = nullptr;
  QComboBox* framingBox_ = nullptr;
  QWidget* locksGroup_ = nullptr;
  VireoListTile* cleanup_ = nullptr;
  Subscription subscription_;
};

std::shared_ptr<SettingsPageNode> buildPersistenceSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::persistenceDocumentStates);
  page->icon = settingsIcon(SettingsGlyph::persistence);
  page->appBarBuilder = quilletSettingsAppBar;
  // No settings of the kit: the search finds the page by its title only.
  SettingsVireoSection<S> content;
  content.useCard = false;
  content.builder = [](SettingsVireoContext context, const S& settings, QWidget* standard) -> QWidget* {
    auto* section = new PersistenceSettingsSection(context, settings);
    // The standard widget has no entries to show here. The section adopts it, so it is deleted
    // together with the section, and hides it.
    standard->setParent(section);
    standard->hide();
    return section;
  };
  page->sections.add(QStringLiteral("content"), content);
  page->onReset = [](SettingsVireoContext context, const S&) {
    resetSettingsPage(context, [](const S& current, const S& defaults) {
      // Puts back the whole group of persistence settings, the default locks and limits included,
      // and leaves the other settings alone.
      return current.withDocumentStatePersistence(defaults.documentStatePersistence());
    });
  };
  return page;
}

}  // namespace

std::shared_ptr<SettingsPageNode> persistenceSettingsPage() {
  // One node for the whole run, built on the first call.
  static const std::shared_ptr<SettingsPageNode> page = buildPersistenceSettingsPage();
  return page;
}

}  // namespace quillet
