/*
 * Draws a pack's contents as widgets that are laid out entirely in their constructors; nothing
 * here updates them afterwards, so showing other data means making a new view. The asset list
 * falls back to the empty panel when it gets no rows, and the counts fall back to a muted line of
 * text. Chip icons come through packIcon, which takes its colour from a widget at the moment of
 * the call. Rows and action buttons handed in are adopted through Qt's parent links and die with
 * the view.
 */
#include <application/dialogs/packs/pack_views.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/widgets/layout/wrap_layout.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The colour is read from the parent's theme when the label is made. Plain text makes any markup
// in the string appear as written.
QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(VireoTheme::of(parent).scheme.onSurfaceVariant.name()));
  return label;
}

}  // namespace

QIcon packIcon(const char* glyph, const QWidget* context, int size, bool muted) {
  const QColor tint = muted ? VireoTheme::of(context).scheme.onSurfaceVariant : context->palette().color(QPalette::Text);
  return iconOf(iconGlyph(glyph), tint, size, QStringLiteral("?"));
}

PackEmptyState::PackEmptyState(const QIcon& icon, const QString& title, const QString& description,
                               QAbstractButton* action, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("packEmptyState"));
  auto* layout = new QVBoxLayout(this);
  // This stretch and its twin at the end share the spare height, which keeps the content in the
  // vertical middle.
  layout->addStretch(1);
  auto* picture = new QLabel(this);
  picture->setPixmap(icon.pixmap(48, 48));
  layout->addWidget(picture, 0, Qt::AlignHCenter);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("emptyTitle"));
  heading->setTextFormat(Qt::PlainText);
  heading->setAlignment(Qt::AlignCenter);
  QFont font = heading->font();
  font = scaledFont(font, 1.15);
  heading->setFont(font);
  layout->addWidget(heading);
  // An empty description adds no label, so no gap is left under the title.
  if (!description.isEmpty()) {
    QLabel* text = mutedLabel(description, this);
    text->setObjectName(QStringLiteral("emptyDescription"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
  }
  if (action) {
    // The button may arrive without a parent; from here on the panel owns it.
    action->setParent(this);
    layout->addWidget(action, 0, Qt::AlignHCenter);
  }
  layout->addStretch(1);
}

PackAssetList::PackAssetList(std::vector<QWidget*> children, const QIcon& emptyIcon, QAbstractButton* action,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("packAssetList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  if (children.empty()) {
    // The panel gets no action of its own, because the button goes below at the right whether or
    // not there are rows.
    layout->addWidget(new PackEmptyState(emptyIcon, AppLocalizations::of(this).noElements(), {}, nullptr, this), 1);
  } else {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent because setWidget takes ownership. The rows in turn become children of
    // the card when its layout takes them in.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("packAssetCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(card);
    for (QWidget* child : children) rows->addWidget(child);
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(card);
    layout->addWidget(scroll, 1);
  }
  if (action) {
    action->setParent(this);
    layout->addWidget(action, 0, Qt::AlignRight);
  }
}

PackAssetCounts::PackAssetCounts(const NoteData& pack, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("packAssetCounts"));
  auto* layout = new WrapLayout(this, 6);
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  int chips = 0;
  for (PackSection section : packSections()) {
    if (section == PackSection::general) continue;
    const int count = packSectionCount(section, pack);
    // A section without items gets no chip: 3 components and no textures give a single chip
    // reading 3.
    if (count < 1) continue;
    auto* chip = new QFrame(this);
    chip->setObjectName(QStringLiteral("countChip"));
    chip->setFrameShape(QFrame::StyledPanel);
    const QString label = packSectionLabel(section, texts) + QStringLiteral(": ") + QString::number(count);
    chip->setToolTip(label);
    chip->setAccessibleName(label);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    auto* icon = new QLabel(chip);
    icon->setPixmap(packIcon(packSectionGlyph(section), this, 16).pixmap(16, 16));
    row->addWidget(icon);
    auto* number = new QLabel(QString::number(count), chip);
    number->setObjectName(QStringLiteral("count"));
    row->addWidget(number);
    layout->addWidget(chip);
    ++chips;
  }
  if (chips == 0) {
    QLabel* none = mutedLabel(texts.noElements(), this);
    none->setObjectName(QStringLiteral("noElements"));
    layout->addWidget(none);
  }
}

}  // namespace quillet
