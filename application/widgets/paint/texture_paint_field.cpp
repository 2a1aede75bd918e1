/*
 * Builds the editor's controls from the paint in value_ and replaces them as a whole instead of
 * updating them one by one. A control's handler derives a new paint, from value_ or from the
 * gradient it captured, and sends it through report to the owner. The field itself still shows the
 * old paint at that point; the new one appears when the owner passes it to setValue, which stores
 * it and runs rebuild. Crossing the narrow width rebuilds too. What has to outlast a rebuild, such
 * as the opened stop entries, is therefore kept in members and not in the controls.
 */
#include <application/widgets/paint/texture_paint_field.h>

#include <application/i18n/app_localizations.h>
#include <application/widgets/plain_text.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/offset_list_tile.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The width below which the kind picker gets a row of its own: 479 is narrow, 480 is not.
constexpr int kNarrowPaintField = 480;

// A segmented choice of exactly one: checkable buttons in an exclusive group.
QWidget* paintSegments(const QStringList& labels, const QStringList& names, int selected, QWidget* parent,
                       std::function<void(int)> chosen) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The group is a child of the row and the row is also the context of the connection below, so
  // all of it goes when a rebuild deletes the row.
  auto* group = new QButtonGroup(row);
  group->setExclusive(true);
  for (int i = 0; i < labels.size(); ++i) {
    auto* button = new QPushButton(labels[i], row);
    button->setObjectName(names[i]);
    button->setCheckable(true);
    button->setChecked(i == selected);
    button->setProperty("vireoVariant", QStringLiteral("segmented"));
    // The button's position becomes its id, which is what the handler receives. Labels and names
    // must run in parallel, and callers must map ids in the order of their labels.
    group->addButton(button, i);
    layout->addWidget(button);
  }
  // idClicked follows clicks and not setChecked, so preselecting a segment reports nothing. It
  // also comes when the segment already checked is clicked again.
  QObject::connect(group, &QButtonGroup::idClicked, row, [chosen = std::move(chosen)](int id) { chosen(id); });
  return row;
}

// The numbers are minimum, maximum, step, digits and reset value: 0, 50, 1, 2, 0 for the blur
// means 0 to 50 in steps of 1, two decimals, default 0. Only changeEnded is passed on. A report
// can lead to setValue, which replaces this slider, so reporting during a drag would take the
// slider away under the pointer.
ExactSlider* paintSlider(const QString& header, const QString& name, double value, double min, double max, double step,
                         int digits, double reset, QWidget* parent, std::function<void(double)> ended) {
  ExactSliderOptions options;
  options.header = header;
  options.min = min;
  options.max = max;
  options.step = step;
  options.fractionDigits = digits;
  options.defaultValue = reset;
  options.clamp = true;
  auto* slider = new ExactSlider(value, options, parent);
  slider->setObjectName(name);
  QObject::connect(slider, &ExactSlider::changeEnded, parent, [ended = std::move(ended)](double v) { ended(v); });
  return slider;
}

OffsetListTile* paintOffsetTile(const QString& title, const QString& name, QPointF value, QWidget* parent,
                                std::function<void(QPointF)> changed) {
  OffsetListTileOptions options;
  options.title = title;
  options.fractionDigits = 2;
  // Off for the same reason as with the sliders: a report may replace this tile while it is being
  // edited.
  options.liveUpdate = false;
  auto* tile = new OffsetListTile(value, options, parent);
  tile->setObjectName(name);
  QObject::connect(tile, &OffsetListTile::valueChanged, parent,
                   [changed = std::move(changed)](QPointF point) { changed(point); });
  return tile;
}

