// The update installers: the Windows installer's path rule, its exact start (separators and
// the four arguments), its refusals, the real detached start of a small setup script that
// records its arguments, and its quit path in a child process (exit hooks run, code 0, not
// before 800 ms); the channel installer with and without a host handler.
#include "platform/clock/clock.h"
#include "platform/system/system.h"
#include "support/test_support.h"
#include "ui/player/android_channel.h"
#include "ui/update/update_installer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

struct Started {
    QString program;
    QStringList arguments;
};

// An installer whose start and quit are recorded.
struct Recorded {
    std::vector<Started> starts;
    int quits = 0;
    bool startResult = true;
    WindowsUpdateInstaller installer() {
        WindowsUpdateInstaller w;
        w.startProcess = [this](QString program, QStringList arguments) -> QCoro::Task<bool> {
            starts.push_back({program, arguments});
            co_return startResult;
        };
        w.quit = [this] { ++quits; };
        return w;
    }
};

const QStringList kArguments = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/NORESTARTAPPLICATIONS"};

// A setup program for this host: a shell script named like a Windows setup, which writes its
// arguments one a line into a file beside it; marked executable, or as a download writes it.
QString writeSetupScript(const QString& dir, const QString& name = QStringLiteral("korvane-2.1.0.exe"), bool executable = true) {
    const QString path = dir + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt.tmp\"\n"
            "mv \"$(dirname \"$0\")/args.txt.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
    return path;
}

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(WindowsUpdateInstaller, StartsOnlySetupProgramsWithBackslashesAndTheFourArguments) {
    struct Case {
        QString path;
        bool starts;
        QString program;
    };
    const std::vector<Case> cases = {
        {"C:/Users/ana/AppData/updates/korvane-2.1.0.exe", true, "C:\\Users\\ana\\AppData\\updates\\korvane-2.1.0.exe"},
        {"C:/updates/KORVANE.EXE", true, "C:\\updates\\KORVANE.EXE"},
        {"C:\\updates\\setup.Exe", true, "C:\\updates\\setup.Exe"},
        {"C:/updates/korvane.apk", false, ""},
        {"C:/updates/korvane.dmg", false, ""},
        {"C:/updates/setup.exe.part", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        ManualClockScope clock;
        Recorded r;
        const WindowsUpdateInstaller w = r.installer();
        EXPECT_EQ(await(w.install(c.path)), c.starts) << c.path.toStdString();
        ASSERT_EQ(r.starts.size(), c.starts ? 1u : 0u) << c.path.toStdString();
        if (c.starts) {
            EXPECT_EQ(r.starts[0].program, c.program);
            EXPECT_EQ(r.starts[0].arguments, kArguments);
        }
        // The quit follows 800 ms after a start, and only then.
        clock.clock.advance(799ms);
        EXPECT_EQ(r.quits, 0);
        clock.clock.advance(1ms);
        EXPECT_EQ(r.quits, c.starts ? 1 : 0) << c.path.toStdString();
    }
}

TEST(WindowsUpdateInstaller, RefusalsAndItsOtherAnswers) {
    ManualClockScope clock;
    QTemporaryDir updates, elsewhere;
    const QString inside = writeSetupScript(updates.path());
    const QString outside = writeSetupScript(elsewhere.path());
    struct Case {
        const char* what;
        QString path;
        bool startResult;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"verified file in the updates folder", inside, true, true},
        {"the start fails", inside, false, false},
        {"a file outside the updates folder", outside, true, false},
        {"a missing file", updates.path() + "/gone.exe", true, false},
    };
    for (const Case& c : cases) {
        Recorded r;
        r.startResult = c.startResult;
        WindowsUpdateInstaller w = r.installer();
        w.updatesDir = updates.path();
        EXPECT_EQ(await(w.install(c.path)), c.expected) << c.what;
        clock.clock.advance(1s);
        EXPECT_EQ(r.quits, c.expected ? 1 : 0) << c.what;
    }
    const WindowsUpdateInstaller w;
    EXPECT_TRUE(await(w.canInstall()));
    EXPECT_FALSE(await(w.openInstallSettings()));
}

