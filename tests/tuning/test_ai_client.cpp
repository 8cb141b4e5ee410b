// The tuning request against a real HTTP server on loopback: what goes over the
// wire, and every way the answer can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/json_text.h"
#include "instrument/identity.h"
#include "support/forget_controller.h"
#include "support/loopback_server.h"
#include "support/picture_answers.h"
#include "tuning/ai_client.h"

namespace {

using tuner::Map;
using namespace std::chrono_literals;

// Runs the tuning client against a loopback server that stores the request it receives and replies
// with whatever the test has set. A test calls answer() first if the default reply does not suit,
// then request(), and looks at the result, which holds either the recommendation or an error text;
// received() shows what was sent. The handler runs on a server thread, so the reply, the stored
// request and the hold flag are shared under one mutex. The error texts fall into groups: values
// missing, values malformed, an error status, and no usable answer at all.
constexpr const char* MISSING = "远程 AI 服务器返回结果缺少参数";
constexpr const char* FORMAT = "远程 AI 服务器返回参数格式错误";
constexpr const char* CANNOT_CONNECT = "无法连接远程 AI 服务器：";
// The members stand in the order and spacing that write_json gives a checked recommendation, so
// this text serves both as the reply and as the expected result.
constexpr const char* GOOD_ANSWER =
    R"({"p1": 120, "p2": 30, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.8, "ad": 0.3})";

// A loopback service whose answer each test sets; it keeps what it last received.
class AiClient : public ::testing::Test {
  protected:
    void SetUp() override {
        // The identity values are global and some tests here set them, so this comes before every
        // test to keep one from leaking into the next.
        forget_controller();
        // Registered before the server starts, so no request can arrive without a handler.
        service_.server.Post("/ai/pid", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Stored before any holding back, so the request can be read even while its answer is
            // withheld.
            received_ = req;
            // Waiting gives up the mutex, which lets the test thread clear the flag meanwhile. The
            // ten-second bound keeps a forgotten release from blocking the server for good.
            if (hold_) released_.wait_for(lock, 10s, [this] { return !hold_; });
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        service_.start();
    }
    // The order matters: the flag is cleared under the lock, the waiting handler is woken, and
    // only then is the server stopped. Stopping first could leave the shutdown waiting for a
    // handler that is still holding its answer.
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hold_ = false;
        }
        released_.notify_all();
        service_.stop();
    }
    // Must be called before the request it is meant for; the setting then stays for all later
    // requests of the same test.
    void answer(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    void hold_answers() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    // Returns a copy made under the lock, so the caller can look at it while the server goes on.
    httplib::Request received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // One record is enough here because the server does not look at the document; tests that care
    // about its content build their own.
    tuner::Result<Map> request(std::chrono::seconds timeout = 10s) {
        return tuner::request_ai_pid({Map{{"PV", 25.3}, {"MV", "37%"}}}, timeout, service_.url());
    }

    LoopbackServer service_;
    std::mutex mutex_;
    std::condition_variable released_;
    httplib::Request received_;
    // Together with the good body this makes success the default, so tests about what is sent need
    // not set an answer.
    int status_ = 200;
    std::string body_ = GOOD_ANSWER;
    bool hold_ = false;
};

TEST_F(AiClient, PostsTheDocumentByteForByte) {
    tuner::SERIAL_NO.set("A1B2C3");
    tuner::DEVICE_MODEL.set("TC-8");
    tuner::SOFT_VERSION.set("V2.1");
    const Map pid{{"P1", 120}, {"P2", 30}, {"RT", 60}, {"CTL", 2}};
    // Both records repeat the serial number, the set value and the PID member. The document must
    // carry these once at the top and leave PV, MV and time in each entry of "data", in that order
    // although the records hold SV in between.
    const std::vector<Map> records = {
        Map{{"PV", 25.3},
            {"SV", 30.0},
            {"MV", "37%"},
            {"serial", "A1B2C3"},
            {"time", "2024-05-01 13:45:07"},
            {"PID", pid}},
        Map{{"PV", 25.4},
            {"SV", 30.0},
            {"MV", "36%"},
            {"serial", "A1B2C3"},
            {"time", "2024-05-01 13:45:08"},
            {"PID", pid}},
    };
    const auto result = tuner::request_ai_pid(records, 10s, service_.url());
    ASSERT_TRUE(result) << *result.error;

    // Compared as text and not as parsed JSON, so member order, blanks and the decimal in 30.0 are
    // all part of the check.
    const std::string expected =
        R"({"serial": "A1B2C3", "model": "TC-8", "soft_version": "V2.1", "SV": 30.0, )"
        R"("PID": {"P1": 120, "P2": 30, "RT": 60, "CTL": 2}, "data": [)"
        R"({"PV": 25.3, "MV": "37%", "time": "2024-05-01 13:45:07"}, )"
        R"({"PV": 25.4, "MV": "36%", "time": "2024-05-01 13:45:08"}]})";
    const httplib::Request got = received();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/ai/pid");
    EXPECT_EQ(got.body, expected);
    EXPECT_EQ(got.get_header_value("Content-Type"), "application/json");
    // Counts bytes, not characters; the two agree here because the document is pure ASCII.
    EXPECT_EQ(got.get_header_value("Content-Length"), std::to_string(expected.size()));
}

TEST_F(AiClient, NonAsciiTextsGoOutAsUtf8) {
    tuner::SERIAL_NO.set("炉-1");
    ASSERT_TRUE(request());
    EXPECT_EQ(received().body.rfind(R"({"serial": "炉-1", )", 0), 0u) << received().body;
}

// A case sets exactly one of value, error and error_start and leaves the other two null; the test
// tries them in that order. An error_part left empty is found in any text, so it then adds no
// condition.
struct AnswerCase {
    const char* name;
    std::string body;
    const char* value;        // the recommendation as JSON text, or
    const char* error;        // the exact error text, or
    const char* error_start;  // how the error text begins, then `error_part` somewhere in it
    const char* error_part = "";
};

// The fixture already derives from GoogleTest's Test, so the parameter comes through the interface
// class; TestWithParam would bring in a second Test base.
class Answers : public AiClient, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, AreValidatedInOrder) {
    const auto& c = GetParam();
    answer(200, c.body);
    const auto result = request();
    // Exactly one of value and error must be set, whatever the case expects. The branches below
    // rely on this when they print the other one.
    ASSERT_EQ(result.value.has_value(), !result.error.has_value());
    if (c.value) {
        ASSERT_TRUE(result) << *result.error;
        EXPECT_EQ(tuner::write_json(*result.value), c.value);
    } else if (c.error) {
        ASSERT_FALSE(result) << result.value->dump();
        EXPECT_EQ(*result.error, c.error);
    } else {
        ASSERT_FALSE(result) << result.value->dump();
        EXPECT_EQ(result.error->rfind(c.error_start, 0), 0u) << *result.error;
        EXPECT_NE(result.error->find(c.error_part), std::string::npos) << *result.error;
    }
}

