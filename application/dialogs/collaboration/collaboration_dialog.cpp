/*
 * Runs a dialog of two pages for a shared session: the start page checks the typed address and
 * asks the networking service to host, the view page shows the invitation and the peers. The
 * buttons do not turn the page themselves: start() and stop() only call the service, and follow(),
 * run once at construction and then on the service's notifications, shows the page that fits
 * whether a session is active. Work that waits can outlive the dialog, so it holds a weak pointer
 * to alive_ or a QPointer and tests it before touching members.
 */
#include <application/dialogs/collaboration/collaboration_dialog.h>

#include <application/dialogs/collaboration/collaboration_options_dialog.h>
#include <application/dialogs/collaboration/connect_collaboration_dialog.h>

#include <application/api/open/launch_links.h>
#include <application/api/save/export_helpers.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/models/default_tool_colors.h>
#include <application/renderers/barcode/barcode_picture.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/networking/networking_service.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <netweave_socket/share_address.h>

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int defaultPort = 56010;
// Below this window width the share panel stands above the peer list.
constexpr int sideBySideWidth = 840;
// Side of the invitation code in logical pixels. The label's fixed size, the copy button's
// position and the share half's minimum size are all derived from it, so they follow when it
// changes.
constexpr int codeSize = 208;

// The code on its white ground in a square with rounded corners, sharp at
// the screen's pixel ratio.
QPixmap roundedInvitationCode(const BarcodeModules& modules, qreal ratio) {
  const int pixels = int(std::ceil(codeSize * ratio));
  QPixmap pixmap(pixels, pixels);
  // Set before the painter begins, so all drawing below is in logical units: the square stays 208
  // wide whatever the ratio, while the pixmap behind it has, for example, 312 pixels at a ratio of
  // 1.5.
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, codeSize, codeSize), 12, 12);
  painter.fillPath(rounded, Qt::white);
  painter.setClipPath(rounded);
  // The modules' own quiet zone is the margin; whole pixels per module
  // keep the code readable.
  const QImage code = barcodeImage(modules, 1);
  // The largest whole factor that still fits. At a ratio of 1.5 there are 312 pixels; an image 45
  // wide gives 312 / 45 = 6.9, so 6, which makes 270 pixels or 180 logical units and leaves a
  // margin of 14 on each side. The lower bound of 1 keeps a code wider than the square from being
  // scaled to nothing.
  const int scale = std::max(1, int(std::floor(codeSize * ratio / code.width())));
  const QImage sharp = code.scaled(code.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const QRectF target((codeSize - sharp.width() / ratio) / 2, (codeSize - sharp.height() / ratio) / 2,
                      sharp.width() / ratio, sharp.height() / ratio);
  // The image already has its final pixel size; smoothing would blur the module edges if the
  // target falls between pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, sharp);
  return pixmap;
}

// The context widget only supplies the theme's colour and does not become the parent; the button
// gets its parent from the layout it is added to.
QToolButton* collaborationCloseButton(QWidget* context, const char* name) {
  auto* button = new QToolButton;
  button->setObjectName(QLatin1String(name));
  button->setAutoRaise(true);
  button->setToolTip(KitTexts::close());
  button->setAccessibleName(KitTexts::close());
  button->setIconSize(QSize(24, 24));
  button->setIcon(KitIcons::icon(KitIcons::Glyph::close, VireoTheme::of(context).scheme.onSurfaceVariant));
  return button;
}

QFrame* collaborationDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("viewDivider"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

// Puts the content in an area that scrolls only up and down: the content is resized to the area's
// width, so wrapped text reflows instead of being cut off. The area takes ownership of the
// content.
QScrollArea* scrollingHalf(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  QFont font = label->font();
  font = scaledFont(font, 1.4);
  label->setFont(font);
  return label;
}

}  // namespace

// Returns the message to show, or none when the text passes. Only text without any character
// counts as empty; blanks alone are trimmed to an empty URL, which is not valid, and so get the
// other message. Blanks around an address are accepted, because start() trims them in the same way
// before it uses the text.
std::optional<QString> checkRelayAddress(const QString& text, const QString& empty, const QString& invalid) {
  if (text.isEmpty()) return empty;
  if (!QUrl(text.trimmed(), QUrl::StrictMode).isValid()) return invalid;
  return std::nullopt;
}

