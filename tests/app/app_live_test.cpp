// The whole program on the real audio path: PortAudio, or the path the
// program takes by itself (the sound server natively; BRIMVALE_LIVE_PATH=pulse),
// on the project's private headless audio server. A hummed signal is fed into the server's "feed"
// sink (whose monitor is the default input) while everything the program plays is recorded from
// "out.monitor". The user picks Hum null (60Hz), lets it learn, and saves; the saved file must hold
// what was heard, with the hum gone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

#include "audio/audio_path.h"
#include "brimvale_app.h"
#include "brimvale_dlg.h"
#include "dsp/block.h"
#include "panel_layout.h"

namespace brimvale {
namespace {

constexpr int kFeedSeconds = 7;
constexpr double kHumAmplitude = 6000.0;
constexpr double kThirdHarmonicAmplitude = 1500.0;
constexpr double kNoiseRms = 400.0;
constexpr double kRequiredHumDropDb = 20.0;

const QStringList kRawFormat{"--raw", "--format=s16le", "--rate=22050", "--channels=1"};

std::vector<Sample> hummedSignal(int seconds) {
    std::mt19937 random(60);
    std::normal_distribution<double> noise(0.0, kNoiseRms);
    std::vector<Sample> samples(static_cast<std::size_t>(seconds) * kSampleRate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * 60.0 * double(i) / kSampleRate;
        const double v = kHumAmplitude * std::sin(w) +
                         kThirdHarmonicAmplitude * std::sin(3.0 * w + 0.7) + noise(random);
        samples[i] = static_cast<Sample>(std::lround(v));
    }
    return samples;
}

std::vector<Sample> samplesOf(const QByteArray& bytes) {
    std::vector<Sample> samples(static_cast<std::size_t>(bytes.size()) / sizeof(Sample));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(Sample));
    return samples;
}

double amplitudeAt(const Sample* samples, std::size_t count, double frequency) {
    const double w = 2.0 * std::numbers::pi * frequency / kSampleRate;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s0 = double(samples[i]) + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(count);
}

// Where block [first, first + kBlockSamples) of `saved` stands in `heard`, at or after `from`.
std::ptrdiff_t find(const std::vector<Sample>& heard, std::size_t from, const Sample* block) {
    const auto at = std::search(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end(),
                                block, block + kBlockSamples);
    return at == heard.end() ? -1 : at - heard.begin();
}

bool nativePathWanted() {
    const char* path = std::getenv("BRIMVALE_LIVE_PATH");
    return path != nullptr && std::string_view(path) == "pulse";
}

// The path the test runs the program on, made after the helpers are started:
// the program's own choice where the native path is wanted, else PortAudio.
AudioPathChoice programPath() {
    return nativePathWanted() ? AudioPathChoice::Automatic : AudioPathChoice::PortAudio;
}

// A helper program (the audio server's own recorder and player), started with
// plain fork and exec. With a QProcess in the process, ThreadSanitizer loses
// track of the audio threads' hand-overs and reports them as races; Qt starts
// its children in a way that it does not follow.
class Helper {
public:
    Helper(const QStringList& arguments, const QString& outputFile = {}) {
        std::vector<QByteArray> storage;
        for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const QByteArray output = outputFile.toLocal8Bit();
        pid_ = fork();
        if (pid_ == 0) {
            if (!output.isEmpty()) {
                const int fd = open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Helper() {
        if (running()) stop();
    }

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return !exited_;
    }
    // Keeps the user-interface thread's events going while it waits.
    void waitForExit(int milliseconds) {
        for (int waited = 0; running() && waited < milliseconds; waited += 50) QTest::qWait(50);
    }
    void stop() {
        if (!running()) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
    }
    int exitCode() const { return exitCode_; }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

TEST(BrimvaleLive, HumNull60SavesWhatWasPlayedWithTheHumRemoved) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));

