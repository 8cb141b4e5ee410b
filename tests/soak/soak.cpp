// The soak: a real main window (offscreen) polls the simulated controller once a
// second for a given time while faults come and go on the line (silence, bad CRC,
// exception replies, late replies, a turnaround delay, the port pulled out), and
// runs the AI flow every few minutes against a tuning service that is sometimes
// slow, failing or gone. It then checks that every poll the controller answered
// left its record, that the history holds nothing but records, that the line kept
// its pace whenever it was clean, that polling came back within 2 s of a pulled-out
// port's return, and that threads, open files and heap stayed bounded.
//
//   soak [--seconds N] [--seed S] [--speed X]
//
// N: how long faults are switched (60); S: the seed of the plan (14); X: the
// simulated process's speed (10). Prints the plan, what happened and the figures;
// exits 0 when every check passed, 1 otherwise.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/paths.h"
#include "base/settings.h"
#include "bridge/bridge.h"
#include "history/history_file.h"
#include "history/history_record.h"
#include "instrument/identity.h"
#include "process_figures.h"
#include "process_model.h"
#include "soak_checks.h"
#include "soak_plan.h"
#include "soak_services.h"
#include "support/sim_process.h"
#include "ui/ai_time_dialog.h"
#include "ui/main_window.h"

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;
using tuner::Map;

const std::string SERIAL = "SIM00001";  // the simulator's serial number
constexpr double SET_POINT = 100.0;     // the oven's; nothing in the soak changes it
// After a fault ends, the longest its effects last: a reply 4 s late to a request
// sent just before, the guard after it, the rest of that poll and the requests of
// other jobs (the writes of an AI recommendation and their re-reads) that queued for
// the line meanwhile.
constexpr double SETTLE_SECONDS = 10.0;
constexpr double FIRST_FAULT_AT = 5.0;
constexpr int SEEDED_SECONDS = 720;

struct Options {
    double seconds = 60;
    unsigned seed = 14;
    std::string speed = "10";
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        char* end = nullptr;
        if (key == "--seconds") {
            o.seconds = std::strtod(argv[i + 1], &end);
            if (*end || o.seconds < 30) return std::nullopt;
        } else if (key == "--seed") {
            o.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], &end, 10));
            if (*end) return std::nullopt;
        } else if (key == "--speed") {
            o.speed = argv[i + 1];
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0) return std::nullopt;
    return o;
}

// Runs the window's event loop for `ms`: timers, jobs' reports and modal boxes go on.
void run_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Pred>
bool run_until(Pred done, double seconds) {
    const auto give_up = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > give_up) return false;
        run_for(50);
    }
    return true;
}

// Twelve minutes of history before the soak, recorded from the same kind of oven
// with a set-point change in it, so that the AI flow has a window to choose and the
// reference service something to fit.
std::size_t seed_history() {
    sim::Plant plant(*sim::find_preset("oven"));
    plant.sv = 80.0;
    const auto now = tuner::local_now();
    tuner::SERIAL_NO.set(SERIAL);
    for (int s = 0; s < SEEDED_SECONDS; ++s) {
        if (s == SEEDED_SECONDS / 2) plant.sv = SET_POINT;
        plant.advance(1.0);
        const auto at = now.plus_seconds(s - SEEDED_SECONDS);
        tuner::save_local(
            tuner::build_content(plant.sv, plant.pv(), plant.mv(), tuner::PidSet{30, 60, 0, 2}, at));
    }
    // Known from the start, as after an earlier connection to this controller, so
    // that every answered poll is recorded; the window's connect reads it again.
    return SEEDED_SECONDS;
}

