#pragma once

#include <material_vireo/widgets/list_tile.h>

#include <QByteArray>
#include <QIcon>

#include <functional>
#include <optional>

class QToolButton;

namespace quillet {

// The "Icon" row of a connection: its image (or the kind's icon), a button
// that picks an image file and, while an image is set, one that removes it.
// A picked image that does not decode says so in an alert.
class ConnectionIconField : public VireoListTile {
  Q_OBJECT

 public:
  using Changed = std::function<void(std::optional<QByteArray>)>;
  ConnectionIconField(std::optional<QByteArray> icon, QIcon fallback, Changed onChanged, QWidget* parent = nullptr);

  void setIcon(std::optional<QByteArray> icon);
  const std::optional<QByteArray>& icon() const { return icon_; }
  QToolButton* chooseButton() const { return choose_; }
  QToolButton* removeButton() const { return remove_; }
  // Takes picked bytes as the picker would hand them over.
  void takePicked(const QByteArray& bytes);

 private:
  void pick();
  void refresh();

  std::optional<QByteArray> icon_;
  QIcon fallback_;
  Changed onChanged_;
  QToolButton* choose_ = nullptr;
  QToolButton* remove_ = nullptr;
};

// The icon a connection is shown with: its image when present and not
// empty, else the icon of its kind.
QIcon connectionIconOf(const std::optional<QByteArray>& icon, bool dav, const QWidget* context);
QIcon connectionKindIcon(bool dav, const QWidget* context);

}  // namespace quillet
