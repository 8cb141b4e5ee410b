/*
 * Judges what a soak run left behind: the polls seen, as maps with times, and the lines of the
 * history file. The three check functions return lists of problem texts, empty when nothing was
 * found, and keep no state between calls. The history check first sorts out the lines that are
 * records, then pairs them with the answered polls by position, so both must come in the order
 * they happened. The other checks look at the polls alone, for values out of range and for gaps in
 * the stretches when the line was clean.
 */
#include "soak_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "history/history_record.h"
#include "history/record_time.h"

namespace soak {
namespace {

using tuner::Map;

constexpr std::size_t MAX_REPORTED = 5;

// A missing key and a value that is no number both give none, so callers can skip a quantity that
// was not read.
std::optional<double> value_of(const Map& poll, const char* key) {
    const auto it = poll.find(key);
    if (it == poll.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::string text_at(double at) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", at);
    return text;
}

// Notes a problem, up to MAX_REPORTED of a kind and a line saying there were more.
class Problems {
  public:
    explicit Problems(std::vector<std::string>& out) : out_(out) {}
    void note(const std::string& kind, const std::string& text) {
        // The count goes up before both tests, so seven notes of one kind give five texts and a
        // single closing line, at the sixth.
        if (++counts_[kind] <= MAX_REPORTED) out_.push_back(text);
        if (counts_[kind] == MAX_REPORTED + 1) out_.push_back("... more of: " + kind);
    }

  private:
    std::vector<std::string>& out_;
    std::map<std::string, std::size_t> counts_;
};

// Why `line` is not a valid record; none when it is one.
std::optional<std::string> not_a_record(const std::string& line, const std::string& serial) {
    // With exceptions off, a broken line parses to a discarded value. The object test must come
    // before the lookups below, because value() throws on anything else.
    const Map record = Map::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return "not a JSON object";
    if (!tuner::_parse_time(record.value("time", Map()))) return "no valid time";
    if (record.value("serial", Map()) != serial) return "serial is not " + serial;
    if (!record.contains("PV") && !record.contains("SV") && !record.contains("MV")) return "no value";
    if (!record.contains("PID") || !record["PID"].is_object()) return "no PID";
    return std::nullopt;
}

}  // namespace

bool full(const PollSeen& poll) {
    return poll.data.contains("sv") && poll.data.contains("pv") && poll.data.contains("mv");
}

bool answered(const PollSeen& poll) {
    return poll.data.contains("sv") || poll.data.contains("pv") || poll.data.contains("mv");
}

std::vector<std::string> check_history(const std::vector<PollSeen>& polls,
                                       const std::vector<std::string>& lines, const std::string& serial) {
    std::vector<std::string> out;
    Problems problems(out);
    std::vector<Map> records;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto why = not_a_record(lines[i], serial)) {
            problems.note("line", "history line " + std::to_string(i + 1) + ": " + *why + ": " + lines[i]);
            continue;
        }
        records.push_back(Map::parse(lines[i]));
    }

    std::vector<const PollSeen*> answered_polls;
    for (const auto& poll : polls)
        if (answered(poll)) answered_polls.push_back(&poll);
    if (records.size() != answered_polls.size())
        out.push_back(std::to_string(records.size()) + " records for " +
                      std::to_string(answered_polls.size()) + " answered polls");

    const auto stamp = tuner::local_now();
    for (std::size_t i = 0; i < std::min(records.size(), answered_polls.size()); ++i) {
        const PollSeen& poll = *answered_polls[i];
        // Building the expected record with the function that makes real ones gives both the same
        // number format. The shared stamp is harmless, as only PV, SV and MV are compared; a key
        // absent from both sides compares as null with null.
        const Map expected = tuner::build_content(value_of(poll.data, "sv"), value_of(poll.data, "pv"),
                                                  value_of(poll.data, "mv"), std::nullopt, stamp);
        for (const char* key : {"PV", "SV", "MV"}) {
            if (expected.value(key, Map()) != records[i].value(key, Map()))
                problems.note("match", "record " + std::to_string(i + 1) + " is not the poll at " +
                                           text_at(poll.at) + ": " + poll.data.dump() + " vs " +
                                           records[i].dump());
        }
    }
    return out;
}

std::vector<std::string> check_values(const std::vector<PollSeen>& polls, double set_point) {
    std::vector<std::string> out;
    Problems problems(out);
    for (const auto& poll : polls) {
        const auto sv = value_of(poll.data, "sv");
        const auto pv = value_of(poll.data, "pv");
        const auto mv = value_of(poll.data, "mv");
        if ((sv && *sv != set_point) || (mv && (*mv < 0 || *mv > 100)) || (pv && (*pv < 0 || *pv > 330)))
            problems.note("value", "the poll at " + text_at(poll.at) +
                                       " read another register's reply: " + poll.data.dump());
    }
    return out;
}

std::vector<std::string> check_pace(const std::vector<PollSeen>& polls, const std::vector<Stretch>& clean) {
    std::vector<std::string> out;
    Problems problems(out);
    for (const auto& stretch : clean) {
        int full_polls = 0;
        for (const auto& poll : polls) {
            // The end is excluded. A stretch that ends before it starts holds no polls and expects
            // fewer than zero, so it passes.
            if (poll.at < stretch.from || poll.at >= stretch.to) continue;
            if (full(poll))
                ++full_polls;
            else
                problems.note("failed", "the poll at " + text_at(poll.at) +
                                            " failed on a clean line: " + poll.data.dump());
        }
        // Allows 1.05 s a poll and one poll for the edges: 60 s gives 57.1, rounded down to 57, so
        // 56 are required.
        const int expected = static_cast<int>(std::floor((stretch.to - stretch.from) / 1.05)) - 1;
        if (full_polls < expected)
            problems.note("pace", "only " + std::to_string(full_polls) + " polls from " +
                                      text_at(stretch.from) + " to " + text_at(stretch.to) +
                                      " on a clean line");
    }
    return out;
}

// Returns the delay, not the time: from 20.0, a full poll at 21.3 gives 1.3. Partly answered polls
// are passed over, and the polls must be in time order.
std::optional<double> first_full_poll_after(const std::vector<PollSeen>& polls, double from) {
    for (const auto& poll : polls)
        if (poll.at >= from && full(poll)) return poll.at - from;
    return std::nullopt;
}

}  // namespace soak