std::vector<std::string> history_lines() {
    std::vector<std::string> lines;
    std::ifstream in(tuner::DATA_FILE());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fault as it was switched: when on, when off.
struct Applied {
    std::string kind;
    double on = 0, off = 0;
};

// How one AI call ended, as the window showed it.
struct Outcome {
    Service service;
    std::string outcome, text;
};

class Soak {
  public:
    explicit Soak(const Options& options)
        : options_(options),
          sim_({"--speed", options.speed}),
          plan_(make_plan(options.seed, options.seconds, FIRST_FAULT_AT)) {}

    int run() {
        std::printf("soak: seed %u, %.0f s of faults, simulated process at %s x\n", options_.seed,
                    options_.seconds, options_.speed.c_str());
        tuner::connection_settings.set(tuner::ConnectionSettings{sim_.link(), 9600, 1});
        std::error_code ignored;
        std::filesystem::remove(tuner::DATA_FILE(), ignored);
        const std::size_t seeded = seed_history();

        tuner::MainWindow window([] { return std::nullopt; });
        window_ = &window;
        window.show();
        watch_bridge();
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [this] { answer_modal(); });
        answerer.start(20);

        begun_ = Clock::now();
        window.toggle_sync();
        if (!run_until([&] { return history_lines().size() > seeded; }, 15)) {
            std::printf("FAIL: no record within 15 s of connecting\n");
            return 1;
        }
        running_from_ = now();
        start_ = peak_ = sample_process();
        std::printf("first record at %.1f s; plan, from then on:\n%sstart: %s\n", running_from_,
                    describe(plan_).c_str(), describe(start_).c_str());
        schedule();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [this] { sample(); });
        sampler.start(1000);

        run_until([&] { return now() >= running_from_ + options_.seconds; }, options_.seconds + 60);
        finish();
        const double stopped = now();
        sampler.stop();
        answerer.stop();
        end_ = sample_process();
        peak_ = peak_of(peak_, end_);

        auto lines = history_lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(seeded, lines.size())));
        return report(lines, stopped);
    }

  private:
    double now() const { return std::chrono::duration<double>(Clock::now() - begun_).count(); }

    void log(const std::string& text) { std::printf("[%7.1f s] %s\n", now(), text.c_str()); }

    void watch_bridge() {
        QObject::connect(&tuner::bridge, &tuner::Bridge::data, window_, [this](const Map& data) {
            polls_.push_back({now(), data});
        });
        QObject::connect(&tuner::bridge, &tuner::Bridge::ai_result, window_, [this](const Map&) {
            ++ai_results_;
            services_.ensure_reference();
        });
    }

    void schedule() {
        for (const auto& spell : plan_.faults) {
            QTimer::singleShot(static_cast<int>(spell.at * 1000), window_, [this, spell] {
                sim_.command(spell.on);
                ++fault_counts_[spell.kind];
                applied_.push_back({spell.kind, now(), 0});
                log("fault " + spell.kind + ": " + spell.on);
            });
            QTimer::singleShot(static_cast<int>((spell.at + spell.lasts) * 1000), window_, [this] {
                sim_.command("reset");
                applied_.back().off = now();
                log("line clean again");
            });
        }
        for (const auto& call : plan_.ai_calls)
            QTimer::singleShot(static_cast<int>(call.at * 1000), window_, [this, call] { start_ai(call); });
    }

    void start_ai(const AiCall& call) {
        if (QApplication::activeModalWidget()) {
            // A box of the previous call is still being answered.
            QTimer::singleShot(500, window_, [this, call] { start_ai(call); });
            return;
        }
        if (!window_->ai_btn->isEnabled()) {
            log(std::string("AI via ") + service_name(call.service) +
                ": skipped, the last request still runs");
            return;
        }
        call_ = call;
        window_->ai_server_url = services_.url_for(call);
        window_->ai_infer();
        if (window_->ai_btn->isEnabled()) {
            outcomes_.push_back({call.service, "selection refused", ""});
            log(std::string("AI via ") + service_name(call.service) + ": selection refused");
            return;
        }
        ++ai_started_;
        log(std::string("AI via ") + service_name(call.service) + ": request sent");
        if (call.service == Service::killed)
            QTimer::singleShot(static_cast<int>(call.kill_after * 1000), window_, [this] {
                services_.kill_reference();
                log("reference service killed");
            });
    }

    // Answers whatever modal widget is open: the time-range dialog with the call's
    // shortcut, the recommendation as the call says, every other box with its
    // first button; and notes how each AI call ended.
    void answer_modal() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == answered_) return;
        answered_ = w;
        if (auto* dialog = qobject_cast<tuner::AiTimeDialog*>(w)) {
            dialog->_apply_shortcut(call_.minutes);
            if (dialog->ok_btn->isEnabled())
                dialog->ok_btn->click();
            else
                dialog->reject();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        const QString title = box->windowTitle();
        const std::string text = box->text().toStdString();
        std::string outcome;
        QString button;
        if (title == QStringLiteral("AI 计算结果")) {
            outcome = call_.use ? "recommendation written" : "recommendation discarded";
            button = call_.use ? QStringLiteral("确定使用") : QStringLiteral("放弃");
        } else if (box->icon() == QMessageBox::Information) {
            outcome = "already optimal";
        } else if (text.rfind("无法连接远程 AI 服务器：", 0) == 0) {
            outcome = "cannot connect";
        } else if (text.rfind("远程 AI 服务器错误：", 0) == 0) {
            outcome = "HTTP error";
        } else {
            outcome = "service's error text";
        }
        outcomes_.push_back({call_.service, outcome, text});
        log(std::string("AI via ") + service_name(call_.service) + ": " + outcome + ": " + first_line(text));
        for (auto* b : box->buttons())
            if (button.isEmpty() || b->text() == button) return b->click();
    }

    static std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

    void sample() {
        const auto figures = sample_process();
        peak_ = peak_of(peak_, figures);
        if (++samples_ % 60 == 0) log(std::to_string(polls_.size()) + " polls; " + describe(figures));
    }

    // The line clean, the last AI call answered, a few good polls, then the timer
    // stopped and the last poll's record written.
    void finish() {
        sim_.command("reset");
        if (!run_until([&] { return window_->ai_btn->isEnabled() && !QApplication::activeModalWidget(); },
                       120))
            problems_.push_back("the last AI call never ended");
        const std::size_t from = polls_.size();
        run_until([&] { return polls_.size() >= from + 3; }, 20);
        window_->timer->stop();
        run_for(2000);
    }

    int report(const std::vector<std::string>& lines, double stopped) {
        std::vector<Stretch> clean;
        double from = running_from_;
        for (const auto& spell : applied_) {
            clean.push_back({from, spell.on});
            from = spell.off + SETTLE_SECONDS;
        }
        clean.push_back({from, stopped});

        auto add = [this](const std::vector<std::string>& found) {
            problems_.insert(problems_.end(), found.begin(), found.end());
        };
        add(check_history(polls_, lines, SERIAL));
        add(check_values(polls_, SET_POINT));
        add(check_pace(polls_, clean));
        check_returns();
        check_ai();
        check_bounds();

        int full_polls = 0, answered_polls = 0;
        for (const auto& poll : polls_) {
            full_polls += full(poll);
            answered_polls += answered(poll);
        }
        std::printf("\nfigures after %.0f s (seed %u):\n", stopped, options_.seed);
        std::printf("  polls %zu: %d answered (%d with all three values), %zu history records\n",
                    polls_.size(), answered_polls, full_polls, lines.size());
        std::printf("  faults:");
        for (const auto& [kind, count] : fault_counts_) std::printf(" %s %d", kind.c_str(), count);
        std::printf("\n  AI calls %d, results %d:", ai_started_, ai_results_);
        std::map<std::string, int> outcome_counts;
        for (const auto& o : outcomes_)
            ++outcome_counts[std::string(service_name(o.service)) + " -> " + o.outcome];
        for (const auto& [what, count] : outcome_counts) std::printf(" [%s] %d", what.c_str(), count);
        std::printf("\n  first good poll after a fault ended, longest:");
        for (const auto& [kind, seconds] : longest_return_) std::printf(" %s %.2f s", kind.c_str(), seconds);
        std::printf("\n  start: %s\n  peak:  %s\n  end:   %s\n", describe(start_).c_str(),
                    describe(peak_).c_str(), describe(end_).c_str());
        for (const auto& p : problems_) std::printf("FAIL: %s\n", p.c_str());
        std::printf(problems_.empty() ? "soak: all checks passed\n" : "soak: %zu problems\n",
                    problems_.size());
        return problems_.empty() ? 0 : 1;
    }

    // Polling comes back after every fault, and within 2 s of a pulled-out port's return.
    void check_returns() {
        for (const auto& spell : applied_) {
            const auto back = first_full_poll_after(polls_, spell.off);
            if (!back) {
                problems_.push_back("no good poll after the " + spell.kind + " fault ended");
                continue;
            }
            longest_return_[spell.kind] = std::max(longest_return_[spell.kind], *back);
            if (spell.kind == "unplug" && *back > 2.0)
                problems_.push_back("polling resumed only " + std::to_string(*back) +
                                    " s after the port came back");
        }
    }

    void check_ai() {
        if (ai_results_ != ai_started_)
            problems_.push_back(std::to_string(ai_started_) + " AI requests, " + std::to_string(ai_results_) +
                                " results");
        for (const auto& o : outcomes_)
            if (!as_expected(o))
                problems_.push_back(std::string("AI via ") + service_name(o.service) + " ended as " +
                                    o.outcome + ": " + o.text);
    }

    // How a call to each kind of service must end.
    static bool as_expected(const Outcome& o) {
        switch (o.service) {
            case Service::failing:
                return o.text == "远程 AI 服务器错误：500 Internal Server Error";
            case Service::gone:
            case Service::killed:
                return o.outcome == "cannot connect";
            case Service::slow:
                return o.outcome.rfind("recommendation", 0) == 0 || o.outcome == "already optimal";
            case Service::reference:
                return o.outcome != "cannot connect" && o.outcome != "HTTP error";
        }
        return false;
    }

    void check_bounds() {
        // Jobs come and go: the poll, the AI request, four writes with their re-reads.
        if (peak_.threads > start_.threads + 24)
            problems_.push_back("threads grew to " + std::to_string(peak_.threads));
        if (end_.threads > start_.threads + 2)
            problems_.push_back("threads left at the end: " + std::to_string(end_.threads));
        if (peak_.open_files > start_.open_files + 16)
            problems_.push_back("open files grew to " + std::to_string(peak_.open_files));
        if (end_.open_files > start_.open_files + 2)
            problems_.push_back("open files left at the end: " + std::to_string(end_.open_files));
        if (start_.heap_bytes >= 0 && end_.heap_bytes > start_.heap_bytes + (32 << 20))
            problems_.push_back("heap grew from " + std::to_string(start_.heap_bytes) + " to " +
                                std::to_string(end_.heap_bytes) + " bytes");
    }

    const Options options_;
    tuner_test::SimProcess sim_;
    TuningServices services_;
    const Plan plan_;
    tuner::MainWindow* window_ = nullptr;
    Clock::time_point begun_;  // the connection started
    double running_from_ = 0;  // the first record written, the plan's time 0
    std::vector<PollSeen> polls_;
    std::vector<Applied> applied_;
    std::map<std::string, int> fault_counts_;
    std::map<std::string, double> longest_return_;
    AiCall call_;
    QPointer<QWidget> answered_;
    std::vector<Outcome> outcomes_;
    int ai_started_ = 0, ai_results_ = 0, samples_ = 0;
    ProcessFigures start_, peak_, end_;
    std::vector<std::string> problems_;
};

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
    const auto options = soak::parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: soak [--seconds N (30 or more)] [--seed S] [--speed X]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a long run shows its progress as it goes
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tuner::BASE_DIR();
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    int code = 1;
    try {
        code = soak::Soak(*options).run();
    } catch (const std::exception& e) {
        std::printf("FAIL: %s\n", e.what());
    }
    // Jobs are never joined: end as the program does, destroying nothing they use.
    tuner::end_process(code);
}
