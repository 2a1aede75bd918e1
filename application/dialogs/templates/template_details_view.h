#pragma once

// One template before a document is made from it: thumbnail, name,
// description, directory, file name pattern and tool bar, the choice of an
// initial area when its first page has none, and the Create button. The
// wide dialog keeps one in its details pane and hands it each template it
// shows (the area choice carries over); each bottom sheet makes its own.

#include <application/dialogs/areas_initialization_view.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/area.h>

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace quillet {

class TemplateDetailsView : public QWidget {
  Q_OBJECT

 public:
  TemplateDetailsView(NoteData templ, std::function<void(std::optional<Area>)> onCreate, bool isDesktop,
                      bool showThumbnails, QWidget* parent = nullptr);

  void setTemplate(NoteData templ);
  const NoteData& shownTemplate() const { return template_; }

  // What the Create button does: with the area tile open the configured area
  // (named, sized, at the origin, initial), or the "Error" snack bar when the
  // form reported none; with the tile closed no area.
  void handleCreate();
  void setCreateAreas(bool expanded);
  bool createAreas() const { return createAreas_; }
  const std::optional<AreaConfig>& areaConfig() const { return areaConfig_; }

  QPushButton* createButton() const { return create_; }
  // Hidden while the template's first page has areas of its own.
  QCheckBox* areaTile() const { return areaTile_; }
  bool offersArea() const { return offersArea_; }
  AreasInitializationView* areaForm() const { return areaForm_; }

 private:
  void rebuild();

  NoteData template_;
  std::function<void(std::optional<Area>)> onCreate_;
  bool isDesktop_;
  bool showThumbnails_;
  bool createAreas_ = false;
  std::optional<AreaConfig> areaConfig_;
  bool offersArea_ = false;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  QWidget* info_ = nullptr;
  QVBoxLayout* infoLayout_ = nullptr;
  QCheckBox* areaTile_ = nullptr;
  AreasInitializationView* areaForm_ = nullptr;
  QPushButton* create_ = nullptr;
};

}  // namespace quillet
