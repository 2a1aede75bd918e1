#pragma once

// A look at what the program shows, for the real-window tests that check
// its layout: with QUILLET_WINDOW_DUMP naming a file, each window the
// program shows (dialogs, menus, the main window) is written to it once it
// is laid out, as one JSON line: its place, its parent's, its minimum
// size, and each visible widget with its place in its parent, its sizes,
// its text and how far that text stands out from what is behind it.
// Off unless the variable is set.

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace quillet {

class WindowTreeDump : public QObject {
 public:
  // Installs the dump on the application when the variable names a file;
  // none otherwise.
  static WindowTreeDump* installFromEnvironment(QObject* parent);

  explicit WindowTreeDump(QString path, QObject* parent = nullptr);
  void write(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString path_;
  // Windows whose report is on its way.
  QSet<QWidget*> pending_;
};

}  // namespace quillet
