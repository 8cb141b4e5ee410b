// The pictures an answer may carry: sound ones go along with the recommendation, and
// anything amiss in them, or their absence, leaves the recommendation exactly as it
// would be without them. A table of answers, and random sound pictures each broken in
// one random way.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "support/picture_answers.h"
#include "tools/tuning-service/random_cases.h"
#include "tuning/ai_answer.h"
#include "tuning/answer_pictures.h"

namespace {

using tuner::Map;

// The fields mix whole numbers and decimals on purpose: 45 and 3.0 are written differently, so the
// comparison with the text below also catches a value that changed its number type on the way.
const Map RECOMMENDATION{{"p1", 45},     {"p2", 120},      {"rt", 30}, {"ctl", 10},
                         {"maxpd", 3.0}, {"maxnd", -1.25}, {"ad", 0.5}};
// RECOMMENDATION as write_json must give it, compared as text, so member order and number form
// count too: 3.0 must not come back as 3.
constexpr const char* RECOMMENDATION_TEXT =
    R"({"p1": 45, "p2": 120, "rt": 30, "ctl": 10, "maxpd": 3.0, "maxnd": -1.25, "ad": 0.5})";

// The answer's recommendation as the client passes it on, and whether the pictures went
// along (the same ones as read_answer_pictures reads).
void expect_passed_on(const Map& answer, bool pictures, const std::string& where) {
    // The answer is read twice, directly here and as JSON text through parse_ai_answer below, and
    // both roads must come to the same verdict.
    const auto read = tuner::read_answer_pictures(answer);
    EXPECT_EQ(read.has_value(), pictures) << where;
    const auto parsed = tuner::parse_ai_answer(tuner::write_json(answer));
    ASSERT_TRUE(parsed) << where << ": " << *parsed.error;
    // A copy, because the picture members are taken out of it further down.
    Map plain = *parsed.value;
    // Both members stay or both go: one picture amiss takes the sound one with it.
    EXPECT_EQ(plain.contains("window_fit"), pictures) << where;
    EXPECT_EQ(plain.contains("prediction"), pictures) << where;
    if (pictures) {
        EXPECT_EQ(plain["window_fit"], answer["window_fit"]) << where;
        EXPECT_EQ(plain["prediction"], answer["prediction"]) << where;
        // What the client passed on must itself still read as sound, since a later reader may
        // check it again.
        EXPECT_TRUE(tuner::read_answer_pictures(plain)) << where;
    }
    // Erasing a member that is not there does nothing, so one comparison serves both outcomes:
    // what remains must be the plain recommendation, untouched by the pictures.
    plain.erase("window_fit");
    plain.erase("prediction");
    EXPECT_EQ(tuner::write_json(plain), RECOMMENDATION_TEXT) << where;
}

using Change = std::function<void(Map&)>;

// One row of the table: change is applied to an answer with sound pictures, and sound tells
// whether the pictures should still go along afterwards.
struct PictureCase {
    const char* name;
    Change change;
    bool sound;
};
// Lets gtest print a failing case by its name instead of by its bytes.
std::ostream& operator<<(std::ostream& os, const PictureCase& c) { return os << c.name; }

// The returned change captures by copy, as it runs long after this call has ended; the names are
// kept as bare pointers and so must be string literals.
Change set(const char* picture, const char* key, Map value) {
    return [=](Map& a) { a[picture][key] = value; };
}
// Like set, one level deeper, for a member of the prediction's "recommended" or "current"
// settings.
Change set_in(const char* settings, const char* key, Map value) {
    return [=](Map& a) { a["prediction"][settings][key] = value; };
}
Change erase(const char* picture, const char* key) {
    return [=](Map& a) { a[picture].erase(key); };
}
// The list is found through a function when the change runs, not when the table is built, because
// the answer to be changed does not exist until then.
Change put_at(std::function<Map&(Map&)> list, std::size_t k, Map value) {
    return [=](Map& a) { list(a)[k] = value; };
}
// The lambda needs its explicit Map& return type: without it, it would return a copy of the list,
// and the new value would never reach the answer.
Change curve_of(const char* picture, const char* key, std::size_t k, Map value) {
    return put_at([=](Map& a) -> Map& { return a[picture][key]; }, k, value);
}
Change settings_curve(const char* settings, const char* key, std::size_t k, Map value) {
    return put_at([=](Map& a) -> Map& { return a["prediction"][settings][key]; }, k, value);
}
// Every curve of both pictures at `points` points.
Change resized(std::size_t points) {
    // Replaces both pictures whole, so that all their curves keep matching lengths and the number
    // of points is the one thing under test.
    return [=](Map& a) {
        a["window_fit"] = tuner_test::window_fit_member(points);
        a["prediction"] = tuner_test::prediction_member(points);
    };
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

// Each case starts from the same sound answer and makes one change, so a refusal can be put down
// to that change.
TEST_P(Pictures, GoAlongOnlyWhenSound) {
    Map answer = tuner_test::with_pictures(RECOMMENDATION);
    GetParam().change(answer);
    expect_passed_on(answer, GetParam().sound, GetParam().name);
}

// Limits are tried on both sides: 2 and 600 points pass where 1 and 601 fail. A settling time of
// null is sound, meaning it never settled, while a missing one is not. Events must keep their
// order, so a load at 50 fails against a change at 100, and so does one at 1800.5, after the last
// time. The names become part of the test names, which is why they hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, Pictures,
    ::testing::Values(
        PictureCase{"sound", [](Map&) {}, true},
        PictureCase{"recommended_alone", [](Map& a) { a["prediction"].erase("current"); }, true},
        PictureCase{"fewest_points", resized(2), true}, PictureCase{"most_points", resized(600), true},
        PictureCase{"settled_nowhere", set_in("recommended", "settling_time", nullptr), true},
        PictureCase{"whole_numbers", curve_of("window_fit", "t", 0, 0), true},
        PictureCase{"huge_but_finite", set("prediction", "step", 1e300), true},
        PictureCase{"extra_members", set("window_fit", "note", "x"), true},
        // Another service's answer, or one picture of the two.
        PictureCase{"neither", [](Map& a) { a.erase("window_fit"), a.erase("prediction"); }, false},
        PictureCase{"no_window_fit", [](Map& a) { a.erase("window_fit"); }, false},
        PictureCase{"no_prediction", [](Map& a) { a.erase("prediction"); }, false},
        PictureCase{"window_fit_null", [](Map& a) { a["window_fit"] = nullptr; }, false},
        PictureCase{"prediction_list", [](Map& a) { a["prediction"] = Map::array(); }, false},
        // Sizes and times.
        PictureCase{"one_point", resized(1), false}, PictureCase{"too_many_points", resized(601), false},
        PictureCase{"times_equal", curve_of("window_fit", "t", 1, 0), false},
        PictureCase{"times_falling", curve_of("prediction", "t", 5, -1.0), false},
        PictureCase{"no_times", erase("window_fit", "t"), false},
        PictureCase{"times_not_a_list", set("prediction", "t", 5), false},
        PictureCase{"curve_short", [](Map& a) { a["window_fit"]["pv"].erase(0); }, false},
        PictureCase{"curve_long", [](Map& a) { a["prediction"]["sv"].push_back(110.0); }, false},
        PictureCase{"settings_curve_short", [](Map& a) { a["prediction"]["recommended"]["mv"].erase(3); },
                    false},
        // Numbers.
        PictureCase{"number_as_text", curve_of("window_fit", "pv", 3, "100.5"), false},
        PictureCase{"number_null", curve_of("window_fit", "model", 3, nullptr), false},
        PictureCase{"number_true", settings_curve("recommended", "mv", 3, true), false},
        PictureCase{"number_list", settings_curve("current", "pv", 3, Map::array({1})), false},
        PictureCase{"step_missing", erase("prediction", "step"), false},
        PictureCase{"load_as_text", set("prediction", "load", "10"), false},
        // Bands hold the curve they band.
        PictureCase{"window_low_above", curve_of("window_fit", "low", 150, 200.0), false},
        PictureCase{"window_high_below", curve_of("window_fit", "high", 150, 0.0), false},
        PictureCase{"recommended_low_above", settings_curve("recommended", "low", 10, 200.0), false},
        PictureCase{"current_high_below", settings_curve("current", "high", 299, 0.0), false},
        PictureCase{"band_missing", [](Map& a) { a["prediction"]["recommended"].erase("low"); }, false},
        // The events and the figures.
        PictureCase{"change_before_the_start", set("prediction", "change_at", -1.0), false},
        PictureCase{"load_before_the_change", set("prediction", "load_at", 50.0), false},
        PictureCase{"load_after_the_end", set("prediction", "load_at", 1800.5), false},
        PictureCase{"recommended_missing", [](Map& a) { a["prediction"].erase("recommended"); }, false},
        PictureCase{"current_null", [](Map& a) { a["prediction"]["current"] = nullptr; }, false},
        PictureCase{"overshoot_negative", set_in("recommended", "overshoot", -0.01), false},
        PictureCase{"overshoot_missing", [](Map& a) { a["prediction"]["current"].erase("overshoot"); },
                    false},
        PictureCase{"settling_negative", set_in("recommended", "settling_time", -1.0), false},
        PictureCase{"settling_as_text", set_in("recommended", "settling_time", "320"), false},
        PictureCase{"settling_missing", [](Map& a) { a["prediction"]["recommended"].erase("settling_time"); },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// The values expected here are those the support pictures carry. A null settling time arrives as
// an empty optional for the current settings, while the recommended ones hold 320.
TEST(Pictures, AreTypedAsTheyCame) {
    const auto read = tuner::read_answer_pictures(tuner_test::with_pictures(RECOMMENDATION));
    // Must stop the test when nothing was read, as the lines below dereference the result.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->window.t.size(), 300u);
    EXPECT_EQ(read->window.t.back(), 1800.0);
    EXPECT_EQ(read->prediction.change_at, 100.0);
    EXPECT_EQ(read->prediction.load_at, 900.0);
    EXPECT_EQ(read->prediction.step, 10.0);
    ASSERT_TRUE(read->prediction.current);
    EXPECT_FALSE(read->prediction.current->settling_time);
    EXPECT_EQ(read->prediction.current->overshoot, 0.25);
    EXPECT_EQ(read->prediction.recommended.settling_time, 320.0);
    EXPECT_EQ(read->prediction.recommended.pv.size(), 300u);
}

// Random sound pictures of any size within the caps, then broken in one random way.
struct RandomPictures {
    // The only source of chance here, so a seed fixes the whole picture and its break. Adding,
    // removing or reordering draws changes what every seed stands for.
    std::mt19937 rng;
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    // An index from 0 to n - 1; n must be at least 1, since n - 1 would wrap around at zero.
    std::size_t index(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

    Map list(std::size_t n, double lo, double hi) {
        Map out = Map::array();
        for (std::size_t k = 0; k < n; ++k) out.push_back(uniform(lo, hi));
        return out;
    }
    // Each time adds at least 0.1 to the one before, so the times rise strictly, as sound pictures
    // need; the first may be negative.
    Map times(std::size_t n) {
        Map out = Map::array();
        double t = uniform(-10.0, 10.0);
        for (std::size_t k = 0; k < n; ++k) out.push_back(t += uniform(0.1, 50.0));
        return out;
    }
    // `nominal` with a band around it.
    void banded(Map& picture, const char* nominal, std::size_t n) {
        // Both bounds lie at most 5 from the curve and never cross it. The two lists are created
        // before the loop, so that no member is added to picture while one of its lists is being
        // walked.
        picture[nominal] = list(n, -50.0, 500.0);
        picture["low"] = Map::array();
        picture["high"] = Map::array();
        for (const Map& v : picture[nominal]) {
            picture["low"].push_back(v.get<double>() - uniform(0.0, 5.0));
            picture["high"].push_back(v.get<double>() + uniform(0.0, 5.0));
        }
    }
    Map settings(std::size_t n) {
        Map s = Map::object();
        banded(s, "pv", n);
        s["mv"] = list(n, 0.0, 100.0);
        s["overshoot"] = uniform(0.0, 2.0);
        // Map() is JSON null: about three in ten settings never settle, which is still sound.
        s["settling_time"] = uniform(0.0, 1.0) < 0.3 ? Map() : Map(uniform(0.0, 5000.0));
        return s;
    }
    Map answer() {
        Map a = RECOMMENDATION;
        // index(cap - 1) gives 0 to cap - 2, so sizes run from 2 to the cap, both included. The
        // two pictures get sizes of their own, as only curves within one picture have to match.
        const std::size_t n = 2 + index(tuner::MAX_PICTURE_POINTS - 1),
                          m = 2 + index(tuner::MAX_PICTURE_POINTS - 1);
        Map& w = a["window_fit"] = Map::object();
        w["t"] = times(n);
        w["pv"] = list(n, -50.0, 500.0);
        banded(w, "model", n);
        Map& p = a["prediction"] = Map::object();
        p["t"] = times(m);
        // The change is drawn between the first and last times and the load between the change and
        // the last, which keeps the order the reader asks for.
        const double first = p["t"][0], last = p["t"][m - 1];
        const double change = uniform(first, last);
        p["step"] = uniform(-20.0, 20.0);
        p["load"] = uniform(0.0, 20.0);
        p["change_at"] = change;
        p["load_at"] = uniform(change, last);
        p["sv"] = list(m, 0.0, 500.0);
        // The current settings are optional, so about half of the answers go without them.
        if (uniform(0.0, 1.0) < 0.5) p["current"] = settings(m);
        p["recommended"] = settings(m);
        return a;
    }

    // One way of breaking the pictures, described.
    std::string break_one(Map& a) {
        // Expects a sound answer from answer(), changes it in place and returns what was done, for
        // the failure message.
        const char* picture = uniform(0.0, 1.0) < 0.5 ? "window_fit" : "prediction";
        Map& pic = a[picture];
        Map* owner = &pic;
        std::vector<const char*> keys{"t"};
        // At this level pv is found only in the window fit and sv only in the prediction, so these
        // two tests tell which picture was picked.
        if (pic.contains("pv")) keys.insert(keys.end(), {"pv", "model", "low", "high"});
        if (pic.contains("sv")) {
            keys.push_back("sv");
            if (uniform(0.0, 1.0) < 0.5) {
                // Half the time the break goes into one set of settings instead. Their curves
                // replace the list of keys, because t and sv do not exist there.
                owner = &pic[pic.contains("current") && uniform(0.0, 1.0) < 0.5 ? "current" : "recommended"];
                keys = {"pv", "low", "high", "mv"};
            }
        }
        const char* key = keys[index(keys.size())];
        Map& curve = (*owner)[key];
        const std::size_t k = index(curve.size());
        std::string what = std::string(picture) + "." + key + "[" + std::to_string(k) + "]";
        // Six ways, equally likely: cases 0 to 4, and 5 through the default.
        switch (index(6)) {
            case 0:
                // The digits stay right and only the type is wrong, as in "120.500000".
                curve[k] = Map(std::to_string(curve[k].get<double>()));
                return what + " as text";
            case 1:
                curve[k] = nullptr;
                return what + " null";
            case 2:
                // One point fewer than the other curves; if t itself is cut, it is the others that
                // no longer match.
                curve.erase(k);
                return what + " left out";
            case 3:
                // The value does not matter, as the extra length alone breaks the picture.
                curve.push_back(1.0);
                return std::string(picture) + "." + key + " one too long";
            case 4:
                if (std::string(key) == "t") {
                    // A later time repeats the one before it. The first has none before it, so it
                    // is moved past the second: 3, 10 becomes 11, 10. That needs two points, which
                    // answer() guarantees.
                    curve[k] = k > 0 ? curve[k - 1] : Map(curve[1].get<double>() + 1.0);
                    return what + " not after the time before";
                }
                if (std::string(key) == "low") {
                    // The bound lies at most 5 from its curve, so a shift of 10000 is sure to put
                    // it on the wrong side.
                    curve[k] = curve[k].get<double>() + 1e4;
                    return what + " above its curve";
                }
                if (std::string(key) == "high") {
                    curve[k] = curve[k].get<double>() - 1e4;
                    return what + " below its curve";
                }
                // The other curves have no order or band to violate, so for them this case also
                // removes the curve.
                [[fallthrough]];
            default:
                (*owner).erase(key);
                // Erasing ends the life of curve, so the text is built from the names alone.
                return std::string(picture) + "." + key + " missing";
        }
    }
};

// Each round uses one answer twice, first as drawn and then broken, so the refusal can only come
// from the break.
TEST(Pictures, RandomSoundOnesGoAlongAndBrokenOnesDoNot) {
    const unsigned base = tuning_test::seed_base("Pictures.RandomSoundOnesGoAlongAndBrokenOnesDoNot");
    for (unsigned i = 0; i < 40; ++i) {
        // A fresh generator per round: the seed in the message is enough to make the same answer
        // and the same break again.
        RandomPictures random{std::mt19937(base + i)};
        Map answer = random.answer();
        const std::string where = "seed " + std::to_string(base + i);
        expect_passed_on(answer, true, where);
        const std::string broken = random.break_one(answer);
        expect_passed_on(answer, false, where + ", " + broken);
    }
}

}  // namespace
