/*
 * Keeps a connection's image bytes in icon_ and draws the row from them. A pick runs from pick()
 * through the detached pickIcon coroutine into takePicked, which decodes the bytes, stores the
 * result, redraws and reports it through onChanged_. Code that changes icon_ must call refresh()
 * afterwards, since the leading image and the remove button follow only from there. The two free
 * functions build the same 32 pixel icon for use outside the row.
 */
#include <application/views/settings/connection/connection_icon_field.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/connection/connection_network.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace quillet {

namespace {

// Icons larger than this are no icons.
constexpr qint64 kMaxPickedIconBytes = qint64(16) << 20;

QToolButton* iconButton(const IconGlyph& glyph, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  button->setToolTip(tip);
  button->setIcon(iconOf(glyph, VireoTheme::of(parent).scheme.onSurfaceVariant, 24, tip.left(1)));
  button->setIconSize(QSize(24, 24));
  return button;
}

// The picker can stay open after the row is gone, so the row is held by a QPointer and checked
// after the waits before it is used.
QCoro::Task<> pickIcon(QPointer<ConnectionIconField> field) {
  QByteArray bytes;
  try {
    SystemFileDialogs dialogs;
    auto picking = dialogs.pickFile({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp"),
                                     QStringLiteral("ico"), QStringLiteral("svg")});
    const std::optional<SelectedFile> file = co_await picking;
    // A cancelled pick ends here without an alert; a failed one goes on with empty bytes.
    if (!file || !field) co_return;
    auto reading = file->readAsBytes(kMaxPickedIconBytes);
    bytes = co_await reading;
  } catch (const std::exception&) {
    // Empty bytes reach takePicked as an image that does not decode, so a read error shows the
    // same alert as a broken file.
    bytes.clear();
  }
  if (!field) co_return;
  field->takePicked(bytes);
}

}  // namespace

QIcon connectionKindIcon(bool dav, const QWidget* context) {
  return iconOf(iconGlyph(dav ? "storage.dav" : "storage.local"), VireoTheme::of(context).scheme.onSurfaceVariant, 32,
                dav ? QStringLiteral("D") : QStringLiteral("L"));
}

QIcon connectionIconOf(const std::optional<QByteArray>& icon, bool dav, const QWidget* context) {
  if (icon && !icon->isEmpty()) {
    QPixmap image;
    // Data that does not load falls through to the kind's icon. The ratio is kept: 64x16 becomes
    // 32x8.
    if (image.loadFromData(*icon)) return QIcon(image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return connectionKindIcon(dav, context);
}

ConnectionIconField::ConnectionIconField(std::optional<QByteArray> icon, QIcon fallback, Changed onChanged,
                                         QWidget* parent)
    : VireoListTile(AppLocalizations::of(parent).icon(), parent),
      icon_(std::move(icon)),
      fallback_(std::move(fallback)),
      onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("connectionIconField"));
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* buttons = new QWidget(this);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  choose_ = iconButton(iconGlyph("element.image"), l.chooseConnectionIcon(), "chooseConnectionIcon", buttons);
  remove_ = iconButton(iconGlyph("property.delete"), l.remove(), "removeConnectionIcon", buttons);
  row->addWidget(choose_);
  row->addWidget(remove_);
  setTrailing(buttons);
  connect(choose_, &QToolButton::clicked, this, &ConnectionIconField::pick);
  connect(this, &VireoListTile::tapped, this, &ConnectionIconField::pick);
  // onChanged_ comes last, when the row is already up to date, because its receiver may replace
  // the row in answer to the change.
  connect(remove_, &QToolButton::clicked, this, [this] {
    icon_.reset();
    refresh();
    if (onChanged_) onChanged_(std::nullopt);
  });
  // Must follow the creation of the buttons: refresh() uses remove_ without a null check.
  refresh();
}

// Does not call onChanged_, so a caller that sets an image is not told of its own change.
void ConnectionIconField::setIcon(std::optional<QByteArray> icon) {
  icon_ = std::move(icon);
  refresh();
}

void ConnectionIconField::pick() { detach(pickIcon(this), QStringLiteral("Pick a connection icon")); }

void ConnectionIconField::takePicked(const QByteArray& bytes) {
  std::optional<QByteArray> decoded = bytes.isEmpty() ? std::nullopt : decodeConnectionIcon(bytes);
  // On failure icon_ keeps its earlier image and onChanged_ is not called.
  if (!decoded) {
    const AppLocalizations& l = AppLocalizations::of(this);
    detach(showConnectionAlert(this, {.title = l.error(),
                                      .text = l.invalidConnectionIcon(),
                                      .yes = KitTexts::ok(),
                                      .objectName = "invalidConnectionIcon"}),
           QStringLiteral("Show an icon error"));
    return;
  }
  icon_ = std::move(decoded);
  refresh();
  if (onChanged_) onChanged_(icon_);
}

void ConnectionIconField::refresh() {
  QIcon shown = fallback_;
  if (icon_ && !icon_->isEmpty()) {
    QPixmap image;
    if (image.loadFromData(*icon_)) shown = QIcon(image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  setLeadingIcon(shown);
  // Depends on bytes being there, not on their loading: an image that cannot be drawn shows the
  // fallback and can still be removed.
  remove_->setVisible(icon_ && !icon_->isEmpty());
}

}  // namespace quillet
