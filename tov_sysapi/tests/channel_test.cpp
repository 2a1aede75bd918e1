/*
 * Checks the channel that carries calls between the application and a plug-in, and the helpers
 * that read and build the values sent over it. The first test puts a handler on a messenger of its
 * own and runs each invoke to its end with runTask, so an answer shows as a return value or as an
 * exception. The other tests call the sysapi helpers directly, with no messenger.
 */
#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>
#include <tov_sysapi/tests/sysapi_test_support.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::runTask;

TEST(SysapiChannel, EveryKindOfAnswerReachesTheCallerOnce) {
  PlatformMessenger messenger;
  EXPECT_THROW(runTask(messenger.invoke("none", "m")), MissingPluginException);
  // The handler takes the result by value, so for "silent" it is let go unanswered when the lambda
  // returns; the caller then gets a no_reply error instead of waiting for good.
  messenger.setHandler("c", [](const MethodCall& call, MethodResultPtr result) {
    if (call.method == "ok") result->success(call.arguments);
    if (call.method == "fail") result->error("dialog_failed", "The native file dialog failed");
    if (call.method == "other") result->notImplemented();
    // "silent": dropped unanswered.
  });
  EXPECT_EQ(runTask(messenger.invoke("c", "ok", 5.0)).toDouble(), 5.0);
  try {
    runTask(messenger.invoke("c", "fail"));
    // Reached only when invoke did not throw; without it a call that wrongly succeeds would pass
    // the test.
    ADD_FAILURE();
  } catch (const PlatformException& error) {
    EXPECT_EQ(error.code(), "dialog_failed");
    EXPECT_EQ(error.message(), "The native file dialog failed");
  }
  EXPECT_THROW(runTask(messenger.invoke("c", "other")), MissingPluginException);
  try {
    runTask(messenger.invoke("c", "silent"));
    ADD_FAILURE();
  } catch (const PlatformException& error) {
    EXPECT_EQ(error.code(), "no_reply");
  }
  // The application's side of a channel is another handler.
  EXPECT_FALSE(messenger.hasHandler("c", ChannelSide::application));
}

TEST(SysapiChannel, DialogOptionsOfTheWrongKindCountAsAbsent) {
  EXPECT_FALSE(sysapi::readFileDialogOptions(QVariant()));
  EXPECT_FALSE(sysapi::readFileDialogOptions(QVariantList{}));
  const auto options = sysapi::readFileDialogOptions(QVariantMap{
      {"extension", 4.0}, {"multiple", "yes"}, {"title", "Open"}, {"extensions", QVariantList{"png", 3.0, "jpg", "png"}}});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->extension, "");
  EXPECT_FALSE(options->multiple);
  EXPECT_EQ(options->title, "Open");
  // Only 3.0, which is no string, is left out; the order and the second "png" stay.
  EXPECT_EQ(options->extensions, (QStringList{"png", "jpg", "png"}));
  EXPECT_EQ(sysapi::fileDialogFilter({"png", "jpg"}), "*.png;*.jpg");
  EXPECT_EQ(sysapi::fileDialogFilter({}), "");
}

TEST(SysapiChannel, PathsAndNamesOfChosenFiles) {
  // The ending is compared without regard to case: Report.PNG is left as it is, while Photo.JPG
  // keeps its own ending and gets .png behind it.
  EXPECT_EQ(sysapi::appendExtension("C:\\a\\Photo.JPG", "png"), "C:\\a\\Photo.JPG.png");
  EXPECT_EQ(sysapi::appendExtension("/a/Report.PNG", "png"), "/a/Report.PNG");
  EXPECT_EQ(sysapi::selectedFileEntry("C:\\data\\x.json").value("name"), "x.json");
  EXPECT_EQ(sysapi::selectedFileEntry("/home/u/y.png").value("name"), "y.png");
  EXPECT_EQ(sysapi::selectedFileEntry("plain").value("name"), "plain");
}

}  // namespace
}  // namespace quillet
