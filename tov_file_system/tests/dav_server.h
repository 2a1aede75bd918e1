#pragma once

// A real WebDAV server for the tests, on 127.0.0.1 at a free port, serving a
// temporary folder of its own: rclone, Apache with mod_dav, or nginx with its
// WebDAV modules (strict: folder URLs must end in "/"). Each runs with a
// configuration of its own, never the system's; stopped by pid when the
// fixture goes, also when a test fails.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace quillet::test_support {

enum class DavServerKind { rclone, apache, nginx };

inline const char* nameOf(DavServerKind kind) {
  switch (kind) {
    case DavServerKind::rclone: return "rclone";
    case DavServerKind::apache: return "apache";
    case DavServerKind::nginx: return "nginx";
  }
  return "";
}

class DavServer {
 public:
  // With tls, rclone serves https with a fresh self-signed certificate.
  // freshListings: rclone lists the folder anew on every request, so changes
  // made behind its back show at once (slow for big folders).
  explicit DavServer(DavServerKind kind, bool tls = false, bool freshListings = true)
      : kind_(kind), tls_(tls), freshListings_(freshListings) {
    root_ = dir_.path() + "/served";
    QDir().mkpath(root_);
    port_ = freePort();
    start();
  }
  ~DavServer() { stop(); }

  // Starts the server again after stop(), on the same port over the same folder.
  void restart() {
    stop();
    error_.clear();
    start();
  }

  void stop() {
    if (pid_ > 0) {
      // The server was started detached, so it is not our child to wait for:
      // it counts as gone once it has exited (or is a zombie) and its port
      // refuses connections. One that lingers would still answer the next
      // request, so it goes for good before the test goes on.
      ::kill(pid_, SIGTERM);
      if (!waitUntilGone()) {
        ::kill(pid_, SIGKILL);
        waitUntilGone();
      }
      pid_ = -1;
      // A pid file left behind names a process that may still be a zombie,
      // which a restarted server would take for itself running already.
      for (const char* file : {"/httpd.pid", "/nginx.pid"}) QFile::remove(dir_.path() + file);
    }
  }

  QString url() const { return QStringLiteral("%1://127.0.0.1:%2/").arg(tls_ ? "https" : "http").arg(port_); }
  // The served folder; tests change it directly to play a second device.
  QString root() const { return root_; }
  bool ok() const { return pid_ > 0; }
  QString error() const { return error_; }
  QString certificateFile() const { return dir_.path() + "/cert.pem"; }

  // Files written behind the server's back must be readable and writable by it.
  void allowServer() const {
    if (kind_ == DavServerKind::apache) QProcess::execute("chown", {"-R", "www-data:www-data", root_});
  }

 private:
  void start() {
    switch (kind_) {
      case DavServerKind::rclone: startRclone(); break;
      case DavServerKind::apache: startApache(); break;
      case DavServerKind::nginx: startNginx(); break;
    }
    waitUntilListening();
  }

  static void writeText(const QString& path, const QString& text) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
  }

  static int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  }

  void launch(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(dir_.path() + "/server.log");
    process.setStandardErrorFile(dir_.path() + "/server.log", QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
      error_ = "could not start " + program;
      return;
    }
    pid_ = pid_t(pid);
  }

  void startRclone() {
    QStringList args{"serve",    "webdav", root_,    "--addr", QStringLiteral("127.0.0.1:%1").arg(port_),
                     "--user",   "u",      "--pass", "p",      "--config",
                     "/dev/null"};
    if (freshListings_)
      args << "--dir-cache-time"
           << "0s";
    if (tls_) {
      QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                    "/CN=127.0.0.1", "-keyout", dir_.path() + "/key.pem", "-out", certificateFile()});
      args << "--cert" << certificateFile() << "--key" << dir_.path() + "/key.pem";
    }
    launch("rclone", args);
  }

  void startApache() {
    const QString d = dir_.path();
    QDir().mkpath(d + "/lock");
    QProcess::execute("htpasswd", {"-bc", d + "/htpasswd", "u", "p"});
    QProcess::execute("chown", {"-R", "www-data:www-data", root_, d + "/lock"});
    const QString modules = "/usr/lib/apache2/modules/";
    QString text;
    for (const char* m :
         {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user", "dav", "dav_fs"}) {
      text += QStringLiteral("LoadModule %1_module %2mod_%1.so\n").arg(m, modules);
    }
    text += QStringLiteral(
                "ServerName 127.0.0.1\nListen 127.0.0.1:%1\nPidFile %2/httpd.pid\nErrorLog %2/error.log\n"
                "DefaultRuntimeDir %2\nUser www-data\nGroup www-data\nDocumentRoot %3\nDavLockDB %2/lock/DavLock\n"
                "<Directory %3>\n  Dav On\n  AuthType Basic\n  AuthName dav\n  AuthUserFile %2/htpasswd\n"
                "  Require valid-user\n</Directory>\n")
                .arg(port_)
                .arg(d, root_);
    writeText(d + "/httpd.conf", text);
    QProcess::execute("chmod", {"755", d});
    launch("/usr/sbin/apache2", {"-f", d + "/httpd.conf", "-X"});
  }

  void startNginx() {
    const QString d = dir_.path();
    QProcess::execute("htpasswd", {"-bc", d + "/htpasswd", "u", "p"});
    // One process in the foreground, so that its pid is the server's; every
    // path of its own below the fixture's folder.
    QString text = QStringLiteral(
                       "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n"
                       "daemon off;\nmaster_process off;\nworker_processes 1;\npid %2/nginx.pid;\n"
                       "error_log %2/error.log;\nevents { worker_connections 64; }\n"
                       "http {\n  access_log off;\n  client_body_temp_path %2/body;\n"
                       "  proxy_temp_path %2/proxy;\n  fastcgi_temp_path %2/fastcgi;\n  uwsgi_temp_path %2/uwsgi;\n"
                       "  scgi_temp_path %2/scgi;\n  server {\n    listen 127.0.0.1:%1;\n    root %3;\n"
                       "    client_max_body_size 0;\n    location / {\n"
                       "      dav_methods PUT DELETE MKCOL COPY MOVE;\n      dav_ext_methods PROPFIND OPTIONS;\n"
                       "      dav_access user:rw group:rw all:r;\n      auth_basic dav;\n"
                       "      auth_basic_user_file %2/htpasswd;\n    }\n  }\n}\n")
                       .arg(port_)
                       .arg(d, root_);
    writeText(d + "/nginx.conf", text);
    launch("/usr/sbin/nginx", {"-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"});
  }

  bool exited() const {
    if (::kill(pid_, 0) != 0) return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z';
  }

  bool listening() const {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
    return socket.waitForConnected(200);
  }

  bool waitUntilGone() const {
    for (int i = 0; i < 150; ++i) {
      if (exited() && !listening()) return true;
      QThread::msleep(20);
    }
    return false;
  }

  void waitUntilListening() {
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
      if (socket.waitForConnected(50)) return;
      if (exited()) {
        pid_ = -1;
        QFile log(dir_.path() + "/server.log");
        log.open(QIODevice::ReadOnly);
        error_ = "the server ended: " + QString::fromUtf8(log.readAll());
        return;
      }
      QThread::msleep(25);
    }
    if (pid_ > 0) error_ = "the server did not listen";
    stop();
  }

  DavServerKind kind_;
  bool tls_;
  bool freshListings_;
  QTemporaryDir dir_;
  QString root_;
  int port_ = 0;
  pid_t pid_ = -1;
  QString error_;
};

}  // namespace quillet::test_support
