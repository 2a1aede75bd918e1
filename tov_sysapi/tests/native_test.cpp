#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/native/clipboard_formats.h>
#include <tov_sysapi/native/qt_clipboard_manager.h>
#include <tov_sysapi/native/sysapi.h>
#include <tov_sysapi/native/system_fonts.h>
#include <tov_sysapi/plugin/screen_density.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using test_support::runTask;

TEST(DisplayMetrics, RepliesWithoutTwoPositiveFiniteDensitiesGiveNone) {
  const auto metrics = displayMetricsFromReply(QVariantMap{{"dpiX", 96}, {"dpiY", 96}});
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->dpiX, 96.0);
  EXPECT_EQ(metrics->displayId, "");
  const auto named = displayMetricsFromReply(QVariantMap{{"dpiX", 144.0}, {"dpiY", 150.5}, {"displayId", 65537.0},
                                                         {"name", "DP-1"}});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->displayId, "") << "a number is no identifier";
  EXPECT_EQ(named->name, "DP-1");
  for (const QVariant& dpi : {QVariant(0.0), QVariant(-96.0), QVariant(NAN), QVariant(INFINITY), QVariant("96")})
    EXPECT_FALSE(displayMetricsFromReply(QVariantMap{{"dpiX", dpi}, {"dpiY", 96.0}})) << dpi.toString().toStdString();
  EXPECT_FALSE(displayMetricsFromReply(QVariantMap{{"dpiX", 96.0}}));
  EXPECT_FALSE(displayMetricsFromReply(QVariant()));
}

TEST(DisplayMetrics, RefusedValuesNameTheirField) {
  // Returns the refused field's name, or a null string when make() throws nothing, so a value
  // wrongly accepted fails the comparison.
  const auto refusal = [](auto make) -> QString {
    try {
      make();
    } catch (const InvalidArgumentError& error) {
      EXPECT_EQ(error.message(), "Must be finite and positive");
      return error.name();
    }
    return QString();
  };
  EXPECT_EQ(refusal([] { DisplayMetrics::create(0, 96); }), "dpiX");
  EXPECT_EQ(refusal([] { DisplayMetrics::create(96, NAN); }), "dpiY");
  EXPECT_EQ(refusal([] { DisplayMetrics{}.millimetersToCanvasUnits(0); }), "devicePixelRatio");
  EXPECT_EQ(refusal([] { DisplayMetrics{}.millimetersToCanvasUnits(NAN); }), "devicePixelRatio");
  const QPointF at96 = DisplayMetrics::create(96, 96).millimetersToCanvasUnits(1);
  // One millimetre is 96 / 25.4 units. Below, 144 dpi with a ratio of 1.5 gives 144 / 1.5 / 25.4,
  // the same number, since the ratio divides the density.
  EXPECT_DOUBLE_EQ(at96.x(), 3.7795275590551185);
  const QPointF at144 = DisplayMetrics::create(144, 144).millimetersToCanvasUnits(1.5);
  EXPECT_DOUBLE_EQ(at144.x(), 3.7795275590551185);
  EXPECT_DOUBLE_EQ(at144.y(), 3.7795275590551185);
}

TEST(DisplayMetrics, WithoutAPluginOrOnItsErrorTheMetricsAreNone) {
  // The messenger is shared by the whole program, so this holds only if no earlier test left a
  // handler; the failing plug-in takes its own away when it goes out of scope.
  ASSERT_FALSE(PlatformMessenger::instance().hasHandler(sysapi::kChannel));
  EXPECT_FALSE(runTask(SysAPI::getDisplayMetrics()));
  test_support::RecordingPlugin failing(PlatformMessenger::instance(), sysapi::kChannel,
                                        [](const MethodCall&, MethodResult& result) { result.error("x", "y"); });
  EXPECT_FALSE(runTask(SysAPI::getDisplayMetrics()));
}