TEST(WindowsUpdateInstaller, StartsTheRealProgramDetached) {
    // The downloaded file is plain data on disk; a host that starts only files marked
    // executable gets it marked first.
    for (const bool executable : {true, false}) {
        SCOPED_TRACE(executable ? "marked executable" : "as downloaded");
        QTemporaryDir updates;
        const QString script = writeSetupScript(updates.path(), QStringLiteral("korvane-2.1.0.exe"), executable);
        ManualClockScope clock;
        int quits = 0;
        WindowsUpdateInstaller w;  // the real detached start
        w.quit = [&] { ++quits; };
        w.updatesDir = updates.path();
        EXPECT_TRUE(await(w.install(script)));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return QFile::exists(updates.path() + "/args.txt"); }));
        EXPECT_EQ(readLines(updates.path() + "/args.txt"), kArguments);
        EXPECT_EQ(quits, 0) << "the program stays until the delay has passed";
        clock.clock.advance(800ms);
        EXPECT_EQ(quits, 1);
    }
}

TEST(WindowsUpdateInstallerDeathTest, QuitPathFlushesAndExitsWithZeroAfterTheDelay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again up to the exit: a folder of a fixed name is shared.
    const QString folder = testing_support::binaryDir() + "/test-data/update_quit";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString script = writeSetupScript(folder);
    const QString record = folder + "/exit.txt";
    EXPECT_EXIT(
        {
            QElapsedTimer timer;
            timer.start();
            // What the start-up registers: the preference store and the log are written.
            sys::addExitHook([&] {
                QFile f(record);
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray::number(timer.elapsed()));
            });
            WindowsUpdateInstaller w;
            w.updatesDir = folder;
            if (!await(w.install(script))) std::_Exit(3);
            QEventLoop loop;
            loop.exec();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
    const QStringList lines = readLines(record);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_GE(lines[0].toLongLong(), 800);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return QFile::exists(folder + "/args.txt"); }));
    EXPECT_EQ(readLines(folder + "/args.txt"), kArguments);
    QDir(folder).removeRecursively();
}

TEST(AndroidUpdateInstaller, AnswersOfTheHost) {
    const AndroidUpdateInstaller a;
    // Nothing handles the channel (the desktop): false to everything.
    EXPECT_FALSE(await(a.canInstall()));
    EXPECT_FALSE(await(a.install("/data/update.apk")));
    EXPECT_FALSE(await(a.openInstallSettings()));

    struct Case {
        const char* what;
        QVariant answer;
        bool fails;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"true", QVariant(true), false, true},
        {"false", QVariant(false), false, false},
        {"null", QVariant(), false, false},
        {"not a bool", QVariant(QStringLiteral("yes")), false, false},
        {"host error", QVariant(true), true, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<QString, QVariant>> calls;
        android_channel::MethodChannel::setHostHandler(AndroidUpdateInstaller::channel,
                                                       [&](QString method, QVariant args) -> QCoro::Task<QVariant> {
                                                           calls.emplace_back(method, args);
                                                           if (c.fails) throw android_channel::ChannelError("denied", "no");
                                                           co_return c.answer;
                                                       });
        EXPECT_EQ(await(a.canInstall()), c.expected) << c.what;
        EXPECT_EQ(await(a.install("/data/update.apk")), c.expected) << c.what;
        EXPECT_EQ(await(a.openInstallSettings()), c.expected) << c.what;
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].first, "canInstall");
        EXPECT_EQ(calls[1].first, "install");
        EXPECT_EQ(calls[1].second.toMap(), (QVariantMap{{"path", "/data/update.apk"}}));
        EXPECT_EQ(calls[2].first, "openInstallSettings");
    }
    android_channel::MethodChannel::setHostHandler(AndroidUpdateInstaller::channel, nullptr);
}
