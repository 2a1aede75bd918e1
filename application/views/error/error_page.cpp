/*
 * Builds the complete error page in the constructor: the message goes to the log, then an app bar
 * is stacked over a scroll area whose column holds the message row, an optional trace row and the
 * buttons. Two local helpers make the label and the copy button of either row from the same
 * string, so what is copied matches what is shown. Texts, fonts and icon colours are read once,
 * during construction. Where the back button leads is decided on the click, by asking the
 * navigator.
 */
#include <application/views/error/error_page.h>

#include <application/api/open/launch_links.h>
#include <application/i18n/app_localizations.h>
#include <application/logging/logger.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The lambda holds its own copy of the text, so the button does not depend on the page's strings.
// The button shows just an icon, so the tooltip doubles as its name for screen readers.
QToolButton* copyButton(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setIcon(KitIcons::icon(KitIcons::Glyph::copy, VireoTheme::of(parent).scheme.onSurfaceVariant));
  QObject::connect(button, &QToolButton::clicked, button,
                   [text] { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); });
  return button;
}

// Plain text format keeps an error such as "<b>" literal; QLabel would otherwise guess whether the
// text is markup.
QLabel* textLabel(const QString& text, TextStyle style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFont(VireoTheme::of(parent).font(style));
  return label;
}

}  // namespace

QWidget* plainAppBar(const QString& title, QWidget* parent) {
  auto* bar = new QLabel(title, parent);
  bar->setObjectName(QStringLiteral("appBarTitle"));
  bar->setTextFormat(Qt::PlainText);
  bar->setContentsMargins(16, 0, 16, 0);
  bar->setMinimumHeight(56);
  bar->setFont(VireoTheme::of(parent).font(TextStyle::titleLarge));
  return bar;
}

std::optional<QUrl> ErrorPage::reportAddress() { return productUrl(ProductSite::website, QStringLiteral("report")); }

// By the time the body runs, `message` has been moved into message_, so everything below reads the
// member.
ErrorPage::ErrorPage(QString message, std::optional<QString> stackTrace, PageNavigator* navigator,
                     const AppBarFactory& appBar, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), navigator_(navigator) {
  // What the user reads here is kept for later, too.
  Logger::instance().warning(QStringLiteral("Error page: ") + message_);
  const AppLocalizations& l = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(appBar(l.error(), this));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  layout->addWidget(scroll, 1);

  // The body fills the visible area; its column, at most 600 wide, sits in the centre.
  auto* body = new QWidget(scroll);
  // The column's stretch of 100 against 1 on either side gives it nearly the full width until it
  // reaches its maximum. In a body 1400 wide it stops at 600, and the remaining 800 is shared
  // equally by the two sides.
  auto* bodyLayout = new QHBoxLayout(body);
  auto* column = new QWidget(body);
  column->setMaximumWidth(maxContentWidth);
  bodyLayout->addStretch(1);
  bodyLayout->addWidget(column, 100, Qt::AlignVCenter);
  bodyLayout->addStretch(1);
  scroll->setWidget(body);

  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->addStretch(1);
  auto* messageRow = new QHBoxLayout;
  messageLabel_ = textLabel(message_, TextStyle::titleLarge, column);
  messageLabel_->setAlignment(Qt::AlignCenter);
  copyMessage_ = copyButton(message_, l.copy(), column);
  messageRow->addWidget(messageLabel_, 1);
  messageRow->addWidget(copyMessage_);
  columnLayout->addLayout(messageRow);

  // Without a trace both members stay null, and so do the accessors that return them.
  if (stackTrace) {
    auto* traceRow = new QHBoxLayout;
    stackTraceLabel_ = textLabel(*stackTrace, TextStyle::bodyMedium, column);
    copyStackTrace_ = copyButton(*stackTrace, l.copy(), column);
    traceRow->addWidget(stackTraceLabel_, 1);
    traceRow->addWidget(copyStackTrace_);
    columnLayout->addLayout(traceRow);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  report_ = new QPushButton(l.report(), column);
  report_->setProperty("vireoVariant", QStringLiteral("outlined"));
  back_ = new QPushButton(l.back(), column);
  back_->setProperty("vireoVariant", QStringLiteral("filled"));
  buttons->addStretch(1);
  buttons->addWidget(report_);
  buttons->addWidget(back_);
  buttons->addStretch(1);
  columnLayout->addLayout(buttons);
  columnLayout->addStretch(1);

  connect(report_, &QPushButton::clicked, this, [this] { openProductPage(this, reportAddress()); });
  connect(back_, &QPushButton::clicked, this, [this] {
    // The navigator may be null, and a click then does nothing. It is not owned, so a given one
    // must live as long as the button can be clicked.
    if (!navigator_) return;
    if (navigator_->canPop()) {
      navigator_->pop();
    } else {
      navigator_->go(QStringLiteral("/"));
    }
  });
}

}  // namespace quillet