std::optional<QString> checkSocketAddress(const QString& text, const QString& empty, const QString& invalid) {
  if (text.isEmpty()) return empty;
  QHostAddress address;
  // Numeric addresses only, as typed: a host name or blanks are refused.
  if (text.trimmed() != text || !address.setAddress(text)) return invalid;
  return std::nullopt;
}

// Accepts 1 to 65535 in decimal: "0", "65536" and "80a" are all refused with the same message.
// start() converts the text again without checking the result, so it depends on this test having
// passed first.
std::optional<QString> checkPort(const QString& text, const QString& empty, const QString& invalid) {
  if (text.isEmpty()) return empty;
  bool ok = false;
  const int port = text.toInt(&ok, 10);
  if (!ok || port < 1 || port > 65535) return invalid;
  return std::nullopt;
}

CollaborationDialog::CollaborationDialog(QWidget* parent, NetworkingService& service, SettingsCubit* settings,
                                         EditorViewCubit* view, JoinSink join)
    : ResponsiveDialog(
          parent, 600,
          [](bool) {
            // Filled once the dialog's own members exist.
            auto* pages = new QStackedWidget;
            pages->setObjectName(QStringLiteral("collaborationPages"));
            return pages;
          },
          QSize(sideBySideWidth, 550)),
      service_(&service),
      settings_(settings),
      view_(view),
      join_(std::move(join)) {
  setObjectName(QStringLiteral("collaborationDialog"));
  setWindowTitle(AppLocalizations::of(parent).collaboration());
  // The base class has already built the empty stack, so it is looked up by name here. The order
  // of the two pages matters: page(), follow() and the size policies take index 0 as the start
  // page and 1 as the view page.
  pages_ = findChild<QStackedWidget*>(QStringLiteral("collaborationPages"));
  pages_->addWidget(buildStart());
  pages_->addWidget(buildView());
  // A stack asks for room for its largest page. The hidden view page is left out of that from the
  // beginning, because follow() changes the policies only when it turns the page.
  pages_->widget(1)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // Subscribed only after both pages are built, since follow() reaches into their widgets. The
  // direct call afterwards opens the dialog on the view page when a session is already running.
  subscription_ = service_->subscribe([this] { follow(); });
  follow();
  // The relay's address is what the user types first; Enter then starts.
  if (!service_->isActive()) relay_->setFocus();
}

// Tells callbacks and coroutines still waiting that the dialog is gone. They hold alive_ weakly,
// so they find either an expired pointer or false, and must test for both.
CollaborationDialog::~CollaborationDialog() { *alive_ = false; }

QString CollaborationDialog::page() const {
  return pages_ && pages_->currentIndex() == 1 ? QStringLiteral("view") : QStringLiteral("start");
}

// Makes the options button for either page; it stays hidden when there are no settings to edit.
QToolButton* CollaborationDialog::optionsButton(const char* name) {
  QToolButton* button = collaborationIconButton(
      parentWidget(), "collaboration.options", AppLocalizations::of(parentWidget()).collaborationOptions(), name);
  button->setVisible(settings_ != nullptr);
  connect(button, &QToolButton::clicked, this, [this] {
    if (!settings_ || loading_) return;
    NetworkingService* service = service_;
    // The options dialog may answer after this one has been destroyed, so the callback captures
    // the service and the weak flag rather than this, and drops the answer if the flag no longer
    // holds.
    std::weak_ptr<bool> alive = alive_;
    detach(showCollaborationOptionsDialog(this, *settings_, service->settings(),
                                          [service, alive](std::optional<CollaborationSettings> chosen) {
                                            auto live = alive.lock();
                                            if (live && *live) service->setSessionSettings(std::move(chosen));
                                          }),
           QStringLiteral("collaboration options"));
  });
  return button;
}