    const std::vector<Sample> fed = hummedSignal(kFeedSeconds);
    {
        QFile feedFile(work.filePath("feed.raw"));
        ASSERT_TRUE(feedFile.open(QIODevice::WriteOnly));
        feedFile.write(reinterpret_cast<const char*>(fed.data()),
                       static_cast<qint64>(fed.size() * sizeof(Sample)));
    }

    // Both helpers start before the program, so that no process is forked
    // while the audio threads run.
    // Latencies chosen rather than left to the server: PipeWire's defaults
    // hold seconds of the recording back, lost when the recorder is stopped.
    Helper recorder(QStringList{"parec", "--device=out.monitor", "--latency-msec=200"} + kRawFormat,
                    work.filePath("heard.raw"));
    ASSERT_TRUE(recorder.started()) << "parec";
    Helper feeder(QStringList{"pacat", "--playback", "--device=feed", "--latency-msec=100"} +
                  kRawFormat + QStringList{work.filePath("feed.raw")});
    ASSERT_TRUE(feeder.started()) << "pacat";

    QString greeting, afterSave;
    bool humTicked = false;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<BrimvaleDlg*>(QApplication::activeModalWidget());
        if (panel == nullptr) return;
        greeting = qobject_cast<QLineEdit*>(panel->control(kIdStatusLine))->text();
        auto* hum60 = qobject_cast<QCheckBox*>(panel->control(kIdHumNull60));
        QTest::mouseClick(hum60, Qt::LeftButton, {}, QPoint(4, hum60->height() / 2));
        humTicked = hum60->isChecked();