// Adds members after the seven good values, so a failure can be blamed on the addition. The fixed
// part ends in a comma, so an empty text would give invalid JSON.
std::string with(const char* members) {
    return std::string(
               R"({"p1": 120, "p2": 30, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.8, "ad": 0.3, )") +
           members + "}";
}

// Integers are cut toward zero: 12.9 gives 12 and "-4.7" gives -4. The largest 64-bit integer is
// 9223372036854775807, so 2 to the 63rd, one more, is refused. Values are judged in the order p1,
// p2 and so on, and the first bad one names the error: a malformed p1 wins over a missing p2, a
// missing p2 over a malformed maxpd. An error member that is empty, null, false or zero is passed
// over, but a single blank is a text and is reported. An unreadable body fails as a whole, even if
// the fault lies in an unused member.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Answers,
    ::testing::Values(
        // Conversions, canonical order, extras dropped.
        AnswerCase{
            "converted",
            R"({"ad": 0.3, "note": "x", "maxnd": -0.8, "maxpd": "1.5", "ctl": 2, "rt": "-4.7", "p2": 30,
                       "p1": 12.9, "model": {"gain": 3}})",
            R"({"p1": 12, "p2": 30, "rt": -4, "ctl": 2, "maxpd": 1.5, "maxnd": -0.8, "ad": 0.3})", nullptr,
            nullptr},
        AnswerCase{"booleans_and_full_width_digits",
                   "{\"p1\": true, \"p2\": \" \xEF\xBC\x93\xEF\xBC\x90 \", \"rt\": false, \"ctl\": \"2e0\", "
                   "\"maxpd\": 1, \"maxnd\": \"-0.8\", \"ad\": \"  .3\"}",
                   R"({"p1": 1, "p2": 30, "rt": 0, "ctl": 2, "maxpd": 1.0, "maxnd": -0.8, "ad": 0.3})",
                   nullptr, nullptr},
        AnswerCase{
            "large_but_64_bit",
            R"({"p1": -9.2e18, "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1, "maxnd": 1, "ad": 1})",
            R"({"p1": -9200000000000000000, "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1.0, "maxnd": 1.0, "ad": 1.0})",
            nullptr, nullptr},
        AnswerCase{"missing_ad", R"({"p1": 1, "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1, "maxnd": 1})", nullptr,
                   MISSING, nullptr},
        AnswerCase{"p1_null", R"({"p1": null, "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1, "maxnd": 1, "ad": 1})",
                   nullptr, FORMAT, nullptr},
        AnswerCase{"bad_p1_before_missing_p2",
                   R"({"p1": "12 kg", "rt": 3, "ctl": 4, "maxpd": 1, "maxnd": 1, "ad": 1})", nullptr, FORMAT,
                   nullptr},
        AnswerCase{"missing_p2_before_bad_maxpd",
                   R"({"p1": 1, "rt": 3, "ctl": 4, "maxpd": [], "maxnd": 1, "ad": 1})", nullptr, MISSING,
                   nullptr},
        AnswerCase{"percent_text",
                   R"({"p1": 1, "p2": 2, "rt": 3, "ctl": "4%", "maxpd": 1, "maxnd": 1, "ad": 1})", nullptr,
                   FORMAT, nullptr},
        AnswerCase{"integer_not_finite",
                   R"({"p1": "inf", "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1, "maxnd": 1, "ad": 1})", nullptr,
                   FORMAT, nullptr},
        AnswerCase{
            "integer_beyond_64_bits",
            R"({"p1": 123456789012345678901234567890, "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1, "maxnd": 1, "ad": 1})",
            nullptr, FORMAT, nullptr},
        AnswerCase{"integer_at_2_to_63",
                   R"({"p1": 9223372036854775808.0, "p2": 2, "rt": 3, "ctl": 4, "maxpd": 1,
                   "maxnd": 1, "ad": 1})",
                   nullptr, FORMAT, nullptr},
        AnswerCase{"number_beyond_double", with(R"("extra": 1E400)"), nullptr, nullptr, CANNOT_CONNECT,
                   "406"},
        // The error member comes first; members that carry nothing do not count.
        AnswerCase{"error_text", with(R"("error": "传感器断线，请检查后重试")"), nullptr,
                   "传感器断线，请检查后重试", nullptr},
        AnswerCase{"error_text_without_values", R"({"error": " "})", nullptr, " ", nullptr},
        AnswerCase{"error_empty_text", with(R"("error": "")"), GOOD_ANSWER, nullptr, nullptr},
        AnswerCase{"error_null", with(R"("error": null)"), GOOD_ANSWER, nullptr, nullptr},
        AnswerCase{"error_false", with(R"("error": false)"), GOOD_ANSWER, nullptr, nullptr},
        AnswerCase{"error_zero", with(R"("error": 0)"), GOOD_ANSWER, nullptr, nullptr},
        AnswerCase{"error_empty_list", with(R"("error": [])"), GOOD_ANSWER, nullptr, nullptr},
        AnswerCase{"error_empty_and_values_missing", R"({"error": ""})", nullptr, MISSING, nullptr},
        AnswerCase{"error_true", with(R"("error": true)"), nullptr, FORMAT, nullptr},
        AnswerCase{"error_number", with(R"("error": 500)"), nullptr, FORMAT, nullptr},
        AnswerCase{"error_list", with(R"("error": ["x"])"), nullptr, FORMAT, nullptr},
        AnswerCase{"error_object", with(R"("error": {"code": 1})"), nullptr, FORMAT, nullptr},
        // Not an object, not JSON, not UTF-8.
        AnswerCase{"list", "[]", nullptr, FORMAT, nullptr},
        AnswerCase{"text", R"("ok")", nullptr, FORMAT, nullptr},
        AnswerCase{"number", "42", nullptr, FORMAT, nullptr},
        AnswerCase{"null", "null", nullptr, FORMAT, nullptr},
        AnswerCase{"html", "<html>busy</html>", nullptr, nullptr, CANNOT_CONNECT, "parse error"},
        AnswerCase{"empty", "", nullptr, nullptr, CANNOT_CONNECT, "parse error"},
        AnswerCase{"invalid_utf8", with("\"note\": \"\xE6\x9C\""), nullptr, nullptr, CANNOT_CONNECT,
                   "invalid UTF-8: byte 0xE6"},
        AnswerCase{"deep", std::string(60000, '['), nullptr, nullptr, CANNOT_CONNECT, "nested deeper"},
        AnswerCase{"deep_extra_member",
                   with(("\"x\": " + std::string(1000, '[') + std::string(1000, ']')).c_str()), nullptr,
                   nullptr, CANNOT_CONNECT, "nested deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    int status;
    const char* error;
};