QWidget* CollaborationDialog::buildStart() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(buildStartHeader(page));

  const QColor iconTint = VireoTheme::of(parentWidget()).scheme.onSurfaceVariant;
  technology_ = new QComboBox(page);
  technology_->setObjectName(QStringLiteral("technology"));
  technology_->addItem(iconOf(iconGlyph("collaboration.fenrow"), iconTint, 24, QStringLiteral("F")),
                       QStringLiteral("Fenrow"));
  technology_->addItem(iconOf(iconGlyph("collaboration.webSocket"), iconTint, 24, QStringLiteral("W")),
                       l.webSocket());
  layout->addWidget(plainLabel(l.collaboration(), page));
  layout->addWidget(technology_);
  layout->addWidget(buildInformationCard(page));

  // The first stored relay is offered as the starting text. start() compares against it later to
  // decide whether a new address has to be remembered.
  if (settings_ && !settings_->state().fenrows().empty()) defaultRelay_ = settings_->state().fenrows()[0];
  relay_ = new QLineEdit(defaultRelay_, page);
  relay_->setObjectName(QStringLiteral("relayAddress"));
  relay_->setPlaceholderText(QStringLiteral("wss://relay.example.org"));
  relay_->setToolTip(l.address());
  relayLabel_ = plainLabel(l.address(), page);
  layout->addWidget(relayLabel_);
  layout->addWidget(relay_);

  QPushButton* advancedToggle = dialogButton(l.advanced(), "advancedToggle");
  layout->addWidget(advancedToggle);
  layout->addWidget(buildDirectAddress(page));
  // Hidden at first because the combo box starts on the relay, which has no direct address to
  // show. The handler below brings the button back for entry 1, the web socket.
  advancedToggle->hide();
  connect(advancedToggle, &QPushButton::clicked, this, [this] { advanced_->setVisible(!advanced_->isVisible()); });
  // Connected only after the entries are added and the fields exist: adding the first entry to an
  // empty combo box changes its current index, and showTechnology() would then run on widgets not
  // yet made.
  connect(technology_, &QComboBox::currentIndexChanged, this, [this, advancedToggle](int) {
    advancedToggle->setVisible(technology_->currentIndex() == 1);
    showTechnology();
  });

  startError_ = plainLabel(QString(), page);
  startError_->setObjectName(QStringLiteral("startError"));
  startError_->hide();
  layout->addWidget(startError_);
  layout->addStretch(1);
  layout->addLayout(buildStartActions());
  showTechnology();
  return page;
}

