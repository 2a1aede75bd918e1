/*
 * Builds the three-tab editor of a pattern texture and keeps its controls and the texture in step.
 * An edit of a slider or colour makes a whole new texture from the current one and goes through
 * change, which stores it, refreshes the controls and then reports it to the owner. A texture set
 * by the owner refreshes the controls without a report. Sliders are matched to values by tab and
 * position alone, so the table in textureTabControls and the rows in showTexture must keep the
 * same order.
 */
#include <application/dialogs/texture_view.h>

#include <application/i18n/app_localizations.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillet {

namespace {

// The most lines of one family in a group, and the widest stroke: beyond them
// a tile of lines is no longer a pattern, only work for the painter.
constexpr double kMaxCount = 20;
// Shared by the stroke sliders and enteredStroke, so dragging and typing obey the same limits. A
// family of lines is switched off by a count of 0, since a stroke cannot reach 0.
constexpr double kMinStroke = 0.1, kMaxStroke = 50;

// The x fields and width belong to the vertical tab, the y fields and height to the horizontal
// one.
enum class Field { width, height, xCount, yCount, xSpace, ySpace, xStroke, yStroke, colorAlpha, xAlpha, yAlpha };

// Replaces the top byte and keeps the three colour bytes: 0x80112233 with alpha 255 becomes
// 0xFF112233. The alpha must fit in one byte, as the shift drops any higher bits.
SRGBColor withAlpha(SRGBColor color, std::uint32_t alpha) {
  return SRGBColor((color.value() & 0x00FFFFFFu) | (alpha << 24));
}

// A slider of a tab, with its range, its reset value and its decimals.
struct TextureControl {
  Field field;
  QString label;
  double min, max, reset;
  int decimals;
};

// The background's alpha; each family of lines' alpha, size, count, space and
// stroke.
std::array<std::vector<TextureControl>, 3> textureTabControls(const AppLocalizations& texts) {
  // The order within each tab is the order of its sliders, which showTexture fills by index. The
  // reset values of counts, strokes and alphas equal what the entered functions return for a value
  // that is not finite: 1, 0.5 and 255.
  return {{
      {{Field::colorAlpha, texts.alpha(), 0, 255, 255, 0}},
      {{Field::xAlpha, texts.alpha(), 0, 255, 255, 0},
       {Field::width, texts.width(), 0, 500, 0, 2},
       {Field::xCount, texts.count(), 0, kMaxCount, 1, 0},
       {Field::xSpace, texts.space(), 0, 500, 0, 2},
       {Field::xStroke, texts.strokeWidth(), kMinStroke, kMaxStroke, 0.5, 2}},
      {{Field::yAlpha, texts.alpha(), 0, 255, 255, 0},
       {Field::height, texts.height(), 0, 500, 0, 2},
       {Field::yCount, texts.count(), 0, kMaxCount, 1, 0},
       {Field::ySpace, texts.space(), 0, 500, 0, 2},
       {Field::yStroke, texts.strokeWidth(), kMinStroke, kMaxStroke, 0.5, 2}},
  }};
}

ExactSlider* textureSlider(const TextureControl& control, QWidget* page) {
  // The 0 is only a start value: the constructor ends with showTexture, which sets the real one.
  return new ExactSlider(0,
                         {.label = QString(),
                          .fractionDigits = control.decimals,
                          .header = control.label,
                          .min = control.min,
                          .max = control.max,
                          .defaultValue = control.reset,
                          .step = 1,
                          .fieldWidth = 80},
                         page);
}

// The texture with one field as entered.
PatternTexture textureWithField(const PatternTexture& texture, Field field, double v) {
  // Counts, strokes and alphas pass through their limits here, while sizes and spaces are taken as
  // entered. With no default case, compilers can warn when a new field is not handled.
  switch (field) {
    case Field::width: return texture.withBoxWidth(v);
    case Field::height: return texture.withBoxHeight(v);
    case Field::xCount: return texture.withBoxXCount(TextureView::enteredCount(v));
    case Field::yCount: return texture.withBoxYCount(TextureView::enteredCount(v));
    case Field::xSpace: return texture.withBoxXSpace(v);
    case Field::ySpace: return texture.withBoxYSpace(v);
    case Field::xStroke: return texture.withBoxXStroke(TextureView::enteredStroke(v));
    case Field::yStroke: return texture.withBoxYStroke(TextureView::enteredStroke(v));
    case Field::colorAlpha: return texture.withBoxColor(withAlpha(texture.boxColor(), TextureView::enteredAlpha(v)));
    case Field::xAlpha: return texture.withBoxXColor(withAlpha(texture.boxXColor(), TextureView::enteredAlpha(v)));
    case Field::yAlpha: return texture.withBoxYColor(withAlpha(texture.boxYColor(), TextureView::enteredAlpha(v)));
  }
  return texture;
}

}  // namespace

std::int64_t TextureView::enteredCount(double value) {
  // Tested first because NaN passes through round and clamp, and converting it to an integer is
  // undefined. Otherwise 2.5 becomes 3, -4 becomes 0 and 35 becomes 20.
  if (!std::isfinite(value)) return 1;
  return std::int64_t(std::clamp(std::round(value), 0.0, kMaxCount));
}

