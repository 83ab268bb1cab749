// ctest: realtime
// The real velmaro checking a target on a disk that hangs or is slow (the fault disk,
// tests/fixtures/fault_disk.h): while Convert's check of the target waits on the disk, every
// click on a language button is shown within 0.5 s, the close box removes the window within
// 1 s and the program ends within 5 s of the disk answering, with code 0; once the disk
// answers, the conversion goes on as before.
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <map>

#include "converter/velmaro_dlg.h"
#include "tests/app/click_answer_times.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recording_builder.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kSourceLabel = 1008, kSourceEdit = 1000, kTargetEdit = 1002, kConvert = 1007;
constexpr int kChinese = 1004, kEnglish = 1006;

// Where the dialog lays its control out.
QRect ControlRect(int id) {
    CVelmaroDlg dlg;
    auto* control = dlg.findChild<QWidget*>(QString::number(id));
    return control ? control->geometry() : QRect();
}

// One velmaro run, watched through the X server and answered through the prompt script.
class VelmaroRun {
  public:
    explicit VelmaroRun(const QString& folder)
        : script_(folder + "/answers.txt"), log_(folder + "/prompts.log") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        for (const QString& pair : PromptEnvironment(script_, log_))
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        process_.setProcessEnvironment(env);
        process_.setProgram(BuildBinDir() + "/velmaro");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~VelmaroRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Start() {
        const qint64 pid = process_.processId();
        if (!WaitUntil([&] { return !x_.WindowsOf(pid).empty(); }, kPatience)) return false;
        window_ = x_.WindowsOf(pid).front();
        label_ = ControlRect(kSourceLabel);
        // The source label in English and in Chinese, as the language buttons set it.
        for (int button : {kEnglish, kChinese}) {
            if (!ClickAndRestOn(button)) return false;
            QImage look;
            if (!WaitForStill(screen_, window_, label_, kPatience, &look)) return false;
            looks_[button] = look;
        }
        return DifferentPixels(looks_[kEnglish], looks_[kChinese]) > 0;
    }
    bool ClickAndRestOn(int id) { return ClickAndRest(window_, ControlRect(id).center()); }
    // The text typed into an edit, replacing what it held.
    bool TypeInto(int id, const std::string& text) {
        return ClickAndRestOn(id) && Keys({"ctrl+a", "BackSpace"}) &&
               Type(QString::fromStdString(text));
    }
    // A click on a language button: the ms until the source label shows that language; -1
    // when it did not within 40 s (a window frozen for the whole hang).
    qint64 LanguageClick(int button) {
        return ClickShownAfter(
            window_, ControlRect(button).center(),
            [&] { return DifferentPixels(screen_.Grab(window_, label_), looks_[button]) == 0; },
            kShownWithinMs);
    }
    // Clicks in turn on English and Chinese for `forMs` and at least kLeastClicks, ending on
    // Chinese; the slowest's ms (kClickNotShownMs when one was not shown).
    qint64 ClickLanguages(int forMs, int everyMs, int* clicks) {
        const ClickTimes times =
            ClickInTurn([&](int n) { return LanguageClick(n % 2 == 0 ? kEnglish : kChinese); },
                        forMs, everyMs, kLeastClicks, kClickLimitMs);
        *clicks = times.clicks;
        return times.slowestMs;
    }
    bool Answer(const QString& line) { return AppendAnswer(script_, line); }
    bool Prompts(int n) {
        return WaitUntil([&] { return LogLines(log_).size() >= n; }, kPatience);
    }
    QStringList PromptLines() const { return LogLines(log_); }
    qint64 CloseMs() {
        QElapsedTimer closing;
        closing.start();
        x_.Close(window_);
        const qint64 pid = process_.processId();
        if (!WaitUntil([&] { return x_.WindowsOf(pid).empty(); }, 10000)) return -1;
        return closing.elapsed();
    }
    bool WaitForExit(int ms) {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, ms);
    }
    int ExitCode() const { return process_.exitCode(); }
    bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

  private:
    QString script_, log_;
    XServer x_;
    Screen screen_;
    QProcess process_;
    xcb_window_t window_ = 0;
    QRect label_;
    std::map<int, QImage> looks_;
};

}  // namespace

// Velmaro started with a recording of `seconds` as its source and out.avi on the fault disk
// TARGET as its target (written to the folder targetSource_ behind the disk).
class VelmaroOnAHangingDisk : public ::testing::Test {
  protected:
    void Start(int seconds) {
        ASSERT_TRUE(base_.isValid());
        const std::string folder = base_.path().toStdString();
        targetSource_ = folder + "/target-source";
        const std::string targetDisk = folder + "/TARGET";
        fs::create_directories(targetSource_);
        fs::create_directories(targetDisk);
        const std::string source = folder + "/in.qbv";
        ASSERT_TRUE(fixtures::WriteRecording(
            source, CounterRecording(0, 1, RecorderNow() - 600, seconds, 0, 176, 144).spec));
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, targetSource_, targetDisk);
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
        run_ = std::make_unique<VelmaroRun>(base_.path());
        ASSERT_TRUE(run_->Start());
        ASSERT_TRUE(run_->TypeInto(kSourceEdit, source));
        ASSERT_TRUE(run_->TypeInto(kTargetEdit, targetDisk + "/out.avi"));
    }

    // The close box while a call on the disk hangs: the window goes within the close limit;
    // once the disk answers, velmaro ends within the exit limit with code 0.
    void CloseWhileItHangs(qint64* closeMs, qint64* exitMs) {
        *closeMs = run_->CloseMs();
        EXPECT_GE(*closeMs, 0) << "the window stayed";
        EXPECT_LE(*closeMs, kCloseLimitMs);
        QElapsedTimer answered;
        answered.start();
        disk_->Normal();
        const bool ended = run_->WaitForExit(30000);
        *exitMs = ended ? answered.elapsed() : -1;
        EXPECT_TRUE(ended);
        EXPECT_LE(*exitMs, kExitLimitMs);
        EXPECT_FALSE(run_->Crashed());
        EXPECT_EQ(run_->ExitCode(), 0);
    }

    const QTemporaryDir base_{BuildBinDir() + "/velmaro-hang-XXXXXX"};
    fixtures::TestMounts mounts_;
    std::string targetSource_;
    std::unique_ptr<fixtures::FaultDisk> disk_;
    std::unique_ptr<VelmaroRun> run_;
};