// Keeps the close and options buttons as members so that setLoading() can disable them while a
// server is being created.
QHBoxLayout* CollaborationDialog::buildStartHeader(QWidget* page) {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* header = new QHBoxLayout;
  startClose_ = collaborationCloseButton(parentWidget(), "startClose");
  connect(startClose_, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(startClose_);
  header->addWidget(titleLabel(l.collaboration(), page), 1);
  startOptions_ = optionsButton("startOptions");
  header->addWidget(startOptions_);
  header->addWidget(collaborationHelpButton(parentWidget(), "startHelp"));
  return header;
}

// Builds the card with an empty description; showTechnology() fills in the text for the chosen
// technology. Without a parent to ask for its pixel ratio, the icon is drawn at 2.
QWidget* CollaborationDialog::buildInformationCard(QWidget* page) {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  const QColor iconTint = VireoTheme::of(parentWidget()).scheme.onSurfaceVariant;
  auto* card = new QFrame(page);
  card->setObjectName(QStringLiteral("informationCard"));
  card->setFrameShape(QFrame::StyledPanel);
  auto* cardLayout = new QVBoxLayout(card);
  auto* cardTitle = new QHBoxLayout;
  auto* infoIcon = new QLabel(card);
  infoIcon->setPixmap(iconPixmap(iconGlyph("collaboration.info"), false, iconTint, 20, QStringLiteral("i"),
                                 parentWidget() ? parentWidget()->devicePixelRatioF() : 2));
  cardTitle->addWidget(infoIcon);
  cardTitle->addWidget(plainLabel(l.information(), card), 1);
  cardLayout->addLayout(cardTitle);
  description_ = plainLabel(QString(), card);
  description_->setWordWrap(true);
  description_->setObjectName(QStringLiteral("description"));
  cardLayout->addWidget(description_);
  return card;
}

// Builds the address and port fields and leaves them hidden until the advanced button is pressed.
// start() reads them even while hidden, so without any input a web socket session uses the first
// address listed and the default port.
QWidget* CollaborationDialog::buildDirectAddress(QWidget* page) {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  advanced_ = new QWidget(page);
  auto* advancedLayout = new QVBoxLayout(advanced_);
  advancedLayout->setContentsMargins(0, 0, 0, 0);
  socketAddress_ = new QComboBox(advanced_);
  socketAddress_->setObjectName(QStringLiteral("socketAddress"));
  // Editable, so an address missing from the list can be typed; checkSocketAddress() therefore
  // tests the text, not the selected entry.
  socketAddress_->setEditable(true);
  socketAddress_->setToolTip(l.address());
  // The address others reach first (the default route's), then the other
  // interfaces: hosting binds the chosen one, never every interface unasked.
  for (const ShareHost& host : shareHostCandidates()) socketAddress_->addItem(host.address.toString());
  socketAddress_->addItem(QStringLiteral("0.0.0.0"));
  socketAddress_->setCurrentIndex(0);
  port_ = new QLineEdit(QString::number(defaultPort), advanced_);
  port_->setObjectName(QStringLiteral("port"));
  port_->setPlaceholderText(QString::number(defaultPort));
  port_->setToolTip(l.port());
  advancedLayout->addWidget(plainLabel(l.address(), advanced_));
  advancedLayout->addWidget(socketAddress_);
  advancedLayout->addWidget(plainLabel(l.port(), advanced_));
  advancedLayout->addWidget(port_);
  advanced_->hide();
  return advanced_;
}

QHBoxLayout* CollaborationDialog::buildStartActions() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  startButton_ = dialogButton(l.start(), "start", true);
  startButton_->setIcon(iconOf(iconGlyph("collaboration.start"), VireoTheme::of(parentWidget()).scheme.onPrimary, 20,
                               QStringLiteral(">")));
  connect(startButton_, &QPushButton::clicked, this, [this] { detach(start(), QStringLiteral("start collaboration")); });
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Joining someone else's session opens their document in place of this one.
  QPushButton* joinButton = dialogButton(l.connect(), "join");
  // Without a sink nobody could open the joined document, so the button is not shown.
  joinButton->setVisible(bool(join_));
  connect(joinButton, &QPushButton::clicked, this, [this] {
    // The dialog is passed as a parameter, not captured: a coroutine keeps its parameters in its
    // own frame, while captures live in the lambda object, which is gone once the click handler
    // returns and the coroutine is still waiting.
    auto joining = [](QPointer<CollaborationDialog> dialog) -> QCoro::Task<> {
      auto asking = showConnectCollaborationDialog(dialog, dialog->settings_);
      const std::optional<ConnectRequest> request = co_await asking;
      if (!dialog || !request) co_return;
      // Copied out first, because closing the dialog may end its life. After reject() only this
      // copy and the request are used.
      JoinSink join = dialog->join_;
      dialog->reject();
      join(request->address, request->settings);
    };
    detach(joining(this), QStringLiteral("join collaboration"));
  });
  actions->addWidget(joinButton);
  actions->addWidget(startButton_);
  return actions;
}

// Shows the fields that belong to the chosen technology. Going to the relay also folds the direct
// address away; going to the web socket leaves it folded until the advanced button is pressed.
void CollaborationDialog::showTechnology() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  const bool relay = technology_->currentIndex() == 0;
  description_->setText(relay ? l.fenrowDescription() : l.webSocketDescription());
  relay_->setVisible(relay);
  relayLabel_->setVisible(relay);
  if (relay) advanced_->hide();
}

// Marks the start page as busy or ready. The flag matters beyond the disabled buttons: start() and
// the options handler both test it, so a second request is ignored however it arrives.
void CollaborationDialog::setLoading(bool loading) {
  loading_ = loading;
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  startButton_->setEnabled(!loading);
  startButton_->setText(loading ? l.loading() : l.start());
  technology_->setEnabled(!loading);
  startClose_->setEnabled(!loading);
  startOptions_->setEnabled(!loading);
}

