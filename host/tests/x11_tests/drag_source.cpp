// Another program for the drop test: a window that, pressed, drags the
// files named on its command line as a file manager does (their URLs) until
// the button goes up, then prints the action the drop target took. It stays
// until it is ended, since the target reads the dropped data from it after
// the drop.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("quillet-drag-source"));
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    std::printf("%s\n", action == Qt::CopyAction ? "copied" : action == Qt::IgnoreAction ? "ignored" : "other");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& path : QApplication::arguments().mid(1)) urls.push_back(QUrl::fromLocalFile(path));
  DragSource source(urls);
  source.move(0, 0);
  source.show();
  return QApplication::exec();
}