        feeder.waitForExit((kFeedSeconds + 10) * 1000);
        QTest::mouseClick(panel->control(kIdSave), Qt::LeftButton);
        afterSave = qobject_cast<QLineEdit*>(panel->control(kIdStatusLine))->text();
        QTest::qWait(400);  // the last saved blocks play out
        QTest::keyClick(panel, Qt::Key_Escape);
    });

    AudioPath path(programPath());
    if (nativePathWanted()) {
        ASSERT_TRUE(path.native()) << "no sound server answered";
    }
    BrimvaleApp app(path.backend());
    EXPECT_FALSE(app.InitInstance());

    QTest::qWait(300);
    recorder.stop();

    ASSERT_EQ(greeting, "Brimvale lives!");
    EXPECT_TRUE(humTicked);
    EXPECT_EQ(feeder.exitCode(), 0) << "pacat";
    ASSERT_EQ(afterSave, "Done");

    QFile savedFile(work.filePath("VLF001.WAV"));
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = savedFile.readAll();
    ASSERT_GT(savedBytes.size(), 44);
    EXPECT_EQ(savedBytes.left(4), "RIFF");
    const std::vector<Sample> saved = samplesOf(savedBytes.mid(44));
    ASSERT_EQ(saved.size() % kBlockSamples, 0u);
    const std::size_t savedBlocks = saved.size() / kBlockSamples;
    ASSERT_GE(savedBlocks, std::size_t{4 * kBlocksPerSecond});
    const std::vector<Sample> heard = samplesOf([&] {
        QFile file(work.filePath("heard.raw"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }());

    // The last three seconds saved, block by block, are what the speakers got,
    // in order (the server passes samples through unchanged).
    const std::size_t checked = 3 * kBlocksPerSecond;
    std::size_t found = 0, from = 0;
    for (std::size_t b = savedBlocks - checked; b < savedBlocks; ++b) {
        const std::ptrdiff_t at = find(heard, from, saved.data() + b * kBlockSamples);
        if (at < 0) continue;
        ++found;
        from = static_cast<std::size_t>(at) + kBlockSamples;
    }
    EXPECT_GE(found, checked - 2) << "of " << checked << " blocks found in what was played";

    // And the hum is gone from the last second saved, leaving the noise under it.
    const Sample* lastSecond = saved.data() + saved.size() - kSampleRate;
    double energy = 0.0;
    for (std::size_t i = 0; i < kSampleRate; ++i) energy += double(lastSecond[i]) * lastSecond[i];
    const double rms = std::sqrt(energy / kSampleRate);
    EXPECT_GT(rms, kNoiseRms / 2) << "the input reached the program";
    EXPECT_LT(rms, kNoiseRms * 2) << "only the noise is left";
    const double left = amplitudeAt(lastSecond, kSampleRate, 60.0);
    const double dropDb = 20.0 * std::log10(kHumAmplitude / std::max(left, 1e-9));
    EXPECT_GE(dropDb, kRequiredHumDropDb) << "60 Hz left: " << left;
    std::cout << "saved " << savedBlocks << " blocks; " << found << " of " << checked
              << " found in the recording; 60 Hz down " << dropDb << " dB\n";

    QDir::setCurrent(previousDir);
}

// The sound server restarts under the running program: the status line says
// the output is lost while it is away and greets again once sound flows, Save
// works all the while, and nothing kept so far is lost. Needs a server of the
// test's own (BRIMVALE_SERVER_SCRIPT, BRIMVALE_SERVER_DIR), on the native path.
TEST(BrimvaleLive, StatusFollowsTheSoundServerAwayAndBack) {
    const char* script = std::getenv("BRIMVALE_SERVER_SCRIPT");
    const char* serverDir = std::getenv("BRIMVALE_SERVER_DIR");
    if (script == nullptr || serverDir == nullptr || !nativePathWanted()) {
        GTEST_SKIP() << "needs a server of its own and the native path";
    }
    const auto server = [&](const char* command) {
        return std::system(
            (std::string(script) + " " + command + " " + serverDir + " >/dev/null 2>&1").c_str());
    };
    ASSERT_EQ(server("start"), 0);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));

    // The status line's text as it stands once it has changed to want, or
    // whatever it says after timeout.
    const auto statusBecomes = [](BrimvaleDlg* panel, const QString& want, int timeoutMs) {
        auto* status = qobject_cast<QLineEdit*>(panel->control(kIdStatusLine));
        for (int waited = 0; status->text() != want && waited < timeoutMs; waited += 20) {
            QTest::qWait(20);
        }
        return status->text();
    };
    QString atStart, whileAway, savedWhileAway, afterwards;
    int backAfterMs = -1;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<BrimvaleDlg*>(QApplication::activeModalWidget());
        if (panel == nullptr) return;
        atStart = statusBecomes(panel, "Brimvale lives!", 0);
        QTest::qWait(1000);  // some history to keep
        server("stop");
        whileAway = statusBecomes(panel, "Can't open wave out device!", 3000);
        QTest::mouseClick(panel->control(kIdSave), Qt::LeftButton);
        savedWhileAway = qobject_cast<QLineEdit*>(panel->control(kIdStatusLine))->text();
        server("start");
        QElapsedTimer answered;
        answered.start();
        afterwards = statusBecomes(panel, "Brimvale lives!", 5000);
        backAfterMs = static_cast<int>(answered.elapsed());
        QTest::keyClick(panel, Qt::Key_Escape);
    });

    AudioPath path;
    ASSERT_TRUE(path.native()) << "no sound server answered";
    BrimvaleApp app(path.backend());
    EXPECT_FALSE(app.InitInstance());
    server("stop");

    EXPECT_EQ(atStart, "Brimvale lives!");
    EXPECT_EQ(whileAway, "Can't open wave out device!");
    EXPECT_EQ(savedWhileAway, "Done");
    EXPECT_EQ(afterwards, "Brimvale lives!");
    EXPECT_LE(backAfterMs, 2000) << "the greeting came back " << backAfterMs
                                 << " ms after the server";
    std::cout << "greeting back " << backAfterMs << " ms after the server answered again\n";
    QFile saved(work.filePath("VLF001.WAV"));
    EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_GT(saved.size(), 44 + 10 * kBlockSamples * 2) << "the history was kept";
    QDir::setCurrent(previousDir);
}

}  // namespace
}  // namespace brimvale