// Checks the input, asks the service to host and waits for it. On bad input it shows the message
// on the page and returns before anything is locked. The view page is not opened here; follow()
// does that once the service reports an active session.
QCoro::Task<> CollaborationDialog::start() {
  if (loading_) co_return;
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  const VireoLocalizations& kit = VireoLocalizations::of(this);
  const bool relay = technology_->currentIndex() == 0;
  std::optional<QString> fault;
  if (relay) {
    fault = checkRelayAddress(relay_->text(), kit.shouldNotEmpty(), l.urlNotValid());
  } else {
    fault = checkSocketAddress(socketAddress_->currentText(), kit.shouldNotEmpty(), l.urlNotValid());
    // The port is looked at only when the address has passed, so one message is shown at a time,
    // for the first field that fails.
    if (!fault) fault = checkPort(port_->text(), kit.shouldNotEmpty(), l.shouldANumber());
  }
  startError_->setVisible(fault.has_value());
  if (fault) {
    startError_->setText(*fault);
    co_return;
  }
  setLoading(true);
  // Taken before the first wait: after it, members may be read only once this flag has been
  // checked.
  std::weak_ptr<bool> alive = alive_;
  QString error;
  try {
    if (relay) {
      const QString address = relay_->text().trimmed();
      auto hosting = service_->createFenrowServer(QUrl(address));
      co_await hosting;
      // Runs only after hosting succeeded, since a failure throws past it, so an address that did
      // not work is not remembered. The flag is tested first because settings_ and defaultRelay_
      // belong to a dialog that may have closed meanwhile.
      if (alive.lock() && *alive.lock() && settings_ && address != defaultRelay_) {
        defaultRelay_ = address;
        detach(settings_->changeFenrow(address), QStringLiteral("remember relay"));
      }
    } else {
      auto hosting = service_->createSocketServer(socketAddress_->currentText().trimmed(), port_->text().toInt());
      co_await hosting;
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  auto live = alive.lock();
  if (!live || !*live) co_return;
  if (!error.isEmpty()) showSnackBar(this, l.error() + QStringLiteral(": ") + error, 4000);
  // Reached after success as well as failure, so the start page is ready for use again when the
  // session later ends.
  setLoading(false);
}

QWidget* CollaborationDialog::buildView() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* header = new QHBoxLayout;
  QToolButton* close = collaborationCloseButton(parentWidget(), "viewCloseIcon");
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  viewTitle_ = titleLabel(l.collaboration(), page);
  viewTitle_->setObjectName(QStringLiteral("viewTitle"));
  header->addWidget(viewTitle_, 1);
  header->addWidget(optionsButton("viewOptions"));
  header->addWidget(collaborationHelpButton(parentWidget(), "viewHelp"));
  layout->addLayout(header);

  // Side by side in a wide window, one above the other otherwise; each
  // half scrolls on its own.
  viewBody_ = new QBoxLayout(QBoxLayout::LeftToRight);
  // Each half has room for what it is for: the whole code beside its
  // margins, a few peer rows.
  QScrollArea* shareHalf = scrollingHalf(buildSharePanel(), page);
  // Room for the 208 code with 48 to spare across and 24 down, so 256 by 232. In a smaller window
  // the half scrolls instead of cutting the code.
  shareHalf->setMinimumSize(codeSize + 48, codeSize + 24);
  viewBody_->addWidget(shareHalf, 1);
  viewDivider_ = collaborationDivider(page);
  viewBody_->addWidget(viewDivider_);
  peers_ = new QWidget;
  peers_->setObjectName(QStringLiteral("peers"));
  peerRows_ = new QVBoxLayout(peers_);
  peerRows_->setContentsMargins(8, 0, 8, 0);
  QScrollArea* peersHalf = scrollingHalf(peers_, page);
  peersHalf->setMinimumSize(240, 96);
  viewBody_->addWidget(peersHalf, 1);
  layout->addLayout(viewBody_, 1);
  // Called once here so that the direction suits the window before the first resize event; later
  // ones come from resizeEvent().
  placeViewPanels();

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  stopButton_ = dialogButton(l.stop(), "stop");
  stopButton_->setFlat(false);
  connect(stopButton_, &QPushButton::clicked, this, [this] { detach(stop(), QStringLiteral("stop collaboration")); });
  QPushButton* closeButton = dialogButton(KitTexts::close(), "viewClose");
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(stopButton_);
  actions->addWidget(closeButton);
  layout->addLayout(actions);
  return page;
}

QWidget* CollaborationDialog::buildSharePanel() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("sharePanel"));
  auto* share = new QVBoxLayout(panel);
  shareError_ = plainLabel(QString(), panel);
  shareError_->setObjectName(QStringLiteral("shareError"));
  shareError_->setAlignment(Qt::AlignCenter);
  shareError_->setMinimumHeight(codeSize);
  shareError_->hide();
  share->addWidget(shareError_);

  // Holds the code and the address together, so refreshView() can swap both for the error text in
  // one step while the name field below stays.
  shareCode_ = new QWidget(panel);
  auto* code = new QVBoxLayout(shareCode_);
  code->setContentsMargins(0, 0, 0, 0);
  qrCode_ = new QLabel(shareCode_);
  qrCode_->setObjectName(QStringLiteral("qrCode"));
  qrCode_->setFixedSize(codeSize, codeSize);
  qrCode_->setCursor(Qt::PointingHandCursor);
  // A tap saves the code as a picture.
  qrCode_->installEventFilter(this);
  auto* copyCode = collaborationIconButton(parentWidget(), "collaboration.copy", l.copy(), "copyCode");
  // A child of the code's label, placed on top of it. It handles its own clicks, so copying does
  // not also start the save that a tap on the code triggers.
  copyCode->setParent(qrCode_);
  copyCode->setAutoRaise(false);
  copyCode->setFixedSize(40, 40);
  // Bottom right corner with a gap of 4: the button starts at 208 - 44 = 164 and, being 40 wide,
  // ends at 204.
  copyCode->move(codeSize - 44, codeSize - 44);
  connect(copyCode, &QToolButton::clicked, this, [this] {
    if (qrSvg_.isEmpty()) return;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(qrSvg_));
    showSnackBar(this, VireoLocalizations::of(this).copyMessage(), 2000);
  });
  code->addWidget(qrCode_, 0, Qt::AlignHCenter);

  urlTile_ = new VireoListTile(l.url(), shareCode_);
  urlTile_->setObjectName(QStringLiteral("urlTile"));
  urlTile_->setToolTip(l.copy());
  urlTile_->subtitleLabel()->setWordWrap(true);
  // The whole address is read and copied; it wraps anywhere.
  urlTile_->subtitleLabel()->setTextInteractionFlags(Qt::NoTextInteraction);
  connect(urlTile_, &VireoListTile::tapped, this, [this] {
    if (launchLink_.isEmpty()) return;
    // What goes to the clipboard is the launch link made from the address, the same text the code
    // encodes, while the tile shows the address itself.
    QGuiApplication::clipboard()->setText(launchLink_.toString(QUrl::FullyEncoded));
    showSnackBar(this, VireoLocalizations::of(this).copyMessage(), 2000);
  });
  code->addWidget(urlTile_);
  share->addWidget(shareCode_);

  share->addWidget(plainLabel(l.username(), panel));
  userName_ = new QLineEdit(view_ ? view_->state().userName : QString(), panel);
  userName_->setObjectName(QStringLiteral("userName"));
  userName_->setPlaceholderText(l.username());
  // textEdited reports only what the user types, not text set by code. The name goes to the
  // editor's view, when there is one, and to the running session.
  connect(userName_, &QLineEdit::textEdited, this, [this](const QString& name) {
    if (view_) view_->setUserName(name);
    service_->setName(name);
  });
  share->addWidget(userName_);
  share->addStretch(1);
  return panel;
}

