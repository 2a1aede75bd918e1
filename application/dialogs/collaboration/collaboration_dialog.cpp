#include <application/dialogs/collaboration/collaboration_dialog.h>

#include <application/dialogs/collaboration/collaboration_options_dialog.h>
#include <application/dialogs/collaboration/connect_collaboration_dialog.h>

#include <application/api/open/launch_links.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/barcode/barcode_picture.h>
#include <application/services/networking/networking_service.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>
#include <netweave_socket/share_address.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int defaultPort = 56010;

QLabel* titleLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  QFont font = label->font();
  font = scaledFont(font, 1.4);
  label->setFont(font);
  return label;
}

}  // namespace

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
          QSize(840, 550)),
      service_(&service),
      settings_(settings),
      view_(view),
      join_(std::move(join)) {
  setObjectName(QStringLiteral("collaborationDialog"));
  pages_ = findChild<QStackedWidget*>(QStringLiteral("collaborationPages"));
  pages_->addWidget(buildStart());
  pages_->addWidget(buildView());
  subscription_ = service_->subscribe([this] { follow(); });
  follow();
}

CollaborationDialog::~CollaborationDialog() { *alive_ = false; }

QString CollaborationDialog::page() const {
  return pages_ && pages_->currentIndex() == 1 ? QStringLiteral("view") : QStringLiteral("start");
}