TEST(DisplayMetrics, AScreenOfUnknownSizeHasTheServersDensityThenItsLogicalOne) {
  const QPointF physical(95.9, 95.9), server(144, 144), logical(96, 96);
  const double nan = std::nan("");
  struct Case {
    std::optional<QPointF> physical, server, logical, expected;
  };
  // One unusable axis rejects the whole pair: with a physical (0, 96) and a server (nan, 144) the
  // choice falls to the logical (96, 96).
  const Case cases[] = {
      {physical, server, logical, physical},
      {std::nullopt, server, logical, server},
      {std::nullopt, std::nullopt, logical, logical},
      // A density of 0, infinite or not a number is as good as none.
      {QPointF(0, 96), QPointF(nan, 144), logical, logical},
      {QPointF(INFINITY, 96), server, logical, server},
      {std::nullopt, std::nullopt, QPointF(-1, 96), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseScreenDensity(c.physical, c.server, c.logical), c.expected);
}

TEST(SystemFonts, EachFamilyOnceInTheOrderFirstSeenWithoutVerticalVariants) {
  SystemFontList fonts;
  fonts.add({"DejaVu Sans", "@MS Gothic", "Noto Serif", "DejaVu Sans", ""});
  fonts.add({"Roboto", "Noto Serif"});
  // The comparison covers the first three names, so families listed after them do not matter. Noto
  // Serif came in twice and keeps its first place.
  EXPECT_EQ(fonts.list().mid(0, 3), (QStringList{"DejaVu Sans", "Noto Serif", "Roboto"}))
      << "what was seen stays at the head";
}

TEST(ClipboardFormats, HtmlGoesUpWithItsFragmentAndComesBackExactly) {
  const QByteArray written = htmlToWindowsHtml("<b>x</b>");
  const QByteArray html = "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>";
  // The header is 105 bytes long whatever its numbers are, because each offset is padded to ten
  // digits: 13 + 22 + 20 + 26 + 24.
  EXPECT_TRUE(written.startsWith("Version:1.0\r\nStartHTML:0000000105\r\nEndHTML:"));
  EXPECT_EQ(written.mid(105), html);
  // The opening tags take 12 bytes and the start marker 20, so the fragment starts at 105 + 32 =
  // 137; its 8 bytes end at 145.
  EXPECT_TRUE(written.contains(QByteArray("StartFragment:") + QByteArray::number(105 + 32).rightJustified(10, '0')));
  EXPECT_TRUE(written.contains(QByteArray("EndFragment:") + QByteArray::number(105 + 40).rightJustified(10, '0')));
  EXPECT_EQ(windowsHtmlToHtml(written), "<b>x</b>");
  // Markers already there are not doubled; a body gets them inside.
  EXPECT_EQ(htmlToWindowsHtml(html).mid(105), html);
  EXPECT_EQ(htmlToWindowsHtml("<html><body class=a><p>é</p></BODY></html>").mid(105),
            QByteArray("<html><body class=a><!--StartFragment--><p>é</p><!--EndFragment--></BODY></html>"));
  // The offsets count bytes, and é takes two in UTF-8, so counting characters would cut the
  // fragment short.
  EXPECT_EQ(windowsHtmlToHtml(htmlToWindowsHtml("<p>é</p>")), QByteArray("<p>é</p>"));
  const QByteArray noEnd = "Version:1.0\r\nStartFragment:0000000010\r\n<b>";
  EXPECT_EQ(windowsHtmlToHtml(noEnd), noEnd);
}

// Builds a header of the given size with little-endian fields and zeros elsewhere. The 12-byte
// form keeps its bit count at offset 10, the longer ones at 14.
QByteArray dibHeader(quint32 size, quint16 bits, quint32 compression = 0, quint32 sizeImage = 0, quint32 used = 0) {
  QByteArray dib(int(size), '\0');
  // Fields past a short header's end are left out.
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4 && at + i < dib.size(); ++i) dib[at + i] = char((v >> (8 * i)) & 0xff);
  };
  put32(0, size);
  if (size == 12) {
    dib[10] = char(bits);
  } else {
    // The bit count is written four bytes wide, over 14 to 17, so compression at 16 has to follow;
    // the other order would wipe its low half.
    put32(14, bits);
    put32(16, compression);
    put32(20, sizeImage);
    put32(32, used);
  }
  return dib;
}

// Reads the little-endian offset at bytes 10 to 13 of the file header. The uchar casts keep a byte
// above 127 from spreading its sign over the others.
quint32 pixelOffsetOf(const QByteArray& bmp) {
  return quint32(uchar(bmp[10])) | quint32(uchar(bmp[11])) << 8 | quint32(uchar(bmp[12])) << 16 |
         quint32(uchar(bmp[13])) << 24;
}