QLabel* paintLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // QLabel guesses the format by default, so a title that looks like markup would be rendered as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// The layout must exist before rebuild, which adds the content to it. narrow_ is still false here,
// so the first build has the wide form, and the first resize event corrects it if needed.
TexturePaintField::TexturePaintField(ElementPaint value, QString title, std::function<void(ElementPaint)> onChanged,
                                     TexturePaintFieldContext context, QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      title_(std::move(title)),
      onChanged_(std::move(onChanged)),
      context_(std::move(context)) {
  setObjectName(QStringLiteral("texturePaintField"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// Does not call onChanged_, so the owner can call it from inside that callback without starting a
// loop. It rebuilds even when the paint is equal to the old one.
void TexturePaintField::setValue(ElementPaint value) {
  value_ = std::move(value);
  rebuild();
}

void TexturePaintField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = event->size().width() < kNarrowPaintField;
  // Rebuilds only when the threshold is crossed: going from 500 to 470 rebuilds, from 470 to 300
  // does not. Otherwise each step of a window resize would recreate all controls.
  if (narrow != narrow_) {
    narrow_ = narrow;
    rebuild();
  }
}

// Leaves value_ untouched: if the owner does not answer with setValue, the next edit starts from
// the old paint again. Without a callback the change is dropped.
void TexturePaintField::report(ElementPaint paint) {
  if (onChanged_) onChanged_(std::move(paint));
}

QWidget* TexturePaintField::buildColorField(const QString& label, SRGBColor shown,
                                            std::function<void(SRGBColor)> onChanged) {
  // The colour is shown opaque because alpha has sliders of its own, so what comes back carries no
  // useful alpha and the handlers must restore the old one. The field starts as a child of
  // content_, which must exist by now; the layout it is added to moves it to its final parent.
  auto* field = new ColorField({.value = shown.withValues({}, {}, {}, 255),
                                .title = label,
                                .onChanged = std::move(onChanged),
                                .paletteChooser = context_.paletteChooser},
                               content_);
  field->setToolTip(label);
  return field;
}

// Handlers that use value_ read it when they run. Those of the gradient editor hold copies of the
// gradient, which stay right because each new value comes with a rebuild and so with new handlers.
void TexturePaintField::rebuild() {
  // Null on the first call, which comes from the constructor.
  if (content_) {
    // Deleted later: the change may come from one of its own controls. Out
    // of the field at once, so only the new controls are its children.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  // Comes before the builders below, as they create their widgets under content_.
  content_ = new QWidget(this);
  layout_->addWidget(content_);
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const PaintKind kind = paintKindOf(value_);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 0, 16, 0);
  auto* title = paintLabel(title_, content_);
  title->setObjectName(QStringLiteral("paintTitle"));
  header->addWidget(title, 1);
  QWidget* picker = paintSegments(
      {l.solidColor(), l.image(), l.svg(), l.gradient()},
      {QStringLiteral("kind_solid"), QStringLiteral("kind_image"), QStringLiteral("kind_svg"),
       QStringLiteral("kind_gradient")},
      kind == PaintKind::solid   ? 0
      : kind == PaintKind::image ? 1
      : kind == PaintKind::svg   ? 2
                                 : 3,
      content_, [this](int id) {
        // This order is that of the segments and differs from the enum's: id 1 is the image,
        // whereas the enum's second value is gradient. A cast from the id would pick the wrong
        // kind, and a new segment needs its place in both lists and in the selection above.
        static const PaintKind kinds[] = {PaintKind::solid, PaintKind::image, PaintKind::svg, PaintKind::gradient};
        // Opaque white when the owner gives no default colour.
        const SRGBColor fallback = context_.defaultColor ? context_.defaultColor() : SRGBColor(0xFFFFFFFF);
        report(paintOfKind(value_, kinds[id], fallback));
      });
  picker->setObjectName(QStringLiteral("paintKindPicker"));
  column->addLayout(header);
  if (narrow_) {
    auto* own = new QHBoxLayout();
    own->setContentsMargins(16, 0, 16, 0);
    own->addWidget(picker, 1);
    column->addLayout(own);
  } else {
    header->addWidget(picker);
  }

  // A gradient has its colours in the stops, so it gets the gradient editor in place of the single
  // colour field. For an image or SVG that field edits the tint.
  if (auto gradient = value_.as<GradientElementPaint>()) {
    column->addWidget(buildGradientEditor(gradient->gradient()));
  } else {
    const QString label = kind == PaintKind::solid ? VireoLocalizations::of(this).color() : l.tint();
    column->addWidget(buildColorField(label, value_.previewColor(),
                                      [this](SRGBColor color) { report(paintWithColor(value_, color)); }));
  }
  // Shown for a gradient too, next to the alpha of each stop. The cast drops any fraction, though
  // the slider is set to whole steps.
  column->addWidget(paintSlider(l.alpha(), QStringLiteral("alphaSlider"), value_.previewColor().a(), 0, 255, 1, 0, 255,
                                content_, [this](double v) { report(value_.withAlpha(std::int64_t(v))); }));
  column->addWidget(paintSlider(l.blur(), QStringLiteral("blurSlider"), value_.blur(), 0, 50, 1, 2, 0, content_,
                                [this](double v) { report(paintWithBlur(value_, v)); }));

  if (kind == PaintKind::image || kind == PaintKind::svg) {
    const bool image = kind == PaintKind::image;
    // The casts are dereferenced without a test, which relies on kind matching the type held in
    // value_. Only the chosen side of each conditional is evaluated, so the cast to the other type
    // is never dereferenced.
    const QString source = image ? value_.as<ImageElementPaint>()->source() : value_.as<SvgElementPaint>()->source();
    const double scale = image ? value_.as<ImageElementPaint>()->scale() : value_.as<SvgElementPaint>()->scale();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 0, 16, 0);
    auto* texts = new QVBoxLayout();
    texts->addWidget(paintLabel(image ? l.image() : l.svg(), content_));
    // Shortens a long path to the room left, so the path does not push the import button out of
    // the row.
    auto* subtitle = new ElidedLabel(content_);
    subtitle->setObjectName(QStringLiteral("sourceLabel"));
    subtitle->setFullText(source.isEmpty() ? (image ? l.noImageSelected() : l.noSvgSelected()) : source);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* import = new QPushButton(l.import(), content_);
    import->setObjectName(QStringLiteral("importButton"));
    import->setProperty("vireoVariant", QStringLiteral("filled"));
    connect(import, &QPushButton::clicked, this, [this, kind] { importPattern(kind); });
    row->addWidget(import);
    column->addLayout(row);
    // The reset value is 1, while a newly imported pattern starts at 0.25 (see importPattern).
    column->addWidget(paintSlider(image ? l.imageScale() : l.svgScale(), QStringLiteral("scaleSlider"), scale, 0.1, 8,
                                  0.1, 2, 1, content_, [this](double v) { report(paintWithScale(value_, v)); }));
  }
}

// The path may arrive after the field has been deleted, hence the guarded pointer in the callback.
// If the callback never runs, the paint stays as it was.
void TexturePaintField::importPattern(PaintKind kind) {
  if (!context_.importTexture) return;
  QPointer<TexturePaintField> self(this);
  context_.importTexture(kind, this, [self, kind](QString path) {
    if (!self) return;
    // Read when the path arrives, not when the import starts, so a tint or blur edited in between
    // is kept. The new paint is complete before report runs, and the reference is not used after
    // it, as the owner may replace value_ there.
    const ElementPaint& old = self->value_;
    // The kind is the one the import was started for, even if the field shows another by now. The
    // old scale is not carried over.
    if (kind == PaintKind::image)
      self->report(ImageElementPaint({.source = path, .tint = old.previewColor(), .scale = 0.25, .blur = old.blur()}));
    else
      self->report(SvgElementPaint({.source = path, .tint = old.previewColor(), .scale = 0.25, .blur = old.blur()}));
  });
}

// The paint is built anew around the gradient, so the blur has to be copied or each gradient edit
// would lose it.
void TexturePaintField::reportGradient(const ElementGradient& gradient) {
  report(GradientElementPaint({.gradient = gradient, .blur = value_.blur()}));
}

// The handlers outlive this call and so capture the gradient by value, never the reference passed
// in.
QWidget* TexturePaintField::buildGradientEditor(const ElementGradient& gradient) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* editor = new QWidget(content_);
  editor->setObjectName(QStringLiteral("gradientEditor"));
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(0, 0, 0, 0);
  auto* typeRow = new QHBoxLayout();
  typeRow->setContentsMargins(16, 0, 16, 0);
  typeRow->addWidget(paintLabel(l.gradientType(), editor), 1);
  const GradientKind kind = gradientKindOf(gradient);
  typeRow->addWidget(paintSegments({l.linear(), l.radial()},
                                   {QStringLiteral("gradient_linear"), QStringLiteral("gradient_radial")},
                                   kind == GradientKind::linear ? 0 : 1, editor, [this, gradient](int id) {
                                     const GradientKind chosen = id == 0 ? GradientKind::linear : GradientKind::radial;
                                     // A click on the segment already checked arrives here as
                                     // well; without the test it would report a change that is
                                     // none.
                                     if (chosen != gradientKindOf(gradient))
                                       reportGradient(gradientOfKind(gradient, chosen));
                                   }));
  column->addLayout(typeRow);

  if (auto linear = gradient.as<LinearElementGradient>()) {
    column->addWidget(paintOffsetTile(l.start(), QStringLiteral("startTile"), linear->start(), editor,
                                      [this, g = *linear](QPointF p) { reportGradient(g.withStart(p)); }));
    column->addWidget(paintOffsetTile(l.end(), QStringLiteral("endTile"), linear->end(), editor,
                                      [this, g = *linear](QPointF p) { reportGradient(g.withEnd(p)); }));
  } else if (auto radial = gradient.as<RadialElementGradient>()) {
    const RadialElementGradient g = *radial;
    column->addWidget(paintOffsetTile(l.center(), QStringLiteral("centerTile"), g.center(), editor,
                                      [this, g](QPointF p) { reportGradient(g.withCenter(p)); }));
    column->addWidget(paintSlider(l.radius(), QStringLiteral("radiusSlider"), g.radius(), 0, 2, 0.1, 2, 0.5, editor,
                                  [this, g](double v) { reportGradient(g.withRadius(v)); }));
    auto* focal = new QCheckBox(l.focalPoint(), editor);
    focal->setObjectName(QStringLiteral("focalSwitch"));
    focal->setToolTip(l.useOffCenterStartPoint());
    // Set before toggled is connected. The other way round, showing a gradient with a focal point
    // would report a change in the middle of rebuild.
    focal->setChecked(g.focal().has_value());
    connect(focal, &QCheckBox::toggled, this, [this, g](bool on) { reportGradient(withFocalPoint(g, on)); });
    auto* focalRow = new QHBoxLayout();
    focalRow->setContentsMargins(16, 0, 16, 0);
    focalRow->addWidget(focal);
    column->addLayout(focalRow);
    // These two controls appear or go with the rebuild that follows the check box, not in its
    // handler. The radius can be missing even when the point is set, and then shows as 0.
    if (g.focal()) {
      column->addWidget(paintOffsetTile(l.focal(), QStringLiteral("focalTile"), *g.focal(), editor,
                                        [this, g](QPointF p) { reportGradient(g.withFocal(p)); }));
      column->addWidget(paintSlider(l.focalRadius(), QStringLiteral("focalRadiusSlider"), g.focalRadius().value_or(0),
                                    0, 2, 0.1, 2, 0, editor,
                                    [this, g](double v) { reportGradient(g.withFocalRadius(v)); }));
    }
  }
  column->addWidget(buildStopsEditor(gradient));
  return editor;
}

QWidget* TexturePaintField::buildStopsEditor(const ElementGradient& gradient) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* section = new QWidget(content_);
  section->setObjectName(QStringLiteral("stopsEditor"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  auto* toggle = new QToolButton(section);
  toggle->setObjectName(QStringLiteral("colorStops"));
  toggle->setText(l.colorStops());
  toggle->setCheckable(true);
  toggle->setChecked(stopsOpen_);
  toggle->setArrowType(stopsOpen_ ? Qt::DownArrow : Qt::RightArrow);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setAutoRaise(true);
  column->addWidget(toggle);
  auto* body = new QWidget(section);
  body->setVisible(stopsOpen_);
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(0, 0, 0, 0);
  // Folding is a matter of view and reports nothing. The member records it so that the next
  // rebuild starts in the same state.
  connect(toggle, &QToolButton::toggled, this, [this, toggle, body](bool open) {
    stopsOpen_ = open;
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    body->setVisible(open);
  });

  // A gradient without stops still shows entries, those of the default pair. Editing one of them
  // stores the whole pair in the gradient.
  const List<ElementGradientStop> stops = effectiveStops(gradient.stops());
  for (int index = 0; index < int(stops.size()); ++index) list->addWidget(buildStopEntry(gradient, stops, index, body));
  auto* add = new QPushButton(l.addStop(), body);
  add->setObjectName(QStringLiteral("addStop"));
  add->setProperty("vireoVariant", QStringLiteral("outlined"));
  // addStop gets the gradient's own list, not the effective one, and fills in the default pair
  // itself.
  connect(add, &QPushButton::clicked, this,
          [this, gradient] { reportGradient(gradient.withStops(addStop(gradient.stops()))); });
  auto* addRow = new QHBoxLayout();
  addRow->setContentsMargins(16, 0, 16, 0);
  addRow->addStretch(1);
  addRow->addWidget(add);
  list->addLayout(addRow);
  column->addWidget(body);
  return section;
}

// One stop: its header (opens its fields; removes it while more than two
// remain), then its colour, offset and alpha.
QWidget* TexturePaintField::buildStopEntry(const ElementGradient& gradient, const List<ElementGradientStop>& stops,
                                           int index, QWidget* body) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const ElementGradientStop stop = stops[std::size_t(index)];
  auto* entry = new QWidget(body);
  // The object name counts from 0, the visible title from 1: the entry stop0 at offset 0.125 is
  // titled as number 1 with 13%.
  entry->setObjectName(QStringLiteral("stop%1").arg(index));
  auto* entryColumn = new QVBoxLayout(entry);
  entryColumn->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout();
  head->setContentsMargins(16, 0, 8, 0);
  auto* expand = new QToolButton(entry);
  expand->setObjectName(QStringLiteral("stopHeader"));
  const bool open = openStops_.contains(index);
  expand->setText(QStringLiteral("%1 %2  %3").arg(l.stop()).arg(index + 1).arg(stopPercentText(stop.offset())));
  expand->setCheckable(true);
  // Set before toggled is connected below; otherwise each rebuild would append an index that
  // openStops_ already holds.
  expand->setChecked(open);
  expand->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  expand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  expand->setAutoRaise(true);
  head->addWidget(expand, 1);
  if (stops.size() > 2) {
    auto* remove = new QToolButton(entry);
    remove->setObjectName(QStringLiteral("removeStop"));
    // The strokes form a bin: the lid, the two slanted sides of its handle and the tapering body,
    // left open at the top where the lid runs.
    remove->setIcon(KitIcons::drawn(
        [](QPainter& p, QColor) {
          p.drawLine(QPointF(4, 6), QPointF(20, 6));
          p.drawLine(QPointF(9, 6), QPointF(10, 3));
          p.drawLine(QPointF(15, 6), QPointF(14, 3));
          p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
        },
        palette().color(QPalette::ButtonText)));
    remove->setToolTip(AppLocalizations::of(this).remove());
    connect(remove, &QToolButton::clicked, this, [this, gradient, stops, index] {
      // Removal shifts the later stops down: with 1 and 2 open and stop 0 removed, index 2 would
      // point past the former stop 2, now at 1. All entries are closed instead, and before the
      // report, since that may rebuild at once and read this list.
      openStops_.clear();
      reportGradient(gradient.withStops(removeStop(stops, index)));
    });
    head->addWidget(remove);
  }
  entryColumn->addLayout(head);
  // Built before the connection below, whose handler needs the pointer to show and hide it.
  QWidget* inner = buildStopFields(gradient, stops, index, open, entry);
  entryColumn->addWidget(inner);
  connect(expand, &QToolButton::toggled, this, [this, expand, inner, index](bool on) {
    expand->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    inner->setVisible(on);
    if (on) {
      openStops_.push_back(index);
    } else {
      openStops_.removeAll(index);
    }
  });
  return entry;
}

// Each handler changes one property of its copy of the stop, puts that into the captured effective
// stops and reports the gradient with the new list.
QWidget* TexturePaintField::buildStopFields(const ElementGradient& gradient, const List<ElementGradientStop>& stops,
                                            int index, bool open, QWidget* entry) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const ElementGradientStop stop = stops[std::size_t(index)];
  auto withStops = [gradient](const List<ElementGradientStop>& next) { return gradient.withStops(next); };
  auto* inner = new QWidget(entry);
  inner->setVisible(open);
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(0, 0, 0, 0);
  // The colour field works with opaque colours, so the stop's alpha is put back: red picked for a
  // stop of alpha 128 goes out as red with 128.
  innerColumn->addWidget(buildColorField(
      VireoLocalizations::of(this).color(), stop.color(), [this, stops, index, stop, withStops](SRGBColor color) {
        reportGradient(withStops(changeStop(stops, index, stop.withColor(withAlphaOf(color, stop.color())))));
      }));
  // Resets to 0 for the first stop and to 1 for the others, including those in the middle.
  // changeStop sorts by offset, so a stop can change its number: of stops at 0, 0.5 and 1, the
  // first moved to 0.7 becomes the second.
  innerColumn->addWidget(paintSlider(l.offset(), QStringLiteral("offsetSlider"), stop.offset(), 0, 1, 0.1, 2,
                                     index == 0 ? 0 : 1, inner, [this, stops, index, stop, withStops](double v) {
                                       reportGradient(withStops(changeStop(stops, index, stop.withOffset(v))));
                                     }));
  innerColumn->addWidget(paintSlider(
      l.alpha(), QStringLiteral("stopAlphaSlider"), stop.color().a(), 0, 255, 1, 0, 255, inner,
      [this, stops, index, stop, withStops](double v) {
        reportGradient(withStops(changeStop(stops, index, stop.withColor(withAlphaValue(stop.color(), v)))));
      }));
  return inner;
}

}  // namespace quillet
