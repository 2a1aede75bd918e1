/*
 * Builds the panel rows for texture, barcode, spacer, stamp and asset tools. The builders append
 * their rows to those of ToolSelection::buildProperties and take the displayed values from
 * first(), so at least one tool of the kind must be selected. A change in a row goes through
 * updateKind, which edits the selected tools of that kind and passes the others on unchanged. The
 * handlers keep this and a reference to the context, so both must outlive the widgets.
 */
#include <application/selections/tools/placing_tool_selections.h>

#include <application/dialogs/texture_view.h>
#include <application/handlers/handler_host.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/selections/properties/color_rows.h>
#include <application/selections/properties/size_rows.h>
#include <application/selections/selection_controls.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/box_tile.h>
#include <material_vireo/widgets/list_tile.h>
#include <quillet_api/models/texture/pattern_template.h>

#include <QGridLayout>
#include <QIcon>
#include <QToolButton>

#include <algorithm>
#include <string>

namespace quillet {

namespace {

// The values in their order as drop-down entries, with the first tool's
// value chosen.
template <class E, class Name, class Icon>
std::vector<PanelChoiceEntry> choiceEntriesOf(const std::vector<E>& values, Name&& name, Icon&& icon) {
  std::vector<PanelChoiceEntry> entries;
  // Entry i belongs to values[i]. The change handlers depend on this when they turn a picked index
  // back into a value, so nothing may be skipped or sorted here.
  for (E value : values) entries.push_back({name(value), icon(value)});
  return entries;
}

// Position of the value in the list, or -1 when the list lacks it. With {horizontal, vertical},
// vertical gives 1.
template <class E>
int choiceIndexOf(const std::vector<E>& values, E value) {
  const auto found = std::find(values.begin(), values.end(), value);
  return found == values.end() ? -1 : int(found - values.begin());
}

constexpr int kTemplateTilesPerRow = 3;

}  // namespace

// Shared end of the template tiles and the detail editor. The whole texture is replaced, not
// merged. The edit runs before updateKind returns, so capturing the texture by reference is enough
// here.
void TextureToolSelection::changeTexture(SelectionContext& context, const SurfaceTexture& texture) {
  updateKind(context, [&texture](const TextureTool& t) { return t.withTexture(texture); });
}

// Offers two grids of template tiles and below them an editor for the details. The tool is copied
// once, so the marked tile and the editor's start value show the first tool as it was when the
// rows were built.
std::vector<QWidget*> TextureToolSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const TextureTool tool = first();
  controls.push_back(gapRow(context.parent, 8));
  // Light templates first, then dark ones, each in their order.
  for (PatternBackground tone : {PatternBackground::light, PatternBackground::dark}) {
    auto* group = new QWidget(context.parent);
    group->setObjectName(tone == PatternBackground::light ? QStringLiteral("textureLightTemplates")
                                                          : QStringLiteral("textureDarkTemplates"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 4);
    // The count starts again for each tone, so both grids fill from their own top left cell.
    int index = 0;
    for (PatternTemplate value : allPatternTemplateValues()) {
      // Skipping before the index is raised keeps the grid free of gaps where templates of the
      // other tone stand in the list.
      if (background(value) != tone) continue;
      const SurfaceTexture texture = quillet::texture(value);
      auto* tile = new BoxTile(localizedName(value, context.parent),
                               QIcon(QStringLiteral(":/quillet/") + asset(value)), 120, {}, nullptr, nullptr, group);
      tile->setObjectName(QStringLiteral("textureTemplate.") +
                          QString::fromUtf8(jsonName(value).data(), qsizetype(jsonName(value).size())));
      // Marked on full equality, so a texture that differs from the template in some detail leaves
      // the tile unmarked.
      tile->setSelected(tool.texture() == texture);
      // The texture is captured by value because the loop variable is gone by the time of a tap.
      // With the tile as the receiver, the connection ends together with it.
      QObject::connect(tile, &BoxTile::tapped, tile,
                       [this, &context, texture] { changeTexture(context, texture); });
      // Row and column come from the running index: with three tiles per row, index 4 lands in row
      // 1, column 1.
      grid->addWidget(tile, index / kTemplateTilesPerRow, index % kTemplateTilesPerRow, Qt::AlignCenter);
      ++index;
    }
    controls.push_back(group);
  }
  controls.push_back(gapRow(context.parent, 16));
  // The editor works on the bare pattern, so its result is wrapped in a SurfaceTexture again
  // before it takes the same road as a tapped template.
  auto* editor = new TextureView(tool.texture().pattern(),
                                 {.onChanged = [this, &context](const PatternTexture& next) {
                                    changeTexture(context, SurfaceTexture(next));
                                  }},
                                 context.parent);
  editor->setObjectName(QStringLiteral("textureEditor"));
  controls.push_back(editor);
  return controls;
}

// Adds the type drop-down and the colour row. Both edits start from the tool they are applied to,
// so changing the type keeps a tool's own colour, and the reverse.
std::vector<QWidget*> BarcodeToolSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const BarcodeTool tool = first();
  const std::vector<BarcodeType>& types = allBarcodeTypeValues();
  controls.push_back(panelChoice(
      context.parent, QStringLiteral("barcodeType"), context.texts().barcodeType(),
      choiceEntriesOf(
          types, [&context](BarcodeType t) { return localizedName(t, context.parent); },
          [](BarcodeType t) { return iconGlyph(std::string("tool.barcode.") + std::string(jsonName(t))); }),
      choiceIndexOf(types, tool.barcodeType()), [this, &context, types](int index) {
        // The handler owns a copy of the list, since it runs after this method has returned. The
        // remainder keeps the subscript inside the list, which must not be empty: an index equal
        // to its size wraps to 0.
        const BarcodeType chosen = types[std::size_t(index) % types.size()];
        updateKind(context, [chosen](const BarcodeTool& t) { return t.withBarcodeType(chosen); });
      }));
  // Shown as stored, alpha included.
  ColorFieldOptions color;
  color.title = VireoLocalizations::of(context.parent).color();
  color.value = tool.color();
  // The picked colour is stored as it comes, alpha included, to match the value shown.
  color.onChanged = [this, &context](SRGBColor picked) {
    updateKind(context, [picked](const BarcodeTool& t) { return t.withColor(picked); });
  };
  controls.push_back(colorRow(context, QStringLiteral("barcodeColor"), std::move(color)));
  return controls;
}

