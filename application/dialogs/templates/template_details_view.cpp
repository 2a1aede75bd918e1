/*
 * Shows one template and reports through onCreate_ when a document should be made from it. The
 * outer widgets, the area tile and the form are built once in the constructor, while rebuild()
 * remakes only the info part for each template. The area choice lives in createAreas_ and
 * areaConfig_, separate from offersArea_, which says whether the current template allows it.
 * handleCreate() combines the three when the button is pressed.
 */
#include <application/dialogs/templates/template_details_view.h>

#include <application/dialogs/templates/template_actions.h>
#include <application/dialogs/templates/template_entries.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/widgets/option_button.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/page/document_page.h>
#include <material_vireo/look/scaled_font.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Looks at the first page only, the one templateAreasEvent() also takes its areas from.
bool templateHasAreas(const NoteData& templ) {
  // Unreadable: offer the area, which only the new document gets.
  const std::optional<DocumentPage> page = templateFirstPage(templ);
  return page && !page->areas().empty();
}

// A row with one button per tool of the template. The buttons are not connected to anything here;
// they show icon and name. A template without info gives an empty row.
QWidget* templateToolStrip(const NoteData& templ, QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName(QStringLiteral("templateTools"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(4);
  std::optional<DocumentInfo> info;
  try {
    info = templ.getInfo();
  } catch (...) {
    // An info entry that cannot be read shows no tools.
  }
  if (info) {
    const QColor tint = VireoTheme::of(parent).scheme.onSurfaceVariant;
    for (const Tool& tool : info->tools()) {
      auto* button = new OptionButton(tool.name(), iconOf(toolIcon(tool), tint, 24, toolFallbackLetter(tool)), strip);
      button->setObjectName(QStringLiteral("templateTool"));
      button->setFixedSize(40, 40);
      row->addWidget(button);
    }
  }
  // Takes the spare width, so the buttons stay together at the start of the row.
  row->addStretch(1);
  return strip;
}

}  // namespace

TemplateDetailsView::TemplateDetailsView(NoteData templ, std::function<void(std::optional<Area>)> onCreate,
                                         bool isDesktop, bool showThumbnails, QWidget* parent)
    : QWidget(parent),
      template_(std::move(templ)),
      onCreate_(std::move(onCreate)),
      isDesktop_(isDesktop),
      showThumbnails_(showThumbnails) {
  setObjectName(QStringLiteral("templateDetailsView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Made without a parent: the scroll area takes ownership in the wide layout, and the narrow one
  // sets the parent itself.
  content_ = new QWidget;
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(8, 8, 8, 8);
  if (isDesktop_) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content_);
    column->addWidget(scroll, 1);
  } else {
    content_->setParent(this);
    column->addWidget(content_);
  }
  info_ = new QWidget(content_);
  infoLayout_ = new QVBoxLayout(info_);
  infoLayout_->setContentsMargins(0, 0, 0, 0);
  contentLayout_->addWidget(info_);
  // Made once: the choice and the form carry over from template to template.
  const AppLocalizations& l = AppLocalizations::of(parent);
  areaTile_ = new QCheckBox(l.createAreas(), content_);
  areaTile_->setObjectName(QStringLiteral("createAreas"));
  connect(areaTile_, &QCheckBox::toggled, this, &TemplateDetailsView::setCreateAreas);
  contentLayout_->addWidget(areaTile_);
  // The form reports each change here, and the last report is what handleCreate() uses. Until the
  // first report areaConfig_ is empty.
  areaForm_ = new AreasInitializationView(
      {.onChanged = [this](const AreaConfig& config) { areaConfig_ = config; }, .initialName = l.areaIndex(1)}, content_);
  areaForm_->setVisible(false);
  contentLayout_->addWidget(areaForm_);
  contentLayout_->addStretch(1);
  create_ = new QPushButton(VireoLocalizations::of(parent).create(), this);
  create_->setObjectName(QStringLiteral("createFromTemplate"));
  create_->setProperty("vireoFilled", true);
  // In the pane Enter creates, also from the search field.
  if (isDesktop_) create_->setDefault(true);
  connect(create_, &QPushButton::clicked, this, &TemplateDetailsView::handleCreate);
  column->addWidget(create_);
  // Last, because it fills infoLayout_ and sets the visibility of the tile and the form made
  // above.
  rebuild();
}

void TemplateDetailsView::setTemplate(NoteData templ) {
  template_ = std::move(templ);
  rebuild();
}

void TemplateDetailsView::rebuild() {
  // takeAt() hands over the layout item but not its widget, so both are released here. The widget
  // is hidden at once and deleted later, which keeps old and new rows from showing together and
  // spares a widget whose event may still be running.
  while (QLayoutItem* item = infoLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& l = AppLocalizations::of(this);
  // A template without metadata reads as a blank one.
  const FileMetadata metadata = template_.getMetadata().value_or(FileMetadata({.type = NoteFileType::template_}));
  // The narrow layout leaves out thumbnail and name, since the bottom sheet around it shows both
  // in its own header.
  if (isDesktop_) {
    auto* thumbnail = templateThumbnailBox(template_, showThumbnails_, 300, info_);
    infoLayout_->addWidget(thumbnail, 0, Qt::AlignHCenter);
    auto* name = new QLabel(metadata.name(), info_);
    name->setObjectName(QStringLiteral("templateName"));
    // The name comes from the template's file; as plain text, a name such as "<b>x</b>" is shown
    // as written and not rendered.
    name->setTextFormat(Qt::PlainText);
    QFont heading = name->font();
    heading = scaledFont(heading, 1.4);
    name->setFont(heading);
    infoLayout_->addWidget(name);
  }
  // One tile per text, in this order; a template with only a directory gets just the directory
  // tile.
  for (const auto& [title, value, objectName] :
       {std::tuple{l.description(), metadata.description(), "templateDescription"},
        std::tuple{l.directory(), metadata.directory(), "templateDirectory"},
        std::tuple{l.fileName(), metadata.fileName(), "templateFileName"}}) {
    if (value.isEmpty()) continue;
    auto* tile = new VireoListTile(title, info_);
    tile->setObjectName(QString::fromLatin1(objectName));
    tile->setSubtitle(value);
    infoLayout_->addWidget(tile);
  }
  auto* tools = new VireoListTile(l.tools(), info_);
  tools->setObjectName(QStringLiteral("templateToolsTile"));
  tools->setSubtitleWidget(templateToolStrip(template_, tools));
  infoLayout_->addWidget(tools);
  auto* divider = new QFrame(info_);
  divider->setFrameShape(QFrame::HLine);
  infoLayout_->addWidget(divider);
  // Worked out before the two visibility calls that use it. createAreas_ is left alone: with the
  // box ticked, a template with its own areas hides the form, and the next one without areas shows
  // it again.
  offersArea_ = !templateHasAreas(template_);
  areaTile_->setVisible(offersArea_);
  areaForm_->setVisible(offersArea_ && createAreas_);
}

// Runs both from the checkbox signal and from direct calls. A direct call changes the box, whose
// signal enters here again with the same value; the comparison then finds no difference and the
// recursion ends.
void TemplateDetailsView::setCreateAreas(bool expanded) {
  createAreas_ = expanded;
  if (areaTile_->isChecked() != expanded) areaTile_->setChecked(expanded);
  areaForm_->setVisible(offersArea_ && expanded);
}

void TemplateDetailsView::handleCreate() {
  std::optional<Area> area;
  // A template with areas of its own takes none: the tile is hidden then.
  if (createAreas_ && offersArea_) {
    // The form has reported no configuration, so creation stops with a message instead of making
    // an area with invented values.
    if (!areaConfig_) {
      showSnackBar(this, AppLocalizations::of(this).error(), 4000);
      return;
    }
    area = Area({.name = areaConfig_->name,
                 .width = areaConfig_->width,
                 .height = areaConfig_->height,
                 .position = QPointF(0, 0),
                 .isInitial = true});
  }
  // An empty area means that none was asked for or that the template brings its own.
  if (onCreate_) onCreate_(area);
}

}  // namespace quillet
