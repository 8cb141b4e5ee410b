// The time-range dialog on a full day of history (86,400 one-second records), as the
// operator meets it: opening it (reading the file included) and one change of a picker
// or a shortcut with the preview's repaint that follows, on a screen at 100 % and at
// 150 % display scaling. Targets (CPU medians) at both: opening within 150 ms, a
// change within 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QPushButton>
#include <filesystem>

#include "base/json_text.h"
#include "chart/curve_chart_widget.h"
#include "history/file_io.h"
#include "history/history_file.h"
#include "history/text_lines.h"
#include "screen_benchmark.h"
#include "support/temp_dir.h"
#include "synthetic_history.h"
#include "ui/ai_time_dialog.h"

namespace {

constexpr std::size_t kDay = 86400;

// Unscaled, and the scaling most Windows laptops ship with.
const std::vector<int> PERCENTS = {100, 150};

void repeated_in_ms(benchmark::internal::Benchmark* b) {
    bench_support::repeated(b)->Unit(benchmark::kMillisecond);
}

// A folder with a day of records in para.txt, made once.
struct DayFolder {
    TempDir temp;
    std::filesystem::path dir = temp.path();
    DayFolder() {
        std::string text;
        for (const auto& r : tuner::synthetic_history(kDay))
            text += tuner::write_json(r) + std::string(tuner::LINE_END);
        if (!tuner::replace_file(dir / "para.txt", {text})) std::abort();
    }
};

const DayFolder& folder() {
    static const DayFolder f;
    return f;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop until the posted repaints are done.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

std::unique_ptr<tuner::AiTimeDialog> open_dialog(tuner::HistoryFile& history) {
    auto dialog = std::make_unique<tuner::AiTimeDialog>(history.read(), nullptr);
    dialog->show();
    settle();
    return dialog;
}

// Reading the file, building the dialog and its first paint.
void BM_OpenDialog(benchmark::State& state) {
    tuner::HistoryFile history(folder().dir);
    for (auto _ : state) {
        auto dialog = open_dialog(history);
        benchmark::DoNotOptimize(dialog.get());
        // Closing frees the day: the operator's wait comes after the choice, not here.
        state.PauseTiming();
        dialog.reset();
        settle();
        state.ResumeTiming();
    }
}
const bool open_dialog_added = bench_support::add_screen_benchmark(
    {"BM_OpenDialog", BM_OpenDialog, PERCENTS, [](benchmark::internal::Benchmark* b) {
         bench_support::repeated(b)->Iterations(3)->Unit(benchmark::kMillisecond);
     }});

// One step of the start picker (a press of Up or Down on its seconds) and the repaint.
void BM_StepStartPicker(benchmark::State& state) {
    tuner::HistoryFile history(folder().dir);
    auto dialog = open_dialog(history);
    QPushButton* two_hours = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("近2小时")) two_hours = b;
    two_hours->click();
    settle();
    PaintCounter counter;
    dialog->chart->installEventFilter(&counter);
    int step = 1;
    for (auto _ : state) {
        dialog->start_edit->setDateTime(dialog->start_edit->dateTime().addSecs(step));
        step = -step;
        settle();
    }
    state.counters["selected"] = static_cast<double>(dialog->selection.count());
    state.counters["chart_paints_per_step"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}
const bool step_start_picker_added =
    bench_support::add_screen_benchmark({"BM_StepStartPicker", BM_StepStartPicker, PERCENTS, repeated_in_ms});

// The four shortcut buttons clicked in turn, each with its repaint.
void BM_Shortcut(benchmark::State& state) {
    tuner::HistoryFile history(folder().dir);
    auto dialog = open_dialog(history);
    std::vector<QPushButton*> shortcuts;
    for (const char* text : {"近10分钟", "近30分钟", "近1小时", "近2小时"})
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text)) shortcuts.push_back(b);
    std::size_t next = 0;
    for (auto _ : state) {
        shortcuts[next++ % shortcuts.size()]->click();
        settle();
    }
}
const bool shortcut_added =
    bench_support::add_screen_benchmark({"BM_Shortcut", BM_Shortcut, PERCENTS, repeated_in_ms});

}  // namespace