// The local list fixes the meaning of the indexes: 0 is horizontal and 1 is vertical, for the
// entries, the current choice and the handler alike.
std::vector<QWidget*> SpacerToolSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const std::vector<Axis2D> axes = {Axis2D::horizontal, Axis2D::vertical};
  controls.push_back(panelChoice(
      context.parent, QStringLiteral("spacerDirection"), context.texts().direction(),
      choiceEntriesOf(
          axes, [&context](Axis2D a) { return localizedName(a, context.parent); },
          [](Axis2D a) { return iconGlyph(a == Axis2D::vertical ? "tool.spacer.vertical" : "tool.spacer.horizontal"); }),
      choiceIndexOf(axes, first().axis()), [this, &context, axes](int index) {
        const Axis2D chosen = axes[std::size_t(index) % axes.size()];
        updateKind(context, [chosen](const SpacerTool& t) { return t.withAxis(chosen); });
      }));
  return controls;
}

// Shows the component's name and, when there is one, a button that removes it. Choosing a
// component is not possible from this row.
std::vector<QWidget*> StampToolSelection::buildProperties(SelectionContext& context) {
  // Outside editing there is nothing to show, not even the common rows.
  if (!context.host.state()) return {};
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  const StampTool tool = first();
  controls.push_back(gapRow(context.parent, 16));
  auto* row = new VireoListTile(context.texts().component(), context.parent);
  row->setObjectName(QStringLiteral("stampComponent"));
  row->setSubtitle(tool.component() ? tool.component()->name() : context.texts().notSet());
  // The first tool alone decides whether the button exists, while a click clears the component of
  // the selected stamp tools together.
  if (tool.component()) {
    auto* clear = new QToolButton(row);
    clear->setObjectName(QStringLiteral("stampComponentDelete"));
    clear->setAutoRaise(true);
    clear->setToolTip(context.texts().delete_());
    clear->setIcon(iconOf(iconGlyph("property.delete"), clear->palette().color(QPalette::Text), 20, "x"));
    // An empty optional stands for no component, the same state that the subtitle above shows as
    // not set.
    QObject::connect(clear, &QToolButton::clicked, clear, [this, &context] {
      updateKind(context, [](const StampTool& t) { return t.withComponent(std::nullopt); });
    });
    row->setTrailing(clear);
  }
  controls.push_back(row);
  return controls;
}

// Adds one drop-down for the import type. Entries, current index and handler share the order of
// allImportTypeValues, so an index means the same kind in all three.
std::vector<QWidget*> AssetToolSelection::buildProperties(SelectionContext& context) {
  std::vector<QWidget*> controls = ToolSelection::buildProperties(context);
  // All ten kinds, whatever this system can import.
  const std::vector<ImportType>& types = allImportTypeValues();
  controls.push_back(panelChoice(
      context.parent, QStringLiteral("assetImportType"), context.texts().type(),
      choiceEntriesOf(
          types, [&context](ImportType t) { return localizedName(t, context.parent); },
          [](ImportType t) { return importTypeIcon(t); }),
      choiceIndexOf(types, first().importType()), [this, &context, types](int index) {
        const ImportType chosen = types[std::size_t(index) % types.size()];
        updateKind(context, [chosen](const AssetTool& t) { return t.withImportType(chosen); });
      }));
  return controls;
}

}  // namespace quillet
