#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/services/feedback/feedback.h"
#include "app/services/feedback/feedback_page.h"

namespace vantrel::services {
namespace {

using testing::_;
using testing::StrictMock;

TEST(BuildFeedbackText, ExactShapeWithBareValues) {
  EXPECT_EQ(BuildFeedbackText({"GenuineIntel", "1.0.0.0", "经常投屏失败？", "it \"drops\", often", "13800000000"}),
            "{\"phone_type\":3,\"phone_model\":GenuineIntel,\"tv_model\":GenuineIntel,\"version_code\":1.0.0.0,"
            "\"feedback_type\":经常投屏失败？,\"feedback_content\":it \"drops\", often,"
            "\"contact_type\":13800000000,\"contact_content\":}");
  EXPECT_EQ(BuildFeedbackText({"", "", "找不到投屏电视？", "", ""}),
            "{\"phone_type\":3,\"phone_model\":,\"tv_model\":,\"version_code\":,\"feedback_type\":找不到投屏电视？,"
            "\"feedback_content\":,\"contact_type\":,\"contact_content\":}");
}

TEST(FeedbackBoxes, InputRules) {
  EXPECT_EQ(ContactBoxText("138-abc 0000"), "1380000");
  std::string chinese;
  for (int i = 0; i < 600; ++i) chinese += "投";
  EXPECT_EQ(DescriptionBoxText(chinese).size(), 500u * 3);
  EXPECT_EQ(DescriptionBoxText(std::string(501, 'x')), std::string(500, 'x'));
  EXPECT_EQ(DescriptionBoxText("short"), "short");
}

class MockView : public FeedbackPageView {
 public:
  MOCK_METHOD(void, OpenCategoryList, (), (override));
  MOCK_METHOD(void, ShowBoxesInDisplayMode, (), (override));
  MOCK_METHOD(void, EditDescriptionWithFocus, (), (override));
  MOCK_METHOD(void, SetDescriptionEnabled, (bool), (override));
  MOCK_METHOD(void, ClearBoxes, (), (override));
  MOCK_METHOD(void, ShowResultView, (), (override));
  MOCK_METHOD(void, ShowFormView, (), (override));
  MOCK_METHOD(void, SetSubmitting, (bool), (override));
  MOCK_METHOD(void, ShowSubmitMessage, (const std::string&), (override));
};

struct Sent {
  int calls = 0;
  std::string category, description, contact;
};

class FeedbackPageTest : public testing::Test {
 protected:
  FeedbackPage MakePage(bool service_accepts) {
    return FeedbackPage(view_, [this, service_accepts](const std::string& c, const std::string& d,
                                                       const std::string& n) {
      sent_ = {sent_.calls + 1, c, d, n};
      return service_accepts;
    });
  }
  StrictMock<MockView> view_;
  Sent sent_;
};

TEST_F(FeedbackPageTest, NoCategoryOpensTheListAndSendsNothing) {
  FeedbackPage page = MakePage(true);
  EXPECT_CALL(view_, OpenCategoryList());
  EXPECT_EQ(page.OnSubmitClicked("text", "123"), FeedbackSubmitOutcome::kNeedsCategory);
  EXPECT_EQ(sent_.calls, 0);
}

TEST_F(FeedbackPageTest, OtherProblemNeedsADescription) {
  FeedbackPage page = MakePage(true);
  EXPECT_CALL(view_, SetDescriptionEnabled(true));
  page.OnCategoryChanged(static_cast<int>(kOtherProblemCategory));
  EXPECT_CALL(view_, ShowBoxesInDisplayMode());
  EXPECT_CALL(view_, EditDescriptionWithFocus());
  EXPECT_EQ(page.OnSubmitClicked("", "123"), FeedbackSubmitOutcome::kNeedsDescription);
  EXPECT_EQ(sent_.calls, 0);

  EXPECT_CALL(view_, ShowBoxesInDisplayMode());
  EXPECT_CALL(view_, ClearBoxes());
  EXPECT_CALL(view_, ShowResultView());
  EXPECT_EQ(page.OnSubmitClicked("crashes", "123"), FeedbackSubmitOutcome::kSent);
  EXPECT_EQ(sent_.category, "其它问题？");
  EXPECT_EQ(sent_.description, "crashes");
  EXPECT_TRUE(page.ShowingResult());

  EXPECT_CALL(view_, ShowFormView());
  page.OnBackClicked();
  EXPECT_FALSE(page.ShowingResult());
}

TEST_F(FeedbackPageTest, OtherCategoriesSendEmptyTextsAndKeepTheFormOnFailure) {
  FeedbackPage page = MakePage(false);
  EXPECT_CALL(view_, SetDescriptionEnabled(false));
  page.OnCategoryChanged(0);
  EXPECT_CALL(view_, ShowBoxesInDisplayMode());
  // No ClearBoxes, no ShowResultView: the strict mock fails on either. The user is told.
  EXPECT_CALL(view_, ShowSubmitMessage(FeedbackResultMessage(FeedbackResult::kNotAccepted)));
  EXPECT_EQ(page.OnSubmitClicked("", ""), FeedbackSubmitOutcome::kFailed);
  EXPECT_EQ(sent_.calls, 1);
  EXPECT_EQ(sent_.category, "找不到投屏电视？");
  EXPECT_EQ(sent_.description, "");
  EXPECT_EQ(sent_.contact, "");
  EXPECT_FALSE(page.ShowingResult());
}

TEST_F(FeedbackPageTest, OutOfRangeCategoryCountsAsNone) {
  FeedbackPage page = MakePage(true);
  EXPECT_CALL(view_, SetDescriptionEnabled(false));
  page.OnCategoryChanged(6);
  EXPECT_CALL(view_, OpenCategoryList());
  EXPECT_EQ(page.OnSubmitClicked("x", ""), FeedbackSubmitOutcome::kNeedsCategory);
}

}  // namespace
}  // namespace vantrel::services