bool CollaborationDialog::isSideBySide() const { return viewBody_ && viewBody_->direction() == QBoxLayout::LeftToRight; }

// Fits the view page to the window's width: at 840 the halves stand side by side with an upright
// divider, at 839 they are stacked with a level one. It returns early while the layout does not
// exist, as resize events can come before the view page is built.
void CollaborationDialog::placeViewPanels() {
  if (!viewBody_) return;
  const bool wide = screenWidth(parentWidget()) >= sideBySideWidth;
  viewBody_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  viewDivider_->setFrameShape(wide ? QFrame::VLine : QFrame::HLine);
  // One above the other, the code and the address want most of the height.
  viewBody_->setStretch(0, wide ? 1 : 3);
  // Index 1 is the divider, so the halves are 0 and 2. Side by side they share the width 1 to 1,
  // stacked they share the height 3 to 1.
  viewBody_->setStretch(2, 1);
}

// Asks for at least 840 by 550 on the view page, whose scrolling halves would otherwise report
// little need for room; the start page keeps its natural size.
QSize CollaborationDialog::sizeHint() const {
  const QSize natural = ResponsiveDialog::sizeHint();
  return page() == QLatin1String("view") ? natural.expandedTo(QSize(sideBySideWidth, 550)) : natural;
}

void CollaborationDialog::resizeEvent(QResizeEvent* event) {
  ResponsiveDialog::resizeEvent(event);
  placeViewPanels();
}

