/*
 * Turns the command line into an Options value and that into a running Controller. parse_options
 * stops at the first bad word and gives its message in place of the options, so a caller that gets
 * Options holds values that passed the checks made here. The fault options are the exception: they
 * are only rewritten as control commands, which the simulator's loop hands to the controller
 * before serving. The process options stay separate from the preset until process() merges them,
 * so their order on the command line does not matter.
 */
#include "sim_options.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "decimal.h"

namespace sim {
namespace {

// The names of the options that read a following word. Each has a space on both sides, so a search
// for " --lag " does not match "--lags". A new option with a value needs its name here as well as
// a branch in parse_options; without the branch its value would be read and silently dropped.
const std::string VALUE_OPTIONS =
    " --link --control --slave --preset --lags --gain --dead-time --load --load-step --speed --model "
    "--version --serial --delay --late --fail --split-ident ";

// The help text and the error for --lags spell this limit out as 8, so they change with it.
constexpr std::size_t MAX_LAGS = 8;
// The dead time holds the output of every tenth of a second in it: an hour is 36,000.
constexpr double MAX_DEAD_TIME = 3600.0;

// A decimal integer within lo..hi; none when the text is empty or has anything after the digits,
// as "80x" does. A number too large for long comes back from strtol as the largest long, which the
// range check then refuses for the limits used here.
std::optional<long> whole(const std::string& text, long lo, long hi) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

// T1,T2,... as lags: one to MAX_LAGS of them, each above zero; none for anything else.
std::optional<std::vector<double>> lag_list(std::string_view text) {
    std::vector<double> lags;
    for (;;) {
        // On the last piece comma is npos, and substr(0, npos) takes all that is left.
        const auto comma = text.find(',');
        const auto lag = decimal(text.substr(0, comma));
        // The count is tested before the push, so the eighth lag still goes in and a ninth finds
        // eight there and fails the whole list.
        if (!lag || *lag <= 0.0 || lags.size() == MAX_LAGS) return std::nullopt;
        lags.push_back(*lag);
        if (comma == std::string_view::npos) return lags;
        // Drops the piece and its comma: "30,5" gives 30, then goes round again with "5".
        text.remove_prefix(comma + 1);
    }
}

// SECONDS:PERCENT as a load step; none for anything else.
std::optional<LoadStep> load_step(std::string_view text) {
    // The first colon divides the text: "600:25" is a load of 25 percent at 600 seconds. A further
    // colon stays in the percent part.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto at = decimal(text.substr(0, colon));
    const auto percent = load_percent(text.substr(colon + 1));
    if (!at || *at < 0.0 || !percent) return std::nullopt;
    return LoadStep{*at, *percent};
}

}  // namespace

// Works on a copy, so the shared preset is left as it is. An empty lags means "not given", which
// is unambiguous because lag_list gives at least one. The dead time is optional because 0 is a
// valid choice that must still replace the preset's.
Preset Options::process() const {
    Preset p = *preset;
    if (!lags.empty()) p.heater.lags = lags;
    p.heater.gain = gain.value_or(p.heater.gain);
    p.heater.dead_time = dead_time.value_or(p.heater.dead_time);
    return p;
}

// When an option is repeated the last value counts, except for load steps and fault commands,
// which add up in the order given. --help only sets a flag, so a mistake after it is still
// reported.
std::variant<Options, std::string> parse_options(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Options that take a value read the next word.
        const auto value = [&]() -> std::optional<std::string> {
            // Moves the loop's own index on, so the value is not read again as an option. The word
            // is taken even when it starts with a dash, which lets "--gain -1" reach the range
            // check and its message.
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (opt == "--help" || opt == "-h") {
            o.help = true;
        } else if (opt == "--silent") {
            o.commands.push_back("silent on");
        } else if (opt == "--bad-crc") {
            o.commands.push_back("badcrc on");
        } else if (opt == "--short-reads") {
            o.commands.push_back("short on");
        } else if (opt == "--no-ident") {
            o.commands.push_back("ident none");
        } else if (opt == "--burst") {
            o.commands.push_back("pace off");
        } else if (opt == "--settled") {
            // Tested before the value is read, so a misspelt last word is called unknown rather
            // than short of a value.
            o.settled = true;
        } else if (VALUE_OPTIONS.find(" " + opt + " ") == std::string::npos) {
            return "unknown option: " + opt;
        } else {
            const auto v = value();
            if (!v) return opt + " needs a value";
            if (opt == "--link") {
                o.link = *v;
            } else if (opt == "--control") {
                // The last colon divides host from port, as in take_control_channel, so "::1:5000"
                // is host "::1" and port 5000. The npos test comes first because npos + 1 wraps to
                // 0 and would pass the whole text as the port.
                const auto colon = v->rfind(':');
                if (colon == std::string::npos || colon == 0 || !whole(v->substr(colon + 1), 1, 65535))
                    return "--control takes HOST:PORT";
                o.control = *v;
            } else if (opt == "--slave") {
                const auto n = whole(*v, 1, 255);
                if (!n) return "--slave takes an address 1..255";
                o.slave = static_cast<int>(*n);
            } else if (opt == "--preset") {
                // A null preset does not get out, as the next line returns the error instead;
                // process() dereferences it unchecked.
                o.preset = find_preset(*v);
                if (!o.preset) return "unknown preset: " + *v + " (oven, hotplate, furnace)";
            } else if (opt == "--lags") {
                const auto lags = lag_list(*v);
                if (!lags) return "--lags takes 1 to 8 time constants in seconds, each above 0, as T1,T2,...";
                o.lags = *lags;
            } else if (opt == "--gain") {
                o.gain = decimal(*v);
                if (!o.gain || *o.gain <= 0.0) return "--gain takes degC per percent of output, above 0";
            } else if (opt == "--dead-time") {
                o.dead_time = decimal(*v);
                if (!o.dead_time || *o.dead_time < 0.0 || *o.dead_time > MAX_DEAD_TIME)
                    return "--dead-time takes seconds 0..3600";
            } else if (opt == "--load") {
                const auto percent = load_percent(*v);
                if (!percent) return "--load takes a percentage of output 0..100";
                o.load = *percent;
            } else if (opt == "--load-step") {
                const auto step = load_step(*v);
                if (!step) return "--load-step takes SECONDS:PERCENT, seconds 0 or more and a load 0..100";
                o.load_steps.push_back(*step);
            } else if (opt == "--speed") {
                char* end = nullptr;
                o.speed = std::strtod(v->c_str(), &end);
                // The finite test also refuses "inf", "nan" and overflowing text such as "1e999".
                // The loop multiplies elapsed time by this factor, so at 10 a tenth of a second
                // advances the model by one second.
                if (v->empty() || *end != '\0' || !std::isfinite(o.speed) || o.speed <= 0)
                    return "--speed takes a positive number";
            } else if (opt == "--model") {
                o.identity.model = *v;
            } else if (opt == "--version") {
                o.identity.version = *v;
            } else if (opt == "--serial") {
                o.identity.serial = *v;
            } else if (opt == "--delay") {
                // The value is not checked here: the controller judges the command at start, and
                // an answer not beginning with "ok" ends the simulator with exit code 1.
                o.commands.push_back("delay " + *v);
            } else if (opt == "--fail" || opt == "--late") {
                // Dropping the two dashes leaves the command's name, so one branch serves both:
                // "--late 5:300" becomes "late 5 300", and "--fail 5", with no colon, becomes
                // "fail 5".
                const auto colon = v->find(':');
                o.commands.push_back(opt.substr(2) + " " + v->substr(0, colon) +
                                     (colon == std::string::npos ? "" : " " + v->substr(colon + 1)));
            } else if (opt == "--split-ident") {
                o.commands.push_back("ident split " + *v);
            }
        }
    }
    return o;
}

// The load is set before settling so that the settled state belongs to it. The fault commands are
// not applied here; the loop does that on the finished controller.
Controller start_controller(const Options& options) {
    Controller controller(options.process(), options.slave, options.identity);
    controller.set_load(options.load);
    if (options.settled) controller.settle();
    for (const LoadStep& step : options.load_steps) controller.schedule_load(step.at, step.percent);
    return controller;
}

// The controller supplies the text for its own commands, while unplug and plug are described here
// because the loop handles them itself. Limits and defaults are written out by hand and must
// follow the code.
std::string help_text() {
    return std::string(
               "Usage: controller-sim [OPTION]...\n"
               "Simulated temperature controller: a Modbus RTU slave on a pseudo-terminal, over a\n"
               "running process model. Prints the slave side's path on the first line of stdout.\n"
               "\n"
               "  --link PATH           also make the slave side known as the symlink PATH (removed on "
               "exit)\n"
               "  --control HOST:PORT   connect to HOST:PORT over TCP and take that connection as the\n"
               "                        control channel in place of stdin and stdout (the first line goes\n"
               "                        there too); the simulator ends when the connection closes. For a\n"
               "                        master that cannot hand it pipes: a Windows program under wine\n"
               "  --slave N             Modbus address 1..255 (default 1)\n"
               "  --preset NAME         process: oven (default), hotplate, furnace, whose heater the\n"
               "                        next three options change\n"
               "  --lags T1,T2,...      a chain of 1 to 8 lags, seconds each, in place of the preset's one\n"
               "  --gain K              the process gain, degC per percent of output (above 0)\n"
               "  --dead-time L         the dead time, seconds (0..3600)\n"
               "  --load PCT            a load on the heater from the start, percent of output (0..100):\n"
               "                        a heat loss such as an open door or a cold batch\n"
               "  --load-step S:PCT     the load becomes PCT percent S seconds of process time after the\n"
               "                        start; repeatable\n"
               "  --speed N             run the process N times faster than real time (default 1)\n"
               "  --settled             start as a controller that has run for hours at its set point\n"
               "                        with the load from the start, not from a cold process at ambient\n"
               "                        temperature\n"
               "  --burst               send each reply as one instant burst, not at the character time\n"
               "                        of the rate the master set on the line\n"
               "  --model TEXT          identity model (default Q17M)\n"
               "  --version TEXT        identity firmware version (default V1.20)\n"
               "  --serial TEXT         identity serial number, sent as NO.TEXT (default SIM00001)\n"
               "Fault modes at start (each also a control command, see below):\n"
               "  --silent              answer nothing\n"
               "  --fail REG[:CODE]     answer exception CODE (default 4) for register REG; repeatable\n"
               "  --bad-crc             corrupt the CRC of every reply\n"
               "  --delay MS            start every reply MS milliseconds after its request (turnaround)\n"
               "  --late REG:MS         start the reply to any request touching REG MS milliseconds late\n"
               "  --short-reads         answer a read of several registers with one register fewer\n"
               "  --split-ident MS      send the identity reply in two bursts MS milliseconds apart\n"
               "  --no-ident            never answer the identity request\n"
               "  --help                this text\n"
               "\n"
               "Control channel: one command per line on stdin; each is answered by one line on\n"
               "stdout, \"ok\", \"ok VALUE\" or \"error: WHY\", once it is in force.\n") +
           command_help() +
           "  unplug                take the port away as a pulled-out USB adapter: the link goes and\n"
           "                        the terminal closes, so a master holding it open sees a hang-up\n"
           "  plug                  a new terminal at the same link; answers \"ok PATH\" with its path.\n"
           "                        reset plugs the port back in as well\n"
           "\n"
           "SIGTERM or SIGINT stop the simulator; it removes its link on the way out.\n";
}

}  // namespace sim
