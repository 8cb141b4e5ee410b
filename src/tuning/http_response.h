#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tuner {

// The most of an answer a client takes in: the status line with the header block
// (of each interim 1xx answer too, and the trailers of a chunked body), and the body
// after any chunk framing is removed. Bytes.
struct HttpLimits {
    std::size_t max_header_bytes;
    std::size_t max_body_bytes;
};

// Reads an HTTP/1.x answer as it arrives off the connection, in pieces of any size,
// and keeps no more of it than the limits allow. No sockets here.
//
// Interim answers (1xx, but 101) are skipped. An answer whose status lies outside
// 200..299 is done once its header block is in: its headers are not examined and
// its body is not read. A 2xx answer's body is framed by chunked transfer coding,
// else by Content-Length, else by the end of the connection; 204 has none. A 2xx
// answer fails when its body is compressed (a Content-Encoding other than identity,
// or a transfer coding other than chunked): nothing asks for compression. Bare LF
// ends a line as CR LF does.
class HttpResponseParser {
  public:
    enum class State { need_more, done, failed };

    explicit HttpResponseParser(HttpLimits limits) : limits_(limits) {}

    // Takes the next bytes; gives need_more until the answer is complete (done) or
    // cannot be one (failed). Bytes after the end of the answer are ignored.
    State feed(std::string_view bytes);
    // The connection has ended: completes a body that runs to the end of the
    // connection; anything else not yet complete fails.
    State finish();

    State state() const { return state_; }
    // Once done: the status code, the reason phrase as the status line gave it, and
    // the body (empty outside 200..299).
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }
    const std::string& body() const { return body_; }
    // Once failed: what was wrong, in English.
    const std::string& error() const { return error_; }

  private:
    enum class Phase { head, chunk_size, chunk_data, chunk_data_end, trailers, sized_body, body_to_close };

    // The steps of feed; each takes what it needs from the front of `in`.
    void take_head(std::string_view& in);
    // True when a whole line is in (`line`, without its line end, views pending_).
    bool take_line(std::string_view& in, std::size_t cap, std::string_view& line);
    void take_body(std::string_view& in);
    void start_answer(std::string_view head);
    void start_body(std::string_view headers);
    void start_chunk(std::string_view line);
    void fail(std::string text);
    void complete() { state_ = State::done; }

    HttpLimits limits_;
    State state_ = State::need_more;
    Phase phase_ = Phase::head;
    std::string pending_;  // the head, or the line, not yet complete
    std::size_t head_bytes_ = 0;
    int status_ = 0;
    std::string reason_;
    std::string body_;
    std::uint64_t left_ = 0;  // of the current chunk, or of a sized body
    std::string error_;
};

}  // namespace tuner