// Saves the code as an SVG file when the left button is released on it. Without a code there is
// nothing to save and the event takes its usual way. As with joining, the coroutine gets the
// dialog and the SVG as parameters, so both outlast this call, and a failure is shown only if the
// dialog still exists.
bool CollaborationDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qrCode_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !qrSvg_.isEmpty()) {
    QPointer<CollaborationDialog> dialog = this;
    auto saving = [](QPointer<CollaborationDialog> dialog, QString svg) -> QCoro::Task<> {
      QString failure;
      try {
        auto exporting = exportSvg(dialog, svg);
        co_await exporting;
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
      if (dialog && !failure.isEmpty())
        showSnackBar(dialog, AppLocalizations::of(dialog->parentWidget()).error() + QStringLiteral(": ") + failure);
    };
    detach(saving(dialog, QString::fromUtf8(qrSvg_)), QStringLiteral("save the invitation code"));
    return true;
  }
  return ResponsiveDialog::eventFilter(watched, event);
}

QCoro::Task<> CollaborationDialog::stop() {
  // The button's own state is the guard: it is disabled for as long as closing takes, so a second
  // call returns here.
  if (!stopButton_->isEnabled()) co_return;
  stopButton_->setEnabled(false);
  std::weak_ptr<bool> alive = alive_;
  try {
    auto closing = service_->closeNetworking();
    co_await closing;
  } catch (const std::exception&) {
    // The service has left the session all the same.
  }
  auto live = alive.lock();
  if (live && *live) stopButton_->setEnabled(true);
}

// Brings the dialog in line with the service. Turning the page, resizing and sending the name
// happen only when the session starts or ends; the contents of the view page are refreshed on each
// notification while it runs, and both refreshes skip work when nothing they show has changed.
void CollaborationDialog::follow() {
  if (!pages_) return;
  const bool running = service_->isActive();
  const int wanted = running ? 1 : 0;
  if (pages_->currentIndex() != wanted) {
    pages_->setCurrentIndex(wanted);
    // The dialog takes the size of the page it shows, not of the larger one.
    for (int i = 0; i < pages_->count(); ++i)
      pages_->widget(i)->setSizePolicy(i == wanted ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                       i == wanted ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Before the dialog is shown there is no size to correct, which is the case for the call in
    // the constructor.
    if (isVisible()) fitToScreen();
    // The peers learn the name the editor holds.
    if (running) service_->setName(view_ ? view_->state().userName : service_->name());
  }
  if (running) {
    refreshView();
    refreshPeers();
  }
}

void CollaborationDialog::refreshView() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  viewTitle_->setText(l.collaboration() + QLatin1Char('\n') + (service_->isServer() ? l.server() : l.client()));
  const QUrl address = service_->shareAddress();
  // The title above is set each time, but the code is made again only for a new address. An empty
  // link does not count as finished, so a missing address is tried again on the next notification.
  if (address == shareAddress_ && !launchLink_.isEmpty()) return;
  shareAddress_ = address;
  launchLink_ = address.isEmpty() ? QUrl() : getConnectUri(address.toString(QUrl::FullyEncoded));
  urlTile_->setSubtitle(address.toString(QUrl::FullyEncoded));
  const BarcodeResult code = launchLink_.isEmpty()
                                 ? BarcodeResult{std::nullopt, QString()}
                                 : makeBarcode(BarcodeType::qrCode, launchLink_.toString(QUrl::FullyEncoded));
  // No modules means no code, either because there is no address yet or because making it failed.
  // Only the second case brings a text of its own to add to the general error.
  shareError_->setVisible(!code.modules);
  shareCode_->setVisible(code.modules.has_value());
  if (code.modules) {
    qrCode_->setPixmap(roundedInvitationCode(*code.modules, devicePixelRatioF()));
    qrSvg_ = barcodeSvg(*code.modules, BarcodeType::qrCode, SRGBColor(0xFF000000));
  } else {
    shareError_->setText(code.error.isEmpty() ? l.error() : l.error() + QStringLiteral(": ") + code.error);
    // Cleared so that the copy button and the tap on the code, which both test it, cannot hand out
    // the code of an earlier address.
    qrSvg_.clear();
  }
}

