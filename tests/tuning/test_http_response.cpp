// The client's reading of HTTP answers and server addresses, without a network:
// every answer is fed whole and then one byte at a time, since a server may hand
// it over in pieces of any size.
#include <gtest/gtest.h>

#include <string>

#include "tuning/http_response.h"
#include "tuning/http_url.h"

namespace {

using tuner::HttpResponseParser;
using State = HttpResponseParser::State;

// Header limit first, body limit second, both in bytes. The expected error texts spell out 256 and
// 64, and the padding lengths in the cases are fitted to them, so a change here has to be carried
// through to both.
constexpr tuner::HttpLimits LIMITS{256, 64};

// One answer and the reading it must lead to. Which of the later fields count depends on `state`:
// need_more uses none of them, failed only the error text, done the status, reason and body. The 0
// given as status in failing cases is therefore not compared.
struct AnswerCase {
    const char* name;
    std::string bytes;
    bool closes;  // the connection ends after the bytes
    State state;
    int status = 0;
    std::string reason_or_error = "";  // the reason phrase when done, the error when failed
    std::string body = "";
};

class HttpAnswers : public ::testing::TestWithParam<AnswerCase> {};

// A failed ASSERT leaves only this function, so the test still goes on to the second way of
// feeding, and `fed` tells in the output which of the two went wrong.
void expect_outcome(const HttpResponseParser& parser, const AnswerCase& c, const char* fed) {
    ASSERT_EQ(parser.state(), c.state) << fed << ": " << parser.error();
    if (c.state == State::need_more) return;
    if (c.state == State::failed) {
        EXPECT_EQ(parser.error(), c.reason_or_error) << fed;
        return;
    }
    EXPECT_EQ(parser.status(), c.status) << fed;
    EXPECT_EQ(parser.reason(), c.reason_or_error) << fed;
    EXPECT_EQ(parser.body(), c.body) << fed;
}

// Each case runs through two parsers with the same limits and must end the same way in both. A
// parser that needed a line end or a chunk-size line to arrive in one piece would pass the first
// half and fail the second.
TEST_P(HttpAnswers, ReadWholeOrInPieces) {
    const auto& c = GetParam();
    HttpResponseParser whole(LIMITS);
    whole.feed(c.bytes);
    // Stands for the closed connection, so it comes after the last byte. For an answer with
    // neither length nor chunks it decides the outcome: "until_close" is done with it,
    // "until_close_not_yet" stays at need_more without it. For "cut_short", with 3 of 5 bytes, it
    // turns waiting into an error.
    if (c.closes) whole.finish();
    expect_outcome(whole, c, "whole");

    HttpResponseParser bytewise(LIMITS);
    // The loop goes on after the parser is done or has failed, so later bytes must leave the
    // outcome alone: in "sized" the body is complete at "hello", and the six bytes of "+extra" are
    // still fed. The view points at the loop variable and is valid only during the call.
    for (const char b : c.bytes) bytewise.feed(std::string_view(&b, 1));
    if (c.closes) bytewise.finish();
    expect_outcome(bytewise, c, "byte by byte");
}

// Longer than the 256-byte header limit by itself; the cases use it as the value of a header or
// trailer.
const std::string LONG_NAME(300, 'x');

// The sizes behind some cases: "chunked" joins 3 and 0x0A = 10 bytes into a body of 13.
// "header_block_over_interim" has blocks of 230 and 64 bytes, each within 256 but 294 together, so
// the limit spans the interim and the final answer. "chunks" announces 0x20 + 0x21 = 32 + 33 = 65
// bytes and must fail at the second size line, before any data of that chunk.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpAnswers,
    ::testing::Values(
        AnswerCase{"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: x\r\n\r\nhello+extra",
                   false, State::done, 200, "OK", "hello"},
        AnswerCase{"sized_zero", "HTTP/1.0 201 Created\r\ncontent-length: 0\r\n\r\n", false, State::done, 201,
                   "Created"},
        AnswerCase{"until_close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, State::done, 200, "OK",
                   "all of it"},
        AnswerCase{"until_close_not_yet", "HTTP/1.1 200 OK\r\n\r\nall of", false, State::need_more},
        AnswerCase{"chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0A\r\n0123456789\r\n"
                   "0\r\nTrailer: 1\r\n\r\n",
                   false, State::done, 200, "OK", "abc0123456789"},
        AnswerCase{"chunked_beats_length",
                   "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: identity, "
                   "chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
                   false, State::done, 200, "OK", "ab"},
        AnswerCase{"bare_line_feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, State::done, 200,
                   "OK", "ok"},
        AnswerCase{"no_reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, State::done, 200, ""},
        AnswerCase{"interim_then_final",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1", false,
                   State::done, 200, "OK", "1"},
        AnswerCase{"no_content", "HTTP/1.1 204 No Content\r\nContent-Length: 99\r\n\r\n", false, State::done,
                   204, "No Content"},
        // Outside 2xx only the status line counts: no body read, no header examined.
        AnswerCase{"error_status",
                   "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 99999999999\r\n"
                   "Content-Encoding: gzip\r\nbroken\r\n\r\nxx",
                   false, State::done, 503, "Service Unavailable"},
        AnswerCase{"switching_protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, State::done, 101,
                   "Switching Protocols"},
        // Beyond the limits.
        AnswerCase{"header_block", "HTTP/1.1 200 OK\r\nX: " + LONG_NAME + "\r\n\r\n", false, State::failed, 0,
                   "the answer's header block is larger than 256 bytes"},
        AnswerCase{"header_block_over_interim",
                   "HTTP/1.1 100 Continue\r\nX: " + std::string(200, 'x') +
                       "\r\n\r\nHTTP/1.1 200 OK\r\nX: " + std::string(40, 'x') + "\r\n\r\n",
                   false, State::failed, 0, "the answer's header block is larger than 256 bytes"},
        AnswerCase{"trailers",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: " + LONG_NAME + "\r\n\r\n",
                   false, State::failed, 0, "the answer's header block is larger than 256 bytes"},
        AnswerCase{"sized_body", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", false, State::failed, 0,
                   "the answer's body is larger than 64 bytes"},
        AnswerCase{"huge_length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false,
                   State::failed, 0, "the answer's body is larger than 64 bytes"},
        AnswerCase{"body_until_close", "HTTP/1.1 200 OK\r\n\r\n" + std::string(65, 'x'), true, State::failed,
                   0, "the answer's body is larger than 64 bytes"},
        AnswerCase{"chunks",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'x') +
                       "\r\n21\r\n",
                   false, State::failed, 0, "the answer's body is larger than 64 bytes"},
        AnswerCase{"huge_chunk",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", false,
                   State::failed, 0, "the answer's body is larger than 64 bytes"},
        AnswerCase{"compressed", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx",
                   false, State::failed, 0,
                   "the answer is compressed (Content-Encoding: gzip), which was not asked for"},
        AnswerCase{"compressed_in_transfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
                   false, State::failed, 0,
                   "the answer is compressed (Transfer-Encoding: gzip, chunked), which was not asked for"},
        // Malformed or cut short.
        AnswerCase{"not_http", "ICY 200 OK\r\n\r\n", false, State::failed, 0,
                   "not an HTTP answer: \"ICY 200 OK\""},
        AnswerCase{"four_digit_status", "HTTP/1.1 2000 OK\r\n\r\n", false, State::failed, 0,
                   "not an HTTP answer: \"HTTP/1.1 2000 OK\""},
        AnswerCase{"header_without_colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, State::failed, 0,
                   "malformed header line \"broken\""},
        AnswerCase{"blank_before_colon", "HTTP/1.1 200 OK\r\nContent-Length : 1\r\n\r\n", false,
                   State::failed, 0, "malformed header line \"Content-Length : 1\""},
        AnswerCase{"signed_length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::failed, 0,
                   "malformed Content-Length \"-1\""},
        AnswerCase{"two_lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false,
                   State::failed, 0, "the answer gives two different Content-Lengths"},
        AnswerCase{"bad_chunk_size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
                   State::failed, 0, "malformed chunked body: chunk-size line \"zz\""},
        AnswerCase{"chunk_overrun", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", false,
                   State::failed, 0, "malformed chunked body: no line end after a chunk"},
        AnswerCase{"cut_short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", true, State::failed, 0,
                   "the connection closed before the answer was complete"},
        AnswerCase{"cut_in_head", "HTTP/1.1 200 OK\r\n", true, State::failed, 0,
                   "the connection closed before the answer was complete"},
        AnswerCase{"nothing", "", true, State::failed, 0,
                   "the server closed the connection without answering"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpUrl, TakesPlainHttpAddressesApart) {
    struct Case {
        const char* url;
        const char* host;
        const char* port;
        const char* authority;
        const char* path;
    };
    // The scheme matches in any case, a missing port becomes 80 and a missing path "/". IPv6
    // brackets leave the host but stay in the authority; likewise 08090 becomes port 8090 and
    // stays 08090 in the authority. The query is kept in the path, the fragment "#top" is dropped.
    for (const Case& c :
         {Case{"http://127.0.0.1:8090/ai/pid", "127.0.0.1", "8090", "127.0.0.1:8090", "/ai/pid"},
          Case{"HTTP://tuning.example", "tuning.example", "80", "tuning.example", "/"},
          Case{"http://[::1]:8090/ai/pid?x=1#top", "::1", "8090", "[::1]:8090", "/ai/pid?x=1"},
          Case{"http://host:08090?q", "host", "8090", "host:08090", "/?q"}}) {
        const auto url = tuner::parse_http_url(c.url);
        // An ASSERT, since the lines below dereference the result.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->authority, c.authority) << c.url;
        EXPECT_EQ(url->path, c.path) << c.url;
    }
    // Ports must be digits from 1 to 65535, so an empty one, 0, 65536 and 80x are refused. A host
    // must be present, user info is not accepted, and an IPv6 bracket must be closed with no stray
    // text after it.
    for (const char* bad :
         {"not a url", "https://host/ai/pid", "http://", "http://:8090/", "http://host:/", "http://host:0/",
          "http://host:65536/", "http://host:80x/", "http://user@host/", "http://[::1/", "http://[::1]x/"})
        EXPECT_FALSE(tuner::parse_http_url(bad)) << bad;
}

}  // namespace
