// The options of an embedded editor as its route's query gives them.

#include <application/cubits/saving/embed_options.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Query = QMap<QString, QString>;

// The empty query pins down the defaults first, so the later checks are read against a known
// start. In the loop one text goes to both keys, which holds save and editable to the same reading
// rule.
TEST(EmbedOptionsTest, OnlyTheExactTextFalseTurnsSavingOrEditingOff) {
  const SaveEmbedding plain = embeddingFromQuery({});
  EXPECT_TRUE(plain.save());
  EXPECT_TRUE(plain.editable());
  EXPECT_EQ(plain.fullScreen(), EmbedFullScreen::enabled);
  EXPECT_EQ(plain.language(), QStringLiteral("user"));
  EXPECT_EQ(plain.theme(), QString());
  EXPECT_EQ(plain.fileName(), QString());

  struct Case {
    QString text;
    bool on;
  };
  // "False" and "0" leave both options on, so the match is case-sensitive and a general boolean
  // parser would fail here. The empty text covers a key that is present without a value.
  for (const Case& c :
       {Case{"false", false}, Case{"False", true}, Case{"0", true}, Case{"", true}, Case{"true", true}}) {
    SCOPED_TRACE(c.text.toStdString());
    const SaveEmbedding e = embeddingFromQuery(Query{{"save", c.text}, {"editable", c.text}});
    EXPECT_EQ(e.save(), c.on);
    EXPECT_EQ(e.editable(), c.on);
  }

  const SaveEmbedding named =
      embeddingFromQuery(Query{{"language", "de"}, {"theme", "dark"}, {"fileName", "Shared/Board.qlet"}});
  EXPECT_EQ(named.language(), QStringLiteral("de"));
  EXPECT_EQ(named.theme(), QStringLiteral("dark"));
  EXPECT_EQ(named.fileName(), QStringLiteral("Shared/Board.qlet"));
}

TEST(EmbedOptionsTest, FullScreenModesByNameWithEnabledForAnyOtherText) {
  struct Case {
    std::optional<QString> text;
    EmbedFullScreen mode;
    bool start, toggle, window;
  };
  // The missing text and the two unmatched ones expect the same flags. "Forced" with a capital
  // falls back to enabled, so its start flag is false where "forced" has true.
  for (const Case& c : {
           Case{std::nullopt, EmbedFullScreen::enabled, false, true, true},
           Case{"nonsense", EmbedFullScreen::enabled, false, true, true},
           Case{"Forced", EmbedFullScreen::enabled, false, true, true},
           Case{"layoutOnly", EmbedFullScreen::layoutOnly, false, true, false},
           Case{"startInLayout", EmbedFullScreen::startInLayout, true, true, false},
           Case{"forced", EmbedFullScreen::forced, true, false, false},
           Case{"disabled", EmbedFullScreen::disabled, false, false, false},
       }) {
    SCOPED_TRACE(c.text.value_or("<none>").toStdString());
    const EmbedFullScreen mode = embedFullScreenFromQuery(c.text);
    EXPECT_EQ(mode, c.mode);
    const EmbedFullScreenFlags flags = embedFullScreenFlags(mode);
    EXPECT_EQ(flags.startFullScreen, c.start);
    EXPECT_EQ(flags.allowToggle, c.toggle);
    EXPECT_EQ(flags.changeWindow, c.window);
    Query query;
    // No entry is inserted for nullopt, so the full query is tested with the key really absent,
    // not with an empty text.
    if (c.text) query.insert("fullScreen", *c.text);
    EXPECT_EQ(embeddingFromQuery(query).fullScreen(), c.mode);
  }
}

}  // namespace
}  // namespace quillet