class Statuses : public AiClient, public ::testing::WithParamInterface<StatusCase> {};

// The good body would pass every check on its own, so the failure can come from the status alone.
// The 302 case also shows that a redirect is reported and not followed.
TEST_P(Statuses, OutsideTheSuccessRangeFailWithTheReasonPhrase) {
    answer(GetParam().status, GOOD_ANSWER);  // a good body does not rescue a bad status
    const auto result = request();
    ASSERT_FALSE(result);
    EXPECT_EQ(*result.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Codes, Statuses,
                         ::testing::Values(StatusCase{500, "远程 AI 服务器错误：500 Internal Server Error"},
                                           StatusCase{503, "远程 AI 服务器错误：503 Service Unavailable"},
                                           StatusCase{404, "远程 AI 服务器错误：404 Not Found"},
                                           StatusCase{302, "远程 AI 服务器错误：302 Found"}));

TEST_F(AiClient, AnySuccessStatusCounts) {
    // Only the status differs from the default reply; 201 must be treated just like 200.
    answer(201, GOOD_ANSWER);
    const auto result = request();
    ASSERT_TRUE(result) << *result.error;
    EXPECT_EQ(tuner::write_json(*result.value), GOOD_ANSWER);
}

// A service that sends the pictures at their caps (600 points to every curve) with its
// numbers unrounded, at a double's full precision, still gets its recommendation and
// its pictures through. The numbers are moved by a rising line, which keeps every
// order the checks ask for.
TEST_F(AiClient, PicturesAtTheirCapsUnroundedFitTheAnswersCap) {
    // Starts from the good recommendation and adds both pictures with the largest number of points
    // allowed.
    Map full = tuner_test::with_pictures(Map::parse(GOOD_ANSWER), true, tuner::MAX_PICTURE_POINTS);
    // Declared as std::function and captured by reference because the lambda calls itself for
    // nested lists and objects.
    const std::function<void(Map&)> unround = [&](Map& v) {
        // Integers are left alone, as only floating-point numbers gain digits. For example 0.5
        // becomes about 0.500000123456789, many more characters than before, and that is what
        // makes the body large.
        if (v.is_number_float())
            v = v.get<double>() * (1.0 + 3e-16) + 1.2345678901234567e-7;
        else if (v.is_structured())
            for (Map& inner : v) unround(inner);
    };
    // Confined to the pictures, so the seven values of the recommendation stay as they were.
    for (const char* picture : {"window_fit", "prediction"}) unround(full[picture]);
    const std::string body = tuner::write_json(full);
    // Guards the test itself: a body of 131072 bytes or less would no longer show that large
    // answers get through.
    ASSERT_GT(body.size(), 2u * 64 * 1024) << "far beyond the old cap of 64 KiB";
    answer(200, body);
    const auto result = request();
    ASSERT_TRUE(result) << *result.error;
    // The pictures have to be looked for by name, because a good result alone does not prove they
    // were kept: other extra members, such as "note", are dropped without an error.
    EXPECT_TRUE(result.value->contains("window_fit"));
    EXPECT_TRUE(result.value->contains("prediction"));
}

TEST_F(AiClient, RefusedConnectionAndBadAddress) {
    const RefusingPort closed;
    // One address is well formed but refuses the connection, the other cannot be read as an
    // address. Both must come back as an error in the result, with the same opening words.
    for (const std::string& url : {closed.url(), std::string("not a url")}) {
        const auto result = tuner::request_ai_pid({}, 5s, url);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error->rfind(CANNOT_CONNECT, 0), 0u) << *result.error;
        // The opening words alone would leave the user without a cause, so the text has to be
        // longer than they are.
        EXPECT_GT(result.error->size(), std::string(CANNOT_CONNECT).size()) << "a detail follows";
    }
}

TEST_F(AiClient, GivesUpWhenTheAnswerDoesNotCome) {
    // The server would keep its answer for up to ten seconds, far longer than the one second the
    // client is given, so the client has to give up first.
    hold_answers();
    const auto start = std::chrono::steady_clock::now();
    const auto result = request(1s);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error->rfind(CANNOT_CONNECT, 0), 0u) << *result.error;
    // The error text names the time limit that was passed in.
    EXPECT_NE(result.error->find("1 s"), std::string::npos) << *result.error;
    // Wide bounds around the one second, to allow for slow machines. The lower one rules out an
    // immediate failure, the upper one a client that waited for the server's own ten seconds to
    // run out.
    EXPECT_GE(waited, 0.5);
    EXPECT_LE(waited, 4.0);
}

}  // namespace