void CollaborationDialog::refreshPeers() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  // Presence changes many times a second while peers draw; the rows change
  // only with who is there and what they are called.
  std::vector<std::pair<int, QString>> listed;
  for (int id : service_->connections()) listed.emplace_back(id, service_->getUser(id).user.name);
  // The count matters the first time: with no peers the new list equals the empty stored one, and
  // without this test the notice that nobody is connected would never be added.
  if (peerRows_->count() > 0 && listed == listedPeers_) return;
  listedPeers_ = listed;
  // Rows never call back into the dialog, so they go at once.
  while (QLayoutItem* item = peerRows_->takeAt(0)) {
    // A stretch has no widget, so this may delete null, which does nothing. The layout item is
    // separate from the widget and has to be deleted as well.
    delete item->widget();
    delete item;
  }
  const std::set<int> ids = service_->connections();
  if (ids.empty()) {
    QLabel* none = plainLabel(l.noConnections(), peers_);
    none->setObjectName(QStringLiteral("noConnections"));
    none->setAlignment(Qt::AlignCenter);
    peerRows_->addWidget(none, 1);
    return;
  }
  const QColor faint = VireoTheme::of(parentWidget()).scheme.onSurfaceVariant;
  for (int id : ids) {
    const QString name = service_->getUser(id).user.name;
    const QString fallback = l.defaultUserName(id);
    auto* row = new VireoListTile(name.isEmpty() ? fallback : name, peers_);
    row->setObjectName(QStringLiteral("peer%1").arg(id));
    row->setTappable(false);
    // The colour that marks this peer's cursor on the canvas.
    auto* swatch = ColorButton::srgb(getRandomColor(id), false, 24);
    swatch->setFocusPolicy(Qt::NoFocus);
    swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setLeading(swatch);
    // A peer without a name appears under the numbered default in a fainter colour. A named peer
    // keeps that default as its tooltip, so two peers with the same name can still be told apart.
    if (name.isEmpty()) {
      QPalette grey = row->titleLabel()->palette();
      grey.setColor(QPalette::WindowText, faint);
      row->titleLabel()->setPalette(grey);
    } else {
      row->setToolTip(fallback);
    }
    peerRows_->addWidget(row);
  }
  // Takes up the height left over, so a few rows stay together at the top instead of spreading
  // out.
  peerRows_->addStretch(1);
}

// Finishes when the dialog closes, not when the session ends: closing the dialog does not call
// stop(), so hosting goes on and a dialog opened later starts on the view page.
QCoro::Task<> showCollaborationDialog(QWidget* parent, NetworkingService& service, SettingsCubit* settings,
                                      EditorViewCubit* view, CollaborationDialog::JoinSink join) {
  auto running = runDialog(new CollaborationDialog(parent, service, settings, view, std::move(join)));
  co_await running;
}

}  // namespace quillet
