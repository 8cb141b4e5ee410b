// The answer's pictures: the window as the set explains it, and the predicted change and
// load for the settings that run now and the recommended ones, in the form the tool
// checks (at most 600 points, times increasing, every band holding its nominal), on
// windows recorded from the simulated controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "base/json_text.h"
#include "predict/picture_points.h"
#include "process_model.h"
#include "recorded_window.h"
#include "request_documents.h"
#include "serve/tuning_answer.h"

namespace {

using tuner::Map;

std::vector<double> numbers(const Map& list, std::size_t size, const std::string& what) {
    std::vector<double> out;
    EXPECT_TRUE(list.is_array()) << what;
    if (!list.is_array()) return out;
    EXPECT_EQ(list.size(), size) << what;
    for (const Map& v : list) {
        EXPECT_TRUE(v.is_number() && std::isfinite(v.get<double>())) << what << ": " << v.dump();
        out.push_back(v.is_number() ? v.get<double>() : NAN);
    }
    return out;
}

// Times increasing, at least 2 and at most MAX_PICTURE_POINTS of them.
std::vector<double> times(const Map& picture, const std::string& what) {
    const Map& t = picture["t"];
    EXPECT_TRUE(t.is_array()) << what;
    const std::size_t n = t.is_array() ? t.size() : 0;
    EXPECT_GE(n, 2u) << what;
    EXPECT_LE(n, tuner::MAX_PICTURE_POINTS) << what;
    const std::vector<double> out = numbers(t, n, what + ".t");
    for (std::size_t k = 1; k < out.size(); ++k) EXPECT_LT(out[k - 1], out[k]) << what << " at " << k;
    return out;
}

void expect_band(const Map& picture, const char* nominal, std::size_t n, const std::string& what) {
    const auto low = numbers(picture["low"], n, what + ".low"), mid = numbers(picture[nominal], n, what),
               high = numbers(picture["high"], n, what + ".high");
    for (std::size_t k = 0; k < std::min({low.size(), mid.size(), high.size()}); ++k) {
        EXPECT_LE(low[k], mid[k]) << what << " at " << k;
        EXPECT_LE(mid[k], high[k]) << what << " at " << k;
    }
}

struct Pictures {
    Map window, prediction;
};

// The pictures of an answer, checked for their form: the window over every usable record
// with the recorded PV, the prediction from rest through the change and the load.
Pictures pictures_of(const Map& doc) {
    const tuner::ServiceReply reply = tuner::answer_tuning_request(tuner::write_json(doc));
    EXPECT_EQ(reply.status, 200);
    const Map& answer = reply.body;
    EXPECT_FALSE(answer.contains("error")) << answer.dump().substr(0, 400);
    Pictures p{answer.value("window_fit", Map()), answer.value("prediction", Map())};

    const std::vector<double> wt = times(p.window, "window_fit");
    EXPECT_EQ(wt.front(), 0.0);
    EXPECT_EQ(wt.back(), static_cast<double>(doc["data"].size() - 1));
    for (const double t : wt) EXPECT_EQ(t, std::round(t)) << "whole seconds";
    const std::vector<double> recorded = numbers(p.window["pv"], wt.size(), "window_fit.pv");
    expect_band(p.window, "model", wt.size(), "window_fit.model");
    const std::vector<double> model = numbers(p.window["model"], wt.size(), "window_fit.model");
    double sum = 0.0;
    for (std::size_t k = 0; k < std::min(recorded.size(), model.size()); ++k)
        sum += (recorded[k] - model[k]) * (recorded[k] - model[k]);
    EXPECT_LT(std::sqrt(sum / static_cast<double>(wt.size())), 1.0) << "the model follows the records";

    const std::vector<double> pt = times(p.prediction, "prediction");
    const std::vector<double> sv = numbers(p.prediction["sv"], pt.size(), "prediction.sv");
    const double change_at = p.prediction.value("change_at", 0.0),
                 load_at = p.prediction.value("load_at", 0.0);
    EXPECT_GT(change_at, pt.front());
    EXPECT_LT(change_at, load_at);
    EXPECT_LT(load_at, pt.back());
    EXPECT_EQ(p.prediction["load"], 10.0);
    EXPECT_NEAR(sv.back() - sv.front(), p.prediction.value("step", 0.0), 1e-9);
    for (std::size_t k = 0; k < std::min(pt.size(), sv.size()); ++k)
        EXPECT_EQ(sv[k], pt[k] < change_at ? sv.front() : sv.back()) << "at " << pt[k];
    for (const char* settings : {"current", "recommended"}) {
        if (!p.prediction.contains(settings)) continue;
        const Map& s = p.prediction[settings];
        expect_band(s, "pv", pt.size(), std::string("prediction.") + settings);
        for (const double mv : numbers(s["mv"], pt.size(), std::string(settings) + ".mv")) {
            EXPECT_GE(mv, 0.0) << settings;
            EXPECT_LE(mv, 100.0) << settings;
        }
        EXPECT_TRUE(s["overshoot"].is_number()) << settings;
        EXPECT_GE(s.value("overshoot", -1.0), 0.0) << settings;
        EXPECT_TRUE(s["settling_time"].is_null() || s["settling_time"].is_number()) << settings;
    }
    return p;
}

// The recommended settings on the nominal: at rest before the change, settled before the
// load (as their settling time says), and back at the set value at the end.
void expect_recommended_settles(const Pictures& p) {
    const Map& rec = p.prediction["recommended"];
    const std::vector<double> t = p.prediction["t"], pv = rec["pv"], sv = p.prediction["sv"];
    ASSERT_TRUE(rec["settling_time"].is_number()) << rec.dump().substr(0, 300);
    const double change_at = p.prediction["change_at"], load_at = p.prediction["load_at"];
    const double settled = change_at + rec["settling_time"].get<double>();
    EXPECT_LT(settled, load_at);
    const double to = sv.back(), span = std::fabs(sv.back() - sv.front());
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k] < change_at) {
            EXPECT_EQ(pv[k], pv.front()) << "at rest, " << t[k];
        } else if (t[k] >= settled + 1.0 && t[k] < load_at) {
            EXPECT_NEAR(pv[k], to, std::max(0.01 * span, 0.1) + 0.01) << "settled, " << t[k];
        }
    }
    EXPECT_NEAR(pv.back(), to, 0.5) << "back after the load";
    const auto lowest = *std::min_element(pv.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), pv.end());
    EXPECT_LT(lowest, to - 0.1) << "the load dips";
}

