/*
 * Splits the last segment of a path at its last dot and shows the halves in two adjoining labels,
 * of which only the name gets the spare width. The constructor and both setters store their input
 * and end in refresh(), which derives both labels anew.
 */
#include <application/widgets/files/file_name_display.h>

#include <application/widgets/plain_text.h>

#include <QHBoxLayout>
#include <QLabel>

namespace quillet {

FileNameDisplay::FileNameDisplay(const QString& path, bool isDirectory, bool hideExtension, QWidget* parent)
    : QWidget(parent), path_(path), directory_(isDirectory), hide_(hideExtension) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  name_ = new ElidedLabel(this);
  name_->setObjectName(QStringLiteral("fileName"));
  extension_ = new QLabel(this);
  extension_->setObjectName(QStringLiteral("fileExtension"));
  extension_->setTextFormat(Qt::PlainText);
  row->addWidget(name_, 1);
  row->addWidget(extension_);
  refresh();
}

void FileNameDisplay::setHideExtension(bool hide) {
  if (hide == hide_) return;
  hide_ = hide;
  refresh();
}

void FileNameDisplay::setPath(const QString& path, bool isDirectory) {
  path_ = path;
  directory_ = isDirectory;
  refresh();
}

void FileNameDisplay::refresh() {
  // Skipping empty sections makes a trailing slash harmless: "/docs/v1.2/" still gives "v1.2".
  const QString fileName = path_.section(u'/', -1, -1, QString::SectionSkipEmpty);
  // The last dot decides, so "b.tar.gz" becomes "b.tar" and ".gz", while a folder called "v1.2"
  // stays whole.
  const qsizetype dot = directory_ ? -1 : fileName.lastIndexOf(u'.');
  // ".hidden" has no extension to split off: its whole name is the name.
  const bool split = dot > 0;
  name_->setFullText(split ? fileName.left(dot) : fileName);
  extension_->setText(split ? fileName.mid(dot) : QString());
  extension_->setVisible(split && !hide_);
}

}  // namespace quillet
