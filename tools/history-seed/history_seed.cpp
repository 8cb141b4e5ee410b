// history-seed [--crlf] FILE SERIAL MINUTES [PROCESS OPTIONS]: writes FILE as the
// history the program would have recorded from the simulated controller, at the
// simulator's own settings, over the last MINUTES minutes up to now: one record a
// second, the set point stepping from 80 degC to the simulator's 100 degC in the middle
// of the window, so that a simulator started with --settled and the same process
// options carries on where the history ends. The process options are the simulator's
// (--preset, --lags, --gain, --dead-time; the oven without them). CR LF line ends with
// --crlf, as the program writes them on Windows. For runs that take the tuning road at
// once, without polling for the five minutes the time-range dialog asks for first: the
// end-to-end run of the Windows package, the README's picture of an answer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "base/json_text.h"
#include "base/numbers.h"
#include "history/record_time.h"
#include "process_model.h"
#include "sim_options.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: history-seed [--crlf] FILE SERIAL MINUTES [PROCESS OPTIONS]\n");
    return 2;
}

double one_decimal(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool crlf = argc > 1 && std::strcmp(argv[1], "--crlf") == 0;
    if (crlf) ++first;
    if (argc - first < 3) return usage();
    const std::string file = argv[first], serial = argv[first + 1];
    const long minutes = std::strtol(argv[first + 2], nullptr, 10);
    if (minutes < 1 || minutes > 24 * 60) return usage();
    // The process options as the simulator reads them.
    std::vector<const char*> process{argv[0]};
    process.insert(process.end(), argv + first + 3, argv + argc);
    const auto options = sim::parse_options(static_cast<int>(process.size()), process.data());
    if (const auto* wrong = std::get_if<std::string>(&options)) {
        std::fprintf(stderr, "history-seed: %s\n", wrong->c_str());
        return usage();
    }

    const long seconds = minutes * 60;
    const tuner::LocalDateTime end = tuner::local_now();
    sim::Plant plant(std::get<sim::Options>(options).process());
    const double final_sv = plant.sv;
    plant.sv = 80.0;
    plant.advance(3 * 3600.0);  // settled at the first set point
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (long s = 0; s < seconds; ++s) {
        if (s == seconds / 2) plant.sv = final_sv;
        plant.advance(1.0);
        tuner::Map r = tuner::Map::object();
        r["PV"] = one_decimal(plant.pv());
        r["SV"] = one_decimal(plant.sv);
        r["MV"] = tuner::format_fixed(plant.mv(), 0) + "%";
        r["serial"] = serial;
        r["time"] = tuner::format_record_time(end.plus_seconds(s - seconds));
        r["PID"] = {{"P1", plant.tuning.p1},
                    {"P2", plant.tuning.p2},
                    {"RT", plant.tuning.rt},
                    {"CTL", plant.tuning.ctl}};
        out << tuner::write_json(r) << (crlf ? "\r\n" : "\n");
    }
    return out.good() ? 0 : 1;
}