double TextureView::enteredStroke(double value) {
  if (!std::isfinite(value)) return 0.5;
  // Fractions are kept, unlike for counts: 0 becomes 0.1, 2.75 stays and 80 becomes 50.
  return std::clamp(value, kMinStroke, kMaxStroke);
}

std::uint32_t TextureView::enteredAlpha(double value) {
  if (!std::isfinite(value)) return 255;
  // Its fraction dropped, then kept within one byte.
  return std::uint32_t(std::clamp(std::trunc(value), 0.0, 255.0));
}

TextureView::TextureView(PatternTexture texture, TextureViewOptions options, QWidget* parent)
    : QWidget(parent), texture_(std::move(texture)), options_(std::move(options)) {
  setObjectName(QStringLiteral("textureView"));
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("textureTabs"));
  tabs_->addTab(texts.background());
  tabs_->addTab(texts.vertical());
  tabs_->addTab(texts.horizontal());
  layout->addWidget(tabs_);

  const auto controls = textureTabControls(texts);
  for (int tab = 0; tab < 3; ++tab) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 8);
    colors_[tab] = buildTabColor(tab, page);
    column->addWidget(colors_[tab]);
    for (const TextureControl& control : controls[std::size_t(tab)]) {
      ExactSlider* slider = textureSlider(control, page);
      // The field is captured by value, but texture_ is read when the slider moves, so each edit
      // builds on all earlier ones.
      connect(slider, &ExactSlider::valueChanged, this,
              [this, field = control.field](double v) { change(textureWithField(texture_, field, v)); });
      column->addWidget(slider);
      sliders_[tab].push_back(slider);
    }
    column->addStretch(options_.expanded ? 1 : 0);
    // Comes after the column is filled, since a scroll area expects its widget to have its layout
    // when it is handed over.
    QWidget* shown = placeTab(page);
    layout->addWidget(shown, options_.expanded ? 1 : 0);
    pages_.push_back(shown);
  }
  // Connected only now, because adding the first tab already emits currentChanged, when no page
  // exists yet. The first page is therefore shown by hand.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
  showTab(0);
  showTexture();
}

// The tab's colour: the picked colour's channels under the field's own alpha.
ColorField* TextureView::buildTabColor(int tab, QWidget* page) {
  return new ColorField({.title = VireoLocalizations::of(this).color(),
                         .onChanged =
                             [this, tab](SRGBColor picked) {
                               // The field shows colours fully opaque, so the picked alpha says
                               // nothing and the stored one is kept: 0xFF112233 picked over
                               // 0x40FFFFFF gives 0x40112233.
                               const auto keep = [&](SRGBColor old) { return withAlpha(picked, old.a()); };
                               if (tab == 0) change(texture_.withBoxColor(keep(texture_.boxColor())));
                               if (tab == 1) change(texture_.withBoxXColor(keep(texture_.boxXColor())));
                               if (tab == 2) change(texture_.withBoxYColor(keep(texture_.boxYColor())));
                             },
                         .paletteChooser = options_.paletteChooser},
                        page);
}

// The background dialog's tab scrolls in the height it is given; otherwise
// the tab is as high as its controls.
QWidget* TextureView::placeTab(QWidget* page) {
  if (!options_.expanded) {
    page->setParent(this);
    return page;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(page);
  return scroll;
}

void TextureView::showTab(int index) {
  // Hidden pages take no room in the layout, so the view is only as high as the current tab needs.
  // The new size hint then has to be announced to the parent's layout.
  for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(int(i) == index);
  updateGeometry();
}

void TextureView::setTexture(const PatternTexture& texture) {
  // Ends the round trip when an owner hands back the texture it was just given.
  if (texture == texture_) return;
  texture_ = texture;
  showTexture();
}

void TextureView::change(PatternTexture next) {
  texture_ = std::move(next);
  // Refreshing before the report makes a control show the value as limited, such as 20 after 35
  // was typed. The callback comes last, so an owner calling setTexture from it meets an up-to-date
  // view.
  showTexture();
  if (options_.onChanged) options_.onChanged(texture_);
}

void TextureView::showTexture() {
  const PatternTexture& t = texture_;
  // Short rows are padded with zeros. They are not read, because the loop below stops at the
  // number of sliders in the tab: one, five and five.
  const double values[3][5] = {
      {double(t.boxColor().a())},
      {double(t.boxXColor().a()), t.boxWidth(), double(t.boxXCount()), t.boxXSpace(), t.boxXStroke()},
      {double(t.boxYColor().a()), t.boxHeight(), double(t.boxYCount()), t.boxYSpace(), t.boxYStroke()},
  };
  const SRGBColor colors[3] = {t.boxColor(), t.boxXColor(), t.boxYColor()};
  for (int tab = 0; tab < 3; ++tab) {
    // The field shows the colour fully opaque; its alpha has a slider.
    colors_[tab]->setValue(withAlpha(colors[tab], 255));
    for (std::size_t i = 0; i < sliders_[tab].size(); ++i) {
      // Keeps a valueChanged raised by setValue from reaching change, which would report an edit
      // nobody made and call this method again.
      const QSignalBlocker blocker(sliders_[tab][i]);
      sliders_[tab][i]->setValue(values[tab][i]);
    }
  }
}

}  // namespace quillet