// The change the window made, from its first minute to its set value.
TEST(AnswerPictures, AWarmUpIsPredictedAsTheWindowWentUp) {
    const Pictures p = pictures_of(tuning_test::document(tuning_test::oven_records()));
    const std::vector<double> sv = p.prediction["sv"];
    const Map data = tuning_test::oven_records();
    double first_minute = 0.0;
    for (std::size_t k = 0; k < 60; ++k) first_minute += data[k]["PV"].get<double>() / 60.0;
    EXPECT_NEAR(sv.front(), first_minute, 0.01);
    EXPECT_EQ(sv.back(), 100.0);
    ASSERT_TRUE(p.prediction.contains("current")) << "the document's PID runs now";
    expect_recommended_settles(p);
    // The window's PV is the records' own.
    const std::vector<double> t = p.window["t"], pv = p.window["pv"];
    for (std::size_t k = 0; k < t.size(); ++k)
        EXPECT_EQ(pv[k], data[static_cast<std::size_t>(t[k])]["PV"].get<double>());
}

TEST(AnswerPictures, TheRecommendedAloneWhereTheSettingsThatRunAreUnknown) {
    const Pictures p = pictures_of(tuning_test::document_without_pid(tuning_test::oven_records()));
    EXPECT_FALSE(p.prediction.contains("current"));
    EXPECT_TRUE(p.prediction.contains("recommended"));
}

// A settled loop whose set value goes up and back: the window ends where it began, and
// the prediction steps it up by 10 degC.
TEST(AnswerPictures, AWindowThatEndsWhereItBeganIsPredictedTenDegreesUp) {
    sim::Plant plant(*sim::find_preset("oven"), 2, 0.05);
    plant.tuning.p1 = 120, plant.tuning.p2 = 300, plant.tuning.rt = 0, plant.tuning.ctl = 0;
    plant.settle_at(100.0);
    Map data = sim::record_window(plant, 3600, [&](int s) {
        if (s == 300) plant.sv = 108.0;
        if (s == 1800) plant.sv = 100.0;
    });
    const Pictures p = pictures_of(sim::request_document(std::move(data), 100.0, plant.tuning));
    const std::vector<double> sv = p.prediction["sv"];
    EXPECT_EQ(sv.front(), 100.0);
    EXPECT_EQ(sv.back(), 110.0);
    EXPECT_EQ(p.prediction["step"], 10.0);
    expect_recommended_settles(p);
}

}  // namespace
