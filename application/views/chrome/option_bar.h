#pragma once

// The controls of one option bar, built from the description a tool handler
// supplies (`HandlerToolbar`), and what they need of the editor around them.

#include <application/cubits/editor_tool.h>

#include <QWidget>

namespace quillet {

class DocumentBloc;
class FontService;
class QuilletFileSystem;
class SettingsCubit;

struct OptionBarContext {
  DocumentBloc* bloc = nullptr;
  SettingsCubit* settings = nullptr;
  // None: no pack storage (bars that read packs show none).
  QuilletFileSystem* fileSystem = nullptr;
  // None: the font fields offer only the fonts a sheet names.
  FontService* fonts = nullptr;
};

class OptionBarWidget : public QWidget {
 public:
  using QWidget::QWidget;

  // Shows a new description of its own kind in place, keeping what the bar
  // has loaded and where it is scrolled; false for another kind.
  virtual bool takeToolbar(const HandlerToolbarPtr& toolbar) = 0;
};

// The controls of the description, or none for a kind the editor has none for.
OptionBarWidget* createOptionBar(const HandlerToolbarPtr& toolbar, const OptionBarContext& context, QWidget* parent);

}  // namespace quillet