QPushButton* CollaborationDialog::optionsButton(const char* name) {
  QPushButton* button = dialogButton(AppLocalizations::of(parentWidget()).collaborationOptions(), name);
  button->setVisible(settings_ != nullptr);
  connect(button, &QPushButton::clicked, this, [this] {
    if (!settings_ || loading_) return;
    NetworkingService* service = service_;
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
  auto* header = new QHBoxLayout;
  QPushButton* close = dialogButton(KitTexts::close(), "startClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(titleLabel(l.collaboration(), page), 1);
  header->addWidget(optionsButton("startOptions"));
  header->addWidget(close);
  layout->addLayout(header);

  technology_ = new QComboBox(page);
  technology_->setObjectName(QStringLiteral("technology"));
  technology_->addItem(QStringLiteral("Fenrow"));
  technology_->addItem(l.webSocket());
  layout->addWidget(plainLabel(l.collaboration(), page));
  layout->addWidget(technology_);
  layout->addWidget(plainLabel(l.information(), page));
  description_ = plainLabel(QString(), page);
  description_->setWordWrap(true);
  description_->setObjectName(QStringLiteral("description"));
  layout->addWidget(description_);

  if (settings_ && !settings_->state().fenrows().empty()) defaultRelay_ = settings_->state().fenrows()[0];
  relay_ = new QLineEdit(defaultRelay_, page);
  relay_->setObjectName(QStringLiteral("relayAddress"));
  relay_->setPlaceholderText(QStringLiteral("wss://relay.example.org"));
  relay_->setToolTip(l.address());
  layout->addWidget(relay_);

  QPushButton* advancedToggle = dialogButton(l.advanced(), "advancedToggle");
  layout->addWidget(advancedToggle);
  advanced_ = new QWidget(page);
  auto* advancedLayout = new QVBoxLayout(advanced_);
  advancedLayout->setContentsMargins(0, 0, 0, 0);
  socketAddress_ = new QComboBox(advanced_);
  socketAddress_->setObjectName(QStringLiteral("socketAddress"));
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
  advancedLayout->addWidget(socketAddress_);
  advancedLayout->addWidget(port_);
  advanced_->hide();
  layout->addWidget(advanced_);
  advancedToggle->hide();
  connect(advancedToggle, &QPushButton::clicked, this, [this] { advanced_->setVisible(!advanced_->isVisible()); });
  connect(technology_, &QComboBox::currentIndexChanged, this, [this, advancedToggle](int) {
    advancedToggle->setVisible(technology_->currentIndex() == 1);
    showTechnology();
  });

  startError_ = plainLabel(QString(), page);
  startError_->setObjectName(QStringLiteral("startError"));
  startError_->hide();
  layout->addWidget(startError_);
  layout->addStretch(1);
  startButton_ = dialogButton(l.start(), "start", true);
  connect(startButton_, &QPushButton::clicked, this, [this] { detach(start(), QStringLiteral("start collaboration")); });
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Joining someone else's session opens their document in place of this one.
  QPushButton* joinButton = dialogButton(l.connect(), "join");
  joinButton->setVisible(bool(join_));
  connect(joinButton, &QPushButton::clicked, this, [this] {
    auto joining = [](QPointer<CollaborationDialog> dialog) -> QCoro::Task<> {
      auto asking = showConnectCollaborationDialog(dialog);
      const std::optional<QString> address = co_await asking;
      if (!dialog || !address) co_return;
      JoinSink join = dialog->join_;
      dialog->reject();
      join(*address);
    };
    detach(joining(this), QStringLiteral("join collaboration"));
  });
  actions->addWidget(joinButton);
  actions->addWidget(startButton_);
  layout->addLayout(actions);
  showTechnology();
  return page;
}

void CollaborationDialog::showTechnology() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  const bool relay = technology_->currentIndex() == 0;
  description_->setText(relay ? l.fenrowDescription() : l.webSocketDescription());
  relay_->setVisible(relay);
  if (relay) advanced_->hide();
}

void CollaborationDialog::setLoading(bool loading) {
  loading_ = loading;
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  startButton_->setEnabled(!loading);
  startButton_->setText(loading ? l.loading() : l.start());
  technology_->setEnabled(!loading);
}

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
    if (!fault) fault = checkPort(port_->text(), kit.shouldNotEmpty(), l.shouldANumber());
  }
  startError_->setVisible(fault.has_value());
  if (fault) {
    startError_->setText(*fault);
    co_return;
  }
  setLoading(true);
  std::weak_ptr<bool> alive = alive_;
  QString error;
  try {
    if (relay) {
      const QString address = relay_->text().trimmed();
      auto hosting = service_->createFenrowServer(QUrl(address));
      co_await hosting;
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
  setLoading(false);
}

QWidget* CollaborationDialog::buildView() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* header = new QHBoxLayout;
  viewTitle_ = titleLabel(l.collaboration(), page);
  viewTitle_->setObjectName(QStringLiteral("viewTitle"));
  header->addWidget(viewTitle_, 1);
  header->addWidget(optionsButton("viewOptions"));
  layout->addLayout(header);

  auto* body = new QHBoxLayout;
  auto* share = new QVBoxLayout;
  qrCode_ = new QLabel(page);
  qrCode_->setObjectName(QStringLiteral("qrCode"));
  qrCode_->setFixedSize(208, 208);
  qrCode_->setScaledContents(true);
  share->addWidget(qrCode_, 0, Qt::AlignHCenter);
  urlTile_ = new QPushButton(page);
  urlTile_->setObjectName(QStringLiteral("urlTile"));
  urlTile_->setFlat(true);
  urlTile_->setToolTip(l.copy());
  connect(urlTile_, &QPushButton::clicked, this, [this] {
    if (launchLink_.isEmpty()) return;
    QGuiApplication::clipboard()->setText(launchLink_.toString(QUrl::FullyEncoded));
    showSnackBar(this, VireoLocalizations::of(this).copyMessage(), 2000);
  });
  share->addWidget(urlTile_);
  share->addWidget(plainLabel(l.username(), page));
  userName_ = new QLineEdit(view_ ? view_->state().userName : QString(), page);
  userName_->setObjectName(QStringLiteral("userName"));
  connect(userName_, &QLineEdit::textEdited, this, [this](const QString& name) {
    if (view_) view_->setUserName(name);
    service_->setName(name);
  });
  share->addWidget(userName_);
  share->addStretch(1);
  body->addLayout(share, 1);
  peers_ = new QListWidget(page);
  peers_->setObjectName(QStringLiteral("peers"));
  body->addWidget(peers_, 1);
  layout->addLayout(body, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  stopButton_ = dialogButton(l.stop(), "stop");
  connect(stopButton_, &QPushButton::clicked, this, [this] { detach(stop(), QStringLiteral("stop collaboration")); });
  QPushButton* close = dialogButton(KitTexts::close(), "viewClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(stopButton_);
  actions->addWidget(close);
  layout->addLayout(actions);
  return page;
}

QCoro::Task<> CollaborationDialog::stop() {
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

void CollaborationDialog::follow() {
  if (!pages_) return;
  const bool running = service_->isActive();
  const int wanted = running ? 1 : 0;
  if (pages_->currentIndex() != wanted) {
    pages_->setCurrentIndex(wanted);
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
  if (address == shareAddress_ && !launchLink_.isEmpty()) return;
  shareAddress_ = address;
  launchLink_ = getConnectUri(address.toString(QUrl::FullyEncoded));
  urlTile_->setText(l.url() + QLatin1Char('\n') + address.toString(QUrl::FullyEncoded));
  const BarcodeResult code = makeBarcode(BarcodeType::qrCode, launchLink_.toString(QUrl::FullyEncoded));
  if (code.modules) {
    qrCode_->setPixmap(QPixmap::fromImage(barcodeImage(*code.modules, 4)));
  } else {
    qrCode_->setText(l.error() + QStringLiteral(": ") + code.error);
  }
}

void CollaborationDialog::refreshPeers() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  peers_->clear();
  const std::set<int> ids = service_->connections();
  if (ids.empty()) {
    peers_->addItem(l.noConnections());
    return;
  }
  for (int id : ids) {
    const QString name = service_->getUser(id).user.name;
    const QString fallback = l.defaultUserName(id);
    auto* item = new QListWidgetItem(name.isEmpty() ? fallback : name, peers_);
    if (name.isEmpty()) {
      item->setForeground(Qt::gray);
    } else {
      item->setToolTip(fallback);
    }
  }
}

QCoro::Task<> showCollaborationDialog(QWidget* parent, NetworkingService& service, SettingsCubit* settings,
                                      EditorViewCubit* view, CollaborationDialog::JoinSink join) {
  auto running = runDialog(new CollaborationDialog(parent, service, settings, view, std::move(join)));
  co_await running;
}

}  // namespace quillet
