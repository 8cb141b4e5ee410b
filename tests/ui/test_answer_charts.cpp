// The charts a tuning answer's pictures make in the boxes: which curves each shows, in
// which colours and under which names, and the texts written beside them.
#include <gtest/gtest.h>

#include <utility>

#include "chart/chart_style.h"
#include "support/picture_answers.h"
#include "tuning/answer_pictures.h"
#include "ui/answer_charts.h"

namespace {

using namespace tuner;

AnswerPictures pictures(bool with_current = true) {
    const auto read = read_answer_pictures(tuner_test::with_pictures(Map::object(), with_current));
    EXPECT_TRUE(read);
    return *read;
}

// The colour each legend entry names is the colour of a line the chart draws.
void expect_legend_names_lines(const TraceChart& chart) {
    for (const auto& entry : chart.legend) {
        bool drawn = false;
        for (const auto& line : chart.lines) drawn = drawn || line.colour == entry.colour;
        EXPECT_TRUE(drawn) << entry.text.toStdString();
    }
}

// A model that explains the records must not hide them: they are drawn thinner, over it.
TEST(AnswerCharts, TheWindowShowsTheRecordsOverTheModelAndItsBand) {
    const TraceChart c = window_chart(pictures().window);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines.back().colour, chart_colours::PV) << "the records drawn last, over the model";
    EXPECT_EQ(c.lines.front().colour, chart_colours::MODEL);
    EXPECT_LT(c.lines.back().width, c.lines.front().width);
    ASSERT_EQ(c.bands.size(), 1u);
    EXPECT_EQ(c.bands[0].colour, chart_colours::MODEL);
    EXPECT_EQ(c.end_label, QStringLiteral("30 分钟"));
    expect_legend_names_lines(c);
}

TEST(AnswerCharts, TheRecommendationComparesBothSettingsAndWritesTheRecommendedFigures) {
    const AnswerPictures p = pictures();
    const TraceChart c = prediction_chart(p.prediction, AnswerBoxKind::recommendation);
    ASSERT_EQ(c.legend.size(), 3u);
    EXPECT_EQ(c.legend[0].text, QStringLiteral("推荐参数"));
    EXPECT_EQ(c.legend[1].text, QStringLiteral("当前参数"));
    EXPECT_NE(c.legend[0].colour, c.legend[1].colour);
    EXPECT_EQ(c.legend[2].text, QStringLiteral("SV"));
    EXPECT_EQ(c.lines.back().values, p.prediction.recommended.pv) << "the recommended drawn over the others";
    EXPECT_EQ(c.lines.back().colour, c.legend[0].colour);
    EXPECT_EQ(c.bands.size(), 2u);
    EXPECT_EQ(c.note, QStringLiteral("超调 0%，调节时间 5.3 分钟"));
    EXPECT_EQ(c.note_colour, c.legend[0].colour);
    EXPECT_EQ(c.mark_at, 900.0);
    expect_legend_names_lines(c);

    const TraceChart alone = prediction_chart(pictures(false).prediction, AnswerBoxKind::recommendation);
    ASSERT_EQ(alone.legend.size(), 2u);
    EXPECT_EQ(alone.legend[0].text, QStringLiteral("推荐参数"));
    EXPECT_EQ(alone.bands.size(), 1u);
}

// Where the answer is what runs now, its prediction is of the running settings.
TEST(AnswerCharts, TheInformationShowsTheRunningSettingsAlone) {
    const AnswerPictures p = pictures();
    const TraceChart c = prediction_chart(p.prediction, AnswerBoxKind::information);
    ASSERT_EQ(c.legend.size(), 2u);
    EXPECT_EQ(c.legend[0].text, QStringLiteral("当前参数"));
    EXPECT_EQ(c.lines.back().values, p.prediction.recommended.pv);
    EXPECT_EQ(c.bands.size(), 1u);
    expect_legend_names_lines(c);
}

TEST(AnswerCharts, FiguresAndDurationsReadAsAnOperatorSaysThem) {
    PredictionPicture p = pictures().prediction;
    p.recommended.overshoot = 0.2537;
    p.recommended.settling_time.reset();
    EXPECT_EQ(prediction_chart(p, AnswerBoxKind::recommendation).note, QStringLiteral("超调 25.4%，未稳定"));
    const std::pair<double, const char*> durations[] = {
        {0.0, "0 秒"},       {59.5, "59.5 秒"},    {119.9, "119.9 秒"}, {120.0, "2 分钟"},
        {173.6, "2.9 分钟"}, {7199.0, "120 分钟"}, {7200.0, "2 小时"},  {9000.0, "2.5 小时"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(duration_text(seconds), QString::fromUtf8(text)) << seconds;
}

}  // namespace