TEST_F(VelmaroOnAHangingDisk, ClicksAnswerWhileTheTargetIsCheckedAndTheConversionGoesOn) {
    Start(2);
    if (IsSkipped() || HasFatalFailure()) return;
    fixtures::FaultDisk& disk = *disk_;
    VelmaroRun& run = *run_;
    const std::string& targetSource = targetSource_;

    // The disk hangs for 30 s while Convert checks the target; then the conversion runs.
    disk.Hang();
    QElapsedTimer hanging;
    hanging.start();
    ASSERT_TRUE(run.Answer("ok"));  // "Convert Finish"
    ASSERT_TRUE(run.ClickAndRestOn(kConvert));
    ASSERT_TRUE(WaitUntil([&] { return disk.Held() > 0; }, 10000)) << "no check reached the disk";
    int hangClicks = 0;
    const qint64 hangSlowest =
        run.ClickLanguages(kHangMs - int(hanging.elapsed()), 2000, &hangClicks);
    disk.Normal();
    ASSERT_TRUE(run.Prompts(1));
    EXPECT_TRUE(run.PromptLines().at(0).contains("转换成功"))
        << run.PromptLines().at(0).toStdString();
    EXPECT_TRUE(fs::file_size(targetSource + "/out.avi") > 0);

    // Every call 100-300 ms: Convert's check answers with the question whether to replace
    // the AVI, answered No.
    disk.Slow(100, 300);
    ASSERT_TRUE(run.Answer("no"));
    ASSERT_TRUE(run.ClickAndRestOn(kConvert));
    int slowClicks = 0;
    const qint64 slowSlowest = run.ClickLanguages(0, 300, &slowClicks);
    ASSERT_TRUE(run.Prompts(2));
    EXPECT_TRUE(run.PromptLines().at(1).endsWith("\tno")) << run.PromptLines().at(1).toStdString();
    disk.Normal();

    // The close box while the check hangs; velmaro ends once the disk answers.
    disk.Hang();
    ASSERT_TRUE(run.ClickAndRestOn(kConvert));
    ASSERT_TRUE(WaitUntil([&] { return disk.Held() > 0; }, 10000));
    qint64 closeMs = -1, exitMs = -1;
    CloseWhileItHangs(&closeMs, &exitMs);
    EXPECT_EQ(run.PromptLines().size(), 2) << run.PromptLines().join('\n').toStdString();

    std::printf("| velmaro, disk hangs 30 s during the check | %2d | %4lld |\n", hangClicks,
                static_cast<long long>(hangSlowest));
    std::printf("| velmaro, slow disk during the check | %2d | %4lld |\n", slowClicks,
                static_cast<long long>(slowSlowest));
    std::printf(
        "| velmaro, close while the check hangs | close %lld ms | exit %lld ms after "
        "the answer | code %d |\n",
        static_cast<long long>(closeMs), static_cast<long long>(exitMs), run.ExitCode());
}

// The close box during a conversion whose target disk hangs, the stop asked answered Yes: the
// window goes at once; velmaro ends once the disk answers, with no AVI nor any part of one
// left in the target folder.
TEST_F(VelmaroOnAHangingDisk, TheCloseBoxDuringAConversionThatHangsRemovesTheWindowAtOnce) {
    Start(20);
    if (IsSkipped() || HasFatalFailure()) return;
    fixtures::FaultDisk& disk = *disk_;
    VelmaroRun& run = *run_;
    const std::string& targetSource = targetSource_;

    // Slow calls keep the conversion under way until the disk hangs during its writes.
    disk.Slow(100, 300);
    ASSERT_TRUE(run.Answer("yes"));  // stop the conversion?
    ASSERT_TRUE(run.ClickAndRestOn(kConvert));
    ASSERT_TRUE(WaitUntil([&] { return !fs::is_empty(targetSource); }, kPatience))
        << "the conversion did not begin its AVI";
    disk.Hang();
    ASSERT_TRUE(WaitUntil([&] { return disk.Held() > 0; }, 10000));
    qint64 closeMs = -1, exitMs = -1;
    CloseWhileItHangs(&closeMs, &exitMs);
    ASSERT_EQ(run.PromptLines().size(), 1) << run.PromptLines().join('\n').toStdString();
    EXPECT_TRUE(run.PromptLines().at(0).endsWith("\tyes")) << run.PromptLines().at(0).toStdString();
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(targetSource))
        left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();

    std::printf(
        "| velmaro, close while the conversion hangs | close %lld ms | exit %lld ms after "
        "the answer | code %d |\n",
        static_cast<long long>(closeMs), static_cast<long long>(exitMs), run.ExitCode());
}