TEST(ClipboardFormats, BitmapsBecomeFilesWithThePixelOffsetOfTheirHeader) {
  struct Case {
    const char* what;
    QByteArray dib;
    std::optional<quint32> offset;
  };
  // In both v5 cases sizeImage is 16. The second puts a copy of header bytes 40 to 51 before the
  // pixels, so 28 bytes follow the header and the pixels start 12 later.
  const QByteArray masks = dibHeader(124, 32, 3).mid(40, 12);
  QByteArray v5 = dibHeader(124, 32, 3, 16);
  v5 += QByteArray(16, '\x7f');
  QByteArray v5Repeated = dibHeader(124, 32, 3, 16);
  v5Repeated += masks + QByteArray(16, '\x7f');
  // Each offset is the 14-byte file header plus what stands before the pixels. With 8 bits and no
  // palette count given, 256 entries of 4 bytes make 1024, so 14 + 40 + 1024 = 1078.
  const std::vector<Case> cases{
      {"core, 24 bits", dibHeader(12, 24) + QByteArray(12, '\1'), 14 + 12},
      {"info, 8 bits, full palette", dibHeader(40, 8) + QByteArray(1024 + 4, '\2'), 14 + 40 + 1024},
      {"info, bit fields", dibHeader(40, 32, 3) + QByteArray(12 + 4, '\3'), 14 + 40 + 12},
      {"v5, masks inside", v5, 14 + 124},
      {"v5, masks again after the header", v5Repeated, 14 + 124 + 12},
      {"too short", QByteArray(11, '\0'), std::nullopt},
      {"unknown header", dibHeader(20, 8), std::nullopt},
      {"shorter than its palette", dibHeader(40, 8), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bmp = dibToBmp(c.dib);
    ASSERT_EQ(bmp.has_value(), c.offset.has_value()) << c.what;
    if (!bmp) continue;
    EXPECT_TRUE(bmp->startsWith("BM")) << c.what;
    EXPECT_EQ(bmp->size(), c.dib.size() + 14) << c.what;
    EXPECT_EQ(pixelOffsetOf(*bmp), *c.offset) << c.what;
    EXPECT_EQ(bmpToDib(*bmp), c.dib) << c.what;
  }
  EXPECT_EQ(bmpToDib("not a bitmap"), "not a bitmap");
}

TEST(ClipboardFormats, TheFormatTableWritesAndReadsBitmapsInItsOwnOrder) {
  using F = WindowsClipboardFormat;
  // Writing offers no kCfDibV5, while reading tries it first. An entry has either a numeric id or,
  // with id 0, a name.
  EXPECT_EQ(windowsClipboardFormats("image/bmp", ClipboardDirection::write),
            (std::vector<F>{{kCfDib, {}}, {0, "image/bmp"}, {0, "BMP"}}));
  EXPECT_EQ(windowsClipboardFormats("image/bmp", ClipboardDirection::read),
            (std::vector<F>{{kCfDibV5, {}}, {kCfDib, {}}, {0, "image/bmp"}, {0, "BMP"}}));
  EXPECT_EQ(windowsClipboardFormats("application/x-other", ClipboardDirection::read),
            (std::vector<F>{{0, "application/x-other"}}));
}

class ClipboardManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ensureWidgetApplication(); }
  QtClipboardManager clipboard;
};

TEST_F(ClipboardManagerTest, TheFirstWantedTypeOnTheClipboardWins) {
  // The clipboard takes ownership in setMimeData, so the test does not delete it.
  auto* mime = new QMimeData;
  mime->setText("hello");
  mime->setData("image/png", "\x89PNG....");
  QGuiApplication::clipboard()->setMimeData(mime);
  const auto found = clipboard.getContent({"image/png", "text/plain"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->type, "image/png");
  EXPECT_EQ(found->data, QByteArray("\x89PNG...."));
  EXPECT_EQ(clipboard.getContent({"application/pdf", "text/plain"})->data, "hello");
  EXPECT_FALSE(clipboard.getContent({"application/pdf"}));
}

TEST_F(ClipboardManagerTest, WrittenContentReadsBackAndEmptyContentWritesNothing) {
  ASSERT_TRUE(clipboard.setContent({"{\"content\":[]}", "application/x-quillet-page"}));
  EXPECT_EQ(clipboard.getContent({"application/x-quillet-page"})->data, "{\"content\":[]}");
  ASSERT_TRUE(clipboard.setContent({"hello", "text/plain"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  EXPECT_FALSE(clipboard.setContent({QByteArray(), "image/png"}));
}

TEST_F(ClipboardManagerTest, SeveralFormsOfOneCopyAreOfferedTogether) {
  ASSERT_TRUE(clipboard.setContents({{"{\"content\":[]}", "application/x-quillet-page"},
                                     {"\x89PNG....", "image/png"},
                                     {"<svg/>", "image/svg+xml"},
                                     {"a label", "text/plain"}}));
  EXPECT_EQ(clipboard.getContent({"application/x-quillet-page"})->data, "{\"content\":[]}");
  EXPECT_EQ(clipboard.getContent({"image/png"})->data, "\x89PNG....");
  EXPECT_EQ(clipboard.getContent({"image/svg+xml"})->data, "<svg/>");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a label");
  // A form without bytes is left out; the others still go up.
  ASSERT_TRUE(clipboard.setContents({{"{}", "application/x-quillet-page"}, {QByteArray(), "text/plain"}}));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());
}

TEST_F(ClipboardManagerTest, TextPaddedWithNulsAndWindowsHtmlReadAsTheirContent) {
  auto* mime = new QMimeData;
  // The padding is cut from these two text types: six NULs go here and three after the HTML.
  mime->setData("image/svg+xml", QByteArray("<svg/>") + QByteArray(6, '\0'));
  mime->setData("text/html", htmlToWindowsHtml("<b>x</b>") + QByteArray(3, '\0'));
  // The length is given because the literal holds NULs, at which a plain conversion from char*
  // would stop.
  mime->setData("image/png", QByteArray("\x89PNG\0\0", 6));
  QGuiApplication::clipboard()->setMimeData(mime);
  EXPECT_EQ(clipboard.getContent({"image/svg+xml"})->data, "<svg/>");
  EXPECT_EQ(clipboard.getContent({"text/html"})->data, "<b>x</b>");
  EXPECT_EQ(clipboard.getContent({"image/png"})->data, QByteArray("\x89PNG\0\0", 6)) << "binary stays whole";
}

}  // namespace
}  // namespace quillet
