/*
 * Drives the main window through the whole AI flow, from the history check and the time dialog,
 * over a loopback HTTP service, to the result box and the writes to a simulated controller.
 * Dialogs block their caller, so a Modals object is set up before the call that opens them and
 * answers each from a timer, noting what it showed. Some tests run the full exchange through
 * ai_infer, while others hand a result straight to on_ai_result. Where nothing may be written, the
 * simulator's frame count has to stand still. The fixture sets the shared serial number before
 * each test and clears it once the window is gone and its jobs have had time to end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <mutex>

#include "base/json_text.h"
#include "bridge/bridge.h"
#include "bridge/runner.h"
#include "chart/trace_chart_widget.h"
#include "history/history_file.h"
#include "history/record_time.h"
#include "instrument/identity.h"
#include "instrument/modbus_link.h"
#include "instrument/registers.h"
#include "support/loopback_server.h"
#include "support/picture_answers.h"
#include "support/sim_suite.h"
#include "support/wait.h"
#include "tuning/ai_answer.h"
#include "ui/ai_time_dialog.h"
#include "ui/main_window.h"

using namespace tuner;

namespace {

// The condition never holds, so wait_until always uses up its whole time limit.
void wait_ms(int ms) {
    wait_until([] { return false; }, ms);
}

// Declared ahead because Modals::tick notes the legends of each dialog it meets.
std::vector<QStringList> legends(QWidget* w);

// Answers every modal dialog that opens, in order, with the next of `answers`
// (any further one is rejected), and notes what each one was. A dialog that an
// answer failed to close is rejected after a while, so a fault fails the test
// instead of hanging it.
class Modals {
  public:
    // kind is the class name with its namespace, as in "tuner::AiTimeDialog". text is filled for
    // message boxes only and stays empty for other dialogs.
    struct Seen {
        QString kind, title, text;
        // The legends of the answer's charts it showed, window first; none without them.
        std::vector<QStringList> charts;
    };
    using Answer = std::function<void(QDialog*)>;

    // The timer fires inside the event loop of the open dialog, which is how a test whose own call
    // is still blocked can answer it. The object must therefore exist before the dialog opens, and
    // anything the answers capture by reference must outlive it.
    explicit Modals(std::vector<Answer> answers = {}) : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(5);
    }
    std::vector<Seen> seen;

  private:
    // Looks for an open modal dialog every 5 ms, records a new one and gives it its answer.
    void tick() {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        // Still the dialog already answered: after more than 400 further ticks, about 2 seconds at
        // 5 ms each, it is rejected.
        if (w == current_) {
            if (++stuck_ > 400) w->reject();
            return;
        }
        // Noted before the answer runs, so that a dialog left open by its answer counts as stuck
        // on later ticks instead of using up the next answer.
        current_ = w;
        stuck_ = 0;
        auto* box = qobject_cast<QMessageBox*>(w);
        // Recorded before the answer, while the dialog and its charts still exist. The entry is
        // thus there before the dialog has closed, so tests that wait for a number of entries also
        // wait until no modal widget is active.
        seen.push_back(
            {w->metaObject()->className(), w->windowTitle(), box ? box->text() : QString(), legends(w)});
        const std::size_t i = seen.size() - 1;
        if (i < answers_.size())
            answers_[i](w);
        else
            w->reject();
    }

    std::vector<Answer> answers_;
    QTimer timer_;
    // A QPointer turns null when its dialog is destroyed, so a later dialog created at the same
    // address is still seen as new.
    QPointer<QDialog> current_;
    int stuck_ = 0;
};

// The charts are looked up by object name in a fixed order, window before prediction, whatever
// their order in the dialog; one that is missing adds no entry.
std::vector<QStringList> legends(QWidget* w) {
    std::vector<QStringList> out;
    for (const char* name : {"windowChart", "predictionChart"})
        if (auto* chart = w->findChild<TraceChartWidget*>(QString::fromLatin1(name))) {
            QStringList entries;
            for (const auto& e : chart->chart().legend) entries << e.text;
            out.push_back(entries);
        }
    return out;
}

// Finds the button by its exact text and only if it is enabled, so a successful click also shows
// that the button could be used. Otherwise the test fails and the dialog is rejected, so that the
// blocked caller can go on.
Modals::Answer click(const QString& text) {
    return [text](QDialog* w) {
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == text && b->isEnabled()) return b->click();
        ADD_FAILURE() << "no enabled button " << text.toStdString();
        w->reject();
    };
}

// Goes through a real key press instead of reject(), so the dialog's own handling of Escape is
// part of the test.
const Modals::Answer escape = [](QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); };

// The recommendation box's sizing, buttons and roles: its minimum 1.5 times the size
// its text alone asks for, "确定使用" accepting and "放弃" rejecting.
void expect_the_recommendation_box(const QMessageBox& box, QWidget* parent) {
    // A second box with the same parent, title and text but no buttons or charts gives the size to
    // compare with. It is never shown.
    QMessageBox probe(parent);
    probe.setIcon(QMessageBox::NoIcon);
    probe.setWindowTitle(box.windowTitle());
    probe.setText(box.text());
    const QSize hint = probe.sizeHint();
    // Whole-number arithmetic, multiplied before it is divided: a hint of 301 gives 903 / 2 = 451.
    EXPECT_EQ(box.minimumWidth(), hint.width() * 3 / 2);
    EXPECT_EQ(box.minimumHeight(), hint.height() * 3 / 2);
    QStringList texts;
    for (auto* b : box.buttons()) {
        texts << b->text();
        EXPECT_EQ(box.buttonRole(b), b->text() == QStringLiteral("确定使用") ? QMessageBox::AcceptRole
                                                                             : QMessageBox::RejectRole);
    }
    // The order of a box's buttons depends on the platform's style, so the texts are sorted before
    // they are compared.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("放弃"), QStringLiteral("确定使用")}));
}

// `count` records 5 minutes apart, the last one now.
void write_history(int count) {
    // The clock is read once, so the gaps are exactly 300 seconds however long the saving takes.
    const LocalDateTime now = local_now();
    // Counts down so that the oldest record is saved first and the file runs in order of time. PV
    // falls towards the newest: with a count of 4 it goes 93, 92, 91, 90. A count of zero writes
    // nothing.
    for (int i = count - 1; i >= 0; --i) {
        ASSERT_EQ(save_local(Map{{"PV", 90.0 + i},
                                 {"SV", 100.0},
                                 {"MV", "40%"},
                                 {"serial", "SIM00001"},
                                 {"time", format_record_time(now.plus_seconds(-300LL * i))},
                                 {"PID", nullptr}}),
                  SaveOutcome::saved);
    }
}

// The legends of the charts of tuner_test::with_pictures.
const QStringList WINDOW_LEGEND{QStringLiteral("实测PV"), QStringLiteral("模型PV")};
// Lists are compared entry by entry, so the order matters too: recommended, current, then SV.
const QStringList BOTH_SETTINGS{QStringLiteral("推荐参数"), QStringLiteral("当前参数"), QStringLiteral("SV")};

// A result in the form on_ai_result takes, with the record count already added. The tiny ad checks
// that the boxes write it as 1e-05 and not as 0.00001.
const Map kRecommendation{{"p1", 45},     {"p2", 120},      {"rt", 30},    {"ctl", 10},
                          {"maxpd", 3.0}, {"maxnd", -1.25}, {"ad", 1e-05}, {"count", 7}};

class AiFlowTest : public tuner_test::SimSuite {
  protected:
    void SetUp() override {
        SimSuite::SetUp();
        // The serial number is shared by the whole process; without it ai_infer would stop at its
        // first warning.
        SERIAL_NO.set(std::string("SIM00001"));
        window = std::make_unique<MainWindow>([] { return std::nullopt; });
        window->show();
    }
    void TearDown() override {
        // The window goes first, so a job that ends during the wait has no window left to report
        // to.
        window.reset();
        wait_ms(300);  // let this test's jobs finish before the next one resets the simulator
        // Cleared because it would otherwise carry over into the next test.
        SERIAL_NO.set(std::nullopt);
        SimSuite::TearDown();
    }

    // The button as it must be whenever no calculation runs: enabled, with its usual text and
    // without the red of a running one.
    void expect_idle() const {
        EXPECT_TRUE(window->ai_btn->isEnabled());
        EXPECT_EQ(window->ai_btn->text(), QStringLiteral("使用AI计算PID参数"));
        EXPECT_EQ(window->ai_btn->styleSheet(), QString());
    }
    // The order is P1, P2, RT, CTL. The first three are among the PID inputs, while CTL is an
    // auxiliary one.
    void fill(const std::array<const char*, 4>& texts) {
        window->pid_inputs["p1"]->setText(QString::fromUtf8(texts[0]));
        window->pid_inputs["p2"]->setText(QString::fromUtf8(texts[1]));
        window->pid_inputs["rt"]->setText(QString::fromUtf8(texts[2]));
        window->aux_inputs["ctl"]->setText(QString::fromUtf8(texts[3]));
    }
    // The same order as fill, so a state taken before a step can be compared with the one after
    // it.
    std::array<QString, 4> fields() const {
        return {window->pid_inputs["p1"]->text(), window->pid_inputs["p2"]->text(),
                window->pid_inputs["rt"]->text(), window->aux_inputs["ctl"]->text()};
    }
    QString message() const { return window->statusBar()->currentMessage(); }

    std::unique_ptr<MainWindow> window;
};

}  // namespace

// The state before the button is used, and the warning that state must give.
struct RefusalCase {
    bool serial_known;
    int records;
    const char* warning;
};

class AiFlowRefusal : public AiFlowTest, public ::testing::WithParamInterface<RefusalCase> {};

// Exactly one message box may appear: a time dialog opened before or after the warning would be a
// second entry.
TEST_P(AiFlowRefusal, WarnsAndOpensNoDialog) {
    // Replaces the serial number set by the fixture with an empty one, which must count as not
    // read.
    if (!GetParam().serial_known) SERIAL_NO.set(std::string());
    write_history(GetParam().records);
    // No answers are given, so the warning is rejected as soon as it has been noted.
    Modals modals;
    window->ai_infer();
    ASSERT_EQ(modals.seen.size(), 1u);
    EXPECT_EQ(modals.seen[0].kind, QStringLiteral("QMessageBox"));
    EXPECT_EQ(modals.seen[0].title, QStringLiteral("AI 推理"));
    EXPECT_EQ(modals.seen[0].text, QString::fromUtf8(GetParam().warning));
    expect_idle();
}

// Each row lacks one thing only: the first has records but no serial number, the second a serial
// number but no records.
INSTANTIATE_TEST_SUITE_P(Checks, AiFlowRefusal,
                         ::testing::Values(RefusalCase{false, 3,
                                                       "未读取到设备序列号，请先点击\u201c开始连接\u201d"},
                                           RefusalCase{true, 0, "本地暂无历史数据，请先开始同步采集"}));

// After a cancel the button must be back to normal and the status bar empty, as if nothing had
// been started.
TEST_F(AiFlowTest, CancellingTheDialogChangesNothing) {
    write_history(4);
    Modals modals({click(QStringLiteral("取消"))});
    window->ai_infer();
    ASSERT_EQ(modals.seen.size(), 1u);
    EXPECT_EQ(modals.seen[0].kind, QStringLiteral("tuner::AiTimeDialog"));
    expect_idle();
    EXPECT_EQ(message(), QString());
}

// The full path: records chosen in the dialog, posted to the service, its answer shown with
// charts, accepted, and read back from the simulated controller.
TEST_F(AiFlowTest, SelectionGoesToTheServiceAndTheRecommendationIsWritten) {
    // 37 records at 5-minute steps span 36 x 5 = 180 minutes.
    write_history(37);  // three hours: refused until a shortcut picks the last half hour
    // Read before the request and kept in file order, oldest first, to compare with what was
    // posted.
    const auto all = read_local_history().records();
    // The handler runs on a thread of the server while the test reads body on its own, so both
    // take this lock.
    std::mutex mutex;
    std::string body;
    LoopbackServer server;
    server.server.Post("/ai/pid", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        body = req.body;
        // maxpd is sent as the whole number 3, yet the box has to show 3.0: the client brings it
        // to a decimal.
        res.set_content(write_json(tuner_test::with_pictures(Map{{"p1", 45},
                                                                 {"p2", 120},
                                                                 {"rt", 30},
                                                                 {"ctl", 10},
                                                                 {"maxpd", 3},
                                                                 {"maxnd", -1.25},
                                                                 {"ad", 0.5}})),
                        "application/json");
    });
    server.start();
    window->ai_server_url = server.url();
    // Empty fields cannot equal the recommendation, so the result has to ask before writing
    // instead of only informing.
    fill({"", "", "", ""});

    QString box_text;
    Modals modals({[](QDialog* w) {
                       auto* d = qobject_cast<AiTimeDialog*>(w);
                       ASSERT_TRUE(d);
                       EXPECT_FALSE(d->ok_btn->isEnabled());
                       // click fails on a disabled button, so the second click also proves that
                       // the shortcut made the selection acceptable.
                       click(QStringLiteral("近30分钟"))(w);
                       click(QStringLiteral("开始AI推理"))(w);
                   },
                   [&](QDialog* w) {
                       auto* box = qobject_cast<QMessageBox*>(w);
                       ASSERT_TRUE(box);
                       EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
                       // Checked while the box is open, so the running message has to go before
                       // the box appears, not after it closes.
                       EXPECT_EQ(message(), QString()) << "cleared when the result arrived";
                       expect_the_recommendation_box(*box, window.get());
                       click(QStringLiteral("确定使用"))(w);
                   }});
    // Returns once the time dialog is closed and the job is under way; the result arrives later,
    // during the wait below.
    window->ai_infer();
    // Running until the answer is handled: nothing has been delivered yet.
    EXPECT_FALSE(window->ai_btn->isEnabled());
    EXPECT_EQ(window->ai_btn->text(), QStringLiteral("AI正在计算中..."));
    EXPECT_EQ(window->ai_btn->styleSheet(), QStringLiteral("color: red;"));
    EXPECT_EQ(message(), QStringLiteral("AI 正在计算推理中..."));

    // The writes start when the result box is accepted, which happens inside the next wait, so the
    // spy has to be connected before it.
    QSignalSpy written(&bridge, &Bridge::write_done);
    // Two entries show only that the second box has opened; its answer has been carried out once
    // no modal widget is left.
    ASSERT_TRUE(
        wait_until([&] { return modals.seen.size() >= 2 && !QApplication::activeModalWidget(); }, 10000));
    ASSERT_EQ(modals.seen.size(), 2u);
    EXPECT_EQ(modals.seen[1].title, QStringLiteral("AI 计算结果"));
    EXPECT_EQ(modals.seen[1].text,
              QStringLiteral(
                  "基于 7 条历史数据的 AI 推荐参数：\n\nP1 = 45\nP2 = 120\nRT = 30\nCTL = 10\n"
                  "MAXPD = 3.0（最大正偏差值）\nMAXND = -1.25（最大负偏差值）\nAD = 0.5（偏差平均值）\n\n"
                  "是否将 P1/P2/RT/CTL 写入仪表？"));
    EXPECT_EQ(modals.seen[1].charts, (std::vector<QStringList>{WINDOW_LEGEND, BOTH_SETTINGS}))
        << "the answer's pictures under the text";
    expect_idle();

    // Exactly the records of the last half hour were posted, in file order.
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto sent = Map::parse(body);
        ASSERT_EQ(sent["data"].size(), 7u);
        // The last half hour holds the records from 30 minutes ago to now, 7 in all with both
        // ends, so they begin at index 37 - 7 = 30.
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(sent["data"][i]["time"], all[30 + i]["time"]);
        EXPECT_EQ(sent["serial"], "SIM00001");
    }

    // The fields show the recommendation at once; the controller holds it once all four are written.
    EXPECT_EQ(fields(), (std::array<QString, 4>{"45", "120", "30", "10"}));
    // One write is reported for each of P1, P2, RT and CTL, and each must have succeeded before
    // the values are read back.
    ASSERT_TRUE(wait_until([&] { return written.size() >= 4; }, 10000));
    for (const auto& w : written) EXPECT_TRUE(w[1].toBool()) << w[0].toString().toStdString();
    const auto pid = read_pid_params();
    const auto aux = read_aux_params();
    // Both reads must have worked, as their values are dereferenced below.
    ASSERT_TRUE(pid && aux);
    EXPECT_EQ((*pid.value)["p1"], 45);
    EXPECT_EQ((*pid.value)["p2"], 120);
    EXPECT_EQ((*pid.value)["rt"], 30);
    EXPECT_EQ((*aux.value)["ctl"], 10);
}

// The status line of the failure reaches the user, without the body "busy", and the button becomes
// usable again.
TEST_F(AiFlowTest, ServiceFailureIsShownAsItCame) {
    write_history(4);
    LoopbackServer server;
    server.server.Post("/ai/pid", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    server.start();
    window->ai_server_url = server.url();

    QString message_under_box;
    Modals modals({click(QStringLiteral("开始AI推理")), [&](QDialog* w) {
                       // Taken while the box is still open, to show that the running message was
                       // cleared before it appeared.
                       message_under_box = message();
                       w->accept();
                   }});
    window->ai_infer();
    ASSERT_TRUE(
        wait_until([&] { return modals.seen.size() >= 2 && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_EQ(modals.seen[1].kind, QStringLiteral("QMessageBox"));
    EXPECT_EQ(modals.seen[1].title, QStringLiteral("AI 推理"));
    EXPECT_EQ(modals.seen[1].text, QStringLiteral("远程 AI 服务器错误：503 Service Unavailable"));
    EXPECT_EQ(message_under_box, QString());
    expect_idle();
}

// What the fields hold when the result arrives, which box that must open, and how it is left.
struct AnswerCase {
    std::array<const char*, 4> fields;
    bool same;        // the information box, closed with its OK
    bool use_escape;  // the recommendation box left with Escape, otherwise with "放弃"
};

class AiAnswer : public AiFlowTest, public ::testing::WithParamInterface<AnswerCase> {};

// Hands the result straight to the window, so neither a server nor a job is involved and a frame
// at the controller could only come from a write.
TEST_P(AiAnswer, SameValuesOnlyInformOtherwiseAskAndDeclineWritesNothing) {
    const auto& c = GetParam();
    fill(c.fields);
    const auto before = fields();
    // The simulator's count of frames; if it is the same at the end, nothing was sent.
    const long frames = sim->frames();
    const Modals::Answer ok = [](QDialog* w) { w->accept(); };
    Modals modals({c.same ? ok : c.use_escape ? escape : click(QStringLiteral("放弃"))});
    // Blocks until the box has been answered, so the entry is there on return.
    window->on_ai_result(kRecommendation);
    ASSERT_EQ(modals.seen.size(), 1u);
    if (c.same) {
        EXPECT_EQ(modals.seen[0].title, QStringLiteral("AI 推理"));
        EXPECT_EQ(modals.seen[0].text,
                  QStringLiteral("当前PID参数已经是最佳配置，无需修改\n\nMAXPD = 3.0（最大正偏差值）\n"
                                 "MAXND = -1.25（最大负偏差值）\nAD = 1e-05（偏差平均值）"));
    } else {
        EXPECT_EQ(modals.seen[0].title, QStringLiteral("AI 计算结果"));
        EXPECT_EQ(message(), QStringLiteral("已取消写入"));
    }
    EXPECT_EQ(fields(), before);
    // A write would run in the background, so it gets time to show itself before the frames are
    // compared.
    wait_ms(300);
    EXPECT_EQ(sim->frames(), frames);
}

// Fields are compared as numbers, not as text: spaces, a plus sign, leading zeros and full-width
// digits still make 45, 120, 30 and 10. An empty field or 12.5 matches no recommended value, so
// the box asks.
INSTANTIATE_TEST_SUITE_P(Fields, AiAnswer,
                         ::testing::Values(AnswerCase{{"45", "120", "30", "10"}, true, false},
                                           AnswerCase{{" 45 ", "+120", "0030", "\u3000１０"}, true, false},
                                           AnswerCase{{"45", "120", "30", ""}, false, false},
                                           AnswerCase{{"45", "120", "30", "12.5"}, false, true},
                                           AnswerCase{{"46", "120", "30", "10"}, false, true},
                                           AnswerCase{{"", "", "", ""}, false, false}));

// A missing count or statistic must leave a gap in the text and not stop the box: two spaces stand
// around the absent count, and nothing follows "MAXND = ".
TEST_F(AiFlowTest, MissingStatisticsShowAsEmptyText) {
    Map partial = kRecommendation;
    partial.erase("maxnd");
    partial.erase("count");
    Modals modals({click(QStringLiteral("放弃"))});
    window->on_ai_result(partial);
    ASSERT_EQ(modals.seen.size(), 1u);
    EXPECT_TRUE(modals.seen[0].text.startsWith(QStringLiteral("基于  条历史数据的 AI 推荐参数：")));
    EXPECT_TRUE(modals.seen[0].text.contains(QStringLiteral("\nMAXND = （最大负偏差值）\n")));
}

// What an answer's pictures make of the boxes: charts under the text where they are
// sound, the box exactly as it was where they are absent or amiss (the answer then is
// the recommendation alone); the recommendation box keeps its text, buttons, roles and
// size, the charts in the room under its text; every way out of it but "确定使用"
// writes nothing.
struct PicturesCase {
    const char* name;
    std::function<void(Map&)> change;  // of the service's answer, with its pictures
    bool same;                         // the fields hold the answer: the information box
    std::vector<QStringList> charts;   // the legends shown
    const char* leave;                 // the recommendation box left by "放弃", "escape" or "close"
};
std::ostream& operator<<(std::ostream& os, const PicturesCase& c) { return os << c.name; }

const QStringList RECOMMENDED_ALONE{QStringLiteral("推荐参数"), QStringLiteral("SV")};
// With the fields already equal to the recommendation, the information box shows a single set of
// settings, under the name of the current ones.
const QStringList RUNNING{QStringLiteral("当前参数"), QStringLiteral("SV")};

class AiAnswerPictures : public AiFlowTest, public ::testing::WithParamInterface<PicturesCase> {};

// The answer takes the same road as a real one, written as JSON and parsed again, so broken
// pictures are dropped before the window sees the result.
TEST_P(AiAnswerPictures, GiveTheirChartsOrThePlainBox) {
    const auto& c = GetParam();
    Map answer = tuner_test::with_pictures(Map{
        {"p1", 45}, {"p2", 120}, {"rt", 30}, {"ctl", 10}, {"maxpd", 3.0}, {"maxnd", -1.25}, {"ad", 1e-05}});
    c.change(answer);
    const auto parsed = tuner::parse_ai_answer(tuner::write_json(answer));
    ASSERT_TRUE(parsed) << *parsed.error;
    Map data = *parsed.value;
    // The service does not send the count; it is added to the parsed answer, as the job does with
    // a real one.
    data["count"] = 7;
    fill(c.same ? std::array<const char*, 4>{"45", "120", "30", "10"}
                : std::array<const char*, 4>{"", "", "", ""});
    const auto before = fields();
    const long frames = sim->frames();

    // Has to run from within the answer, while the box is shown and laid out; afterwards there is
    // no geometry to check.
    const auto check_room = [&](QDialog* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        if (!c.same) {
            expect_the_recommendation_box(*box, window.get());
            // Were the charts to ask for more than the enlarged minimum, the layout would have
            // grown the box beyond it.
            EXPECT_EQ(box->size(), box->minimumSize()) << "the charts ask for no more than the room";
        } else {
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
        }
        // The charts under the text, over the buttons, inside the box.
        const QLabel* text = nullptr;
        // A box may hold other labels, such as its icon, so the one with the text is found by what
        // it says.
        for (auto* label : box->findChildren<QLabel*>())
            if (label->text() == box->text()) text = label;
        ASSERT_TRUE(text);
        // Positions are relative to each widget's parent, so they are mapped to the box before
        // being compared.
        const QRect text_rect(text->mapTo(box, QPoint(0, 0)), text->size());
        const auto* buttons = box->findChild<QDialogButtonBox*>();
        const QRect button_rect(buttons->mapTo(box, QPoint(0, 0)), buttons->size());
        for (auto* chart : box->findChildren<TraceChartWidget*>()) {
            const QRect r(chart->mapTo(box, QPoint(0, 0)), chart->size());
            EXPECT_TRUE(chart->isVisible());
            EXPECT_TRUE(box->rect().contains(r)) << chart->objectName().toStdString();
            // Measured from the height the text needs, not from the label's rectangle, since a
            // layout may stretch the label beyond its text.
            EXPECT_GE(r.top(), text_rect.top() + text->sizeHint().height()) << "under the text";
            EXPECT_LE(r.bottom(), button_rect.top()) << "over the buttons";
            // Keeps a chart from passing while squeezed to a strip too low to read.
            EXPECT_GE(r.height(), 60);
        }
    };
    const std::string leave = c.leave;
    Modals modals({[&](QDialog* w) {
        check_room(w);
        if (c.same) return w->accept();
        if (leave == "escape") return escape(w);
        // close() returns a bool while the lambda returns nothing, hence the cast.
        if (leave == "close") return static_cast<void>(w->close());
        click(QStringLiteral("放弃"))(w);
    }});
    window->on_ai_result(data);
    ASSERT_EQ(modals.seen.size(), 1u);
    EXPECT_EQ(modals.seen[0].title, c.same ? QStringLiteral("AI 推理") : QStringLiteral("AI 计算结果"));
    EXPECT_EQ(
        modals.seen[0].text,
        c.same
            ? QStringLiteral("当前PID参数已经是最佳配置，无需修改\n\nMAXPD = 3.0（最大正偏差值）\n"
                             "MAXND = -1.25（最大负偏差值）\nAD = 1e-05（偏差平均值）")
            : QStringLiteral(
                  "基于 7 条历史数据的 AI 推荐参数：\n\nP1 = 45\nP2 = 120\nRT = 30\nCTL = 10\n"
                  "MAXPD = 3.0（最大正偏差值）\nMAXND = -1.25（最大负偏差值）\nAD = 1e-05（偏差平均值）\n\n"
                  "是否将 P1/P2/RT/CTL 写入仪表？"));
    // An empty list is expected as soon as either picture is absent or amiss, even if the other
    // one is sound.
    EXPECT_EQ(modals.seen[0].charts, c.charts);
    if (!c.same) {
        EXPECT_EQ(message(), QStringLiteral("已取消写入"));
    }
    EXPECT_EQ(fields(), before);
    wait_ms(300);
    EXPECT_EQ(sim->frames(), frames);
}

// Changes to the service's answer, each leaving everything else sound.
const auto keep = [](Map&) {};
const auto erase = [](const char* picture) { return [picture](Map& a) { a.erase(picture); }; };
// Lifts the lower bound above its curve at one point, which is enough to refuse both pictures.
const auto band_broken = [](Map& a) { a["prediction"]["recommended"]["low"][20] = 500.0; };
// One point over the largest number accepted, with all lengths still matching.
const auto too_long = [](Map& a) { a["window_fit"] = tuner_test::window_fit_member(601); };
const auto no_current = [](Map& a) { a["prediction"].erase("current"); };

// Every way of declining is tried with charts in the box, and several without. The information
// rows leave the last field empty, as their box is closed by accepting it.
INSTANTIATE_TEST_SUITE_P(
    Answers, AiAnswerPictures,
    ::testing::Values(
        PicturesCase{"recommendation_left", keep, false, {WINDOW_LEGEND, BOTH_SETTINGS}, "放弃"},
        PicturesCase{"recommendation_escaped", keep, false, {WINDOW_LEGEND, BOTH_SETTINGS}, "escape"},
        PicturesCase{"recommendation_closed", keep, false, {WINDOW_LEGEND, BOTH_SETTINGS}, "close"},
        PicturesCase{"recommended_alone", no_current, false, {WINDOW_LEGEND, RECOMMENDED_ALONE}, "放弃"},
        PicturesCase{"another_service",
                     [](Map& a) { a.erase("window_fit"), a.erase("prediction"); },
                     false,
                     {},
                     "escape"},
        PicturesCase{"prediction_absent", erase("prediction"), false, {}, "放弃"},
        PicturesCase{"band_amiss", band_broken, false, {}, "close"},
        PicturesCase{"too_many_points", too_long, false, {}, "放弃"},
        PicturesCase{"information", keep, true, {WINDOW_LEGEND, RUNNING}, ""},
        PicturesCase{"information_without_pictures", erase("window_fit"), true, {}, ""},
        PicturesCase{"information_amiss", band_broken, true, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A change of style makes a box with an icon lay itself out anew; its charts stay under
// its text.
TEST_F(AiFlowTest, ChartsOutlastARestyle) {
    // Fields equal to the recommendation lead to the information box, the one that has an icon.
    fill({"45", "120", "30", "10"});
    // Stays false if the box never opens, so the test cannot pass without having looked.
    bool placed = false;
    Modals modals({[&](QDialog* w) {
        w->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; }"));
        // The restyle takes effect through posted events, and handling those may post more, hence
        // a second round before the layout is inspected.
        QApplication::processEvents();
        QApplication::processEvents();
        auto* grid = qobject_cast<QGridLayout*>(w->layout());
        auto* charts = w->findChild<QWidget*>(QStringLiteral("answerCharts"));
        // Being visible is not enough: the charts must still belong to the box's grid, lie below
        // its top edge and keep a readable height.
        placed = grid && charts && grid->indexOf(charts) >= 0 && charts->isVisible() &&
                 charts->height() >= 60 && charts->geometry().top() > 0;
        w->accept();
    }});
    window->on_ai_result(tuner_test::with_pictures(kRecommendation));
    ASSERT_EQ(modals.seen.size(), 1u);
    EXPECT_TRUE(placed);
}

// Pictures that reached on_ai_result by another road than the client's checks are
// checked again: the boxes show only sound ones.
TEST_F(AiFlowTest, PicturesAmissInTheResultGiveThePlainBox) {
    // Goes around parse_ai_answer, which would have dropped the broken pictures before they got
    // here.
    Map data = tuner_test::with_pictures(kRecommendation);
    // The fourth time now lies before the third, so the times no longer rise.
    data["prediction"]["t"][3] = -5.0;
    Modals modals({click(QStringLiteral("放弃"))});
    window->on_ai_result(data);
    ASSERT_EQ(modals.seen.size(), 1u);
    // Only the charts are gone; the box itself still opened and was answered by its usual button.
    EXPECT_TRUE(modals.seen[0].charts.empty());
}
