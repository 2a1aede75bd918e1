/*
 * Exercises the error page alone and as the page an AppRouter falls back to, by clicking its real
 * buttons and then reading the clipboard, the router's location or a log history. Each test first
 * makes sure that an application object exists, because widgets cannot be created without one. Two
 * loggers are in play: the page writes to the shared Logger::instance(), while each router gets a
 * logger of its own, so route messages can be compared exactly.
 */
#include <application/logging/logger.h>
#include <application/shell/app_router.h>
#include <application/views/error/error_page.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet {
namespace {

// QApplication keeps references to argc and argv for its whole life, hence the statics. An
// existing instance is reused, so the tests can run in any order, alone or together in one
// process.
void ensureErrorPageApplication() {
  static int argc = 1;
  static char name[] = "error_page_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A router whose every page is an error page for errors and an empty widget otherwise.
struct RouterFixture {
  // Declared before the router, which receives its address: members are built in this order and
  // destroyed in reverse, so the logger outlives the router.
  Logger logger;
  AppRouter router{[](const RouteMatch& match, AppRouter& r) -> QWidget* {
                     if (match.page == RoutePage::error) return new ErrorPage(match.error, std::nullopt, &r);
                     return new QWidget(&r);
                   },
                   [] { return QString(); }, &logger};
};

TEST(ErrorPageTest, ShowsTheMessageAndCopiesExactlyTheShownTexts) {
  ensureErrorPageApplication();
  ErrorPage withoutTrace(QStringLiteral("Could not open"), std::nullopt, nullptr);
  EXPECT_EQ(withoutTrace.messageLabel()->text(), "Could not open");
  EXPECT_EQ(withoutTrace.stackTraceLabel(), nullptr);
  EXPECT_EQ(withoutTrace.copyStackTraceButton(), nullptr);
  EXPECT_EQ(withoutTrace.copyMessageButton()->toolTip(), "Copy");
  EXPECT_EQ(withoutTrace.reportButton()->text(), "Report");
  EXPECT_EQ(withoutTrace.backButton()->text(), "Back");
  // The clipboard is shared by both pages of this test. Their texts differ, so the second check
  // cannot pass on what the first click left there.
  QTest::mouseClick(withoutTrace.copyMessageButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Could not open");

  ErrorPage withTrace(QStringLiteral("boom"), QStringLiteral("#0 main\n#1 start"), nullptr);
  ASSERT_NE(withTrace.stackTraceLabel(), nullptr);
  EXPECT_EQ(withTrace.stackTraceLabel()->text(), "#0 main\n#1 start");
  QTest::mouseClick(withTrace.copyStackTraceButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "#0 main\n#1 start");
}

TEST(ErrorPageTest, TheReasonShownIsAlsoLogged) {
  ensureErrorPageApplication();
  ErrorPage page(QStringLiteral("Could not open \"a.qlet\": the file is empty"), std::nullopt, nullptr);
  const std::vector<LogEntry> history = Logger::instance().history();
  // The shared history may also hold entries from pages of other tests, so any match will do. The
  // page puts a prefix before its message, which is why this looks for a part of the entry and not
  // for equality.
  EXPECT_TRUE(std::any_of(history.begin(), history.end(), [](const LogEntry& entry) {
    return entry.message && entry.message->contains(QStringLiteral("Could not open \"a.qlet\": the file is empty"));
  }));
}

TEST(ErrorPageTest, ContentStaysWithinItsWidthOnAWideWindow) {
  ensureErrorPageApplication();
  // Two hundred letters without a space leave word wrap no place to break, which makes this a hard
  // case for the width limit.
  ErrorPage page(QString(200, QLatin1Char('x')), std::nullopt, nullptr);
  page.resize(1400, 700);
  page.show();
  // Lets pending show and layout events run before the geometry is read.
  QApplication::processEvents();
  EXPECT_LE(page.messageLabel()->parentWidget()->width(), ErrorPage::maxContentWidth);
  // The label's parent is the centred column. At 1400 wide and 600 for the column it starts near
  // (1400 - 600) / 2 = 400; 300 leaves room for margins and still fails for a column stuck to the
  // left.
  EXPECT_GT(page.messageLabel()->parentWidget()->x(), 300);
}

TEST(ErrorPageTest, BackOnTheFirstPageGoesHomeAndOtherwiseReturns) {
  ensureErrorPageApplication();
  RouterFixture first;
  // An unknown path gives an error page as the sole entry. With nothing to pop, the back button
  // must take its other branch and go to "/", leaving the depth at 1.
  first.router.go(QStringLiteral("/nothing"));
  auto* page = qobject_cast<ErrorPage*>(first.router.currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->message().contains("/nothing"));
  QTest::mouseClick(page->backButton(), Qt::LeftButton);
  EXPECT_EQ(first.router.currentLocation(), "/");
  EXPECT_EQ(first.router.depth(), 1);

  // Here a page lies below the error page, so back must pop to "/settings" and not go home.
  RouterFixture pushed;
  pushed.router.go(QStringLiteral("/settings"));
  pushed.router.push(QStringLiteral("/nothing/else"));
  page = qobject_cast<ErrorPage*>(pushed.router.currentPage());
  ASSERT_NE(page, nullptr);
  QTest::mouseClick(page->backButton(), Qt::LeftButton);
  EXPECT_EQ(pushed.router.currentLocation(), "/settings");
  EXPECT_EQ(pushed.router.depth(), 1);
}

TEST(AppRouterTest, LogsEveryOpenAndCloseWithPathArgumentsOnly) {
  ensureErrorPageApplication();
  RouterFixture fixture;
  fixture.router.go(QStringLiteral("/"));
  fixture.router.push(QStringLiteral("/remote/dav/notes/a.qlet"));
  // This route carries its data in the query, and the expected log lines for it have no arguments
  // at all. The remote route's values are part of its path, so they are logged.
  fixture.router.push(QStringLiteral("/connect?url=wss://relay/room%23secret"));
  fixture.router.pop();
  fixture.router.pop();
  std::vector<QString> messages;
  for (const LogEntry& entry : fixture.logger.history()) {
    EXPECT_EQ(entry.key, "route");
    messages.push_back(*entry.message);
  }
  // The closes mirror the opens in reverse order. Two pops leave home open, so it has no close
  // line: three opens and two closes.
  EXPECT_EQ(messages, (std::vector<QString>{"Open route named home",
                                            "Open route named remote\nArguments: path: notes/a.qlet, remote: dav",
                                            "Open route named connect", "Close route named connect",
                                            "Close route named remote\nArguments: path: notes/a.qlet, remote: dav"}));
}

TEST(AppRouterTest, APageThatFailsToBuildShowsTheErrorPage) {
  ensureErrorPageApplication();
  Logger logger;
  AppRouter router(
      [](const RouteMatch& match, AppRouter& r) -> QWidget* {
        if (match.page == RoutePage::error) return new ErrorPage(match.error, std::nullopt, &r);
        // Fails for every page but the error page, which must still build so that the router has
        // something to show. The exception's text is expected to arrive as match.error and so as
        // the page's message.
        throw std::runtime_error("The page broke");
      },
      [] { return QString(); }, &logger);
  router.go(QStringLiteral("/settings"));
  auto* page = qobject_cast<ErrorPage*>(router.currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->message(), "The page broke");
}

}  // namespace
}  // namespace quillet
