// The update from end to end: the sample panel (behind TLS) offers a version and serves its
// file; the session's check publishes the offer; the application root shows the prompt over
// the phase screen; OK downloads the file with progress from the panel, the download is
// verified, and the installer starts the held file for real, detached (a small setup script
// that records its arguments); the program's quit follows 800 ms later. A held file that
// changed on disk before a start is downloaded again instead.
#include "app/session_fixture.h"
#include "platform/crypto/crypto.h"
#include "platform/ui/state.h"
#include "platform/ui/tester.h"
#include "support/sample_panel_tls.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/strings.h"
#include "ui/shell/krv_app.h"
#include "ui/update/update_installer.h"

#include <QDir>
#include <QFile>

using namespace session_testing;

namespace {

// A setup script for this host, padded so that its download takes many chunks: it writes its
// arguments beside itself and ends before the padding.
QByteArray setupScript() {
    QByteArray s = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt.tmp\"\n"
                   "mv \"$(dirname \"$0\")/args.txt.tmp\" \"$(dirname \"$0\")/args.txt\"\nexit 0\n";
    for (int i = 0; i < 40000; ++i) s += "# padding line of the setup program\n";
    return s;
}

class UpdateFlow : public SessionFixture {
public:
    std::unique_ptr<testing_support::TlsRelay> tls;
    QTemporaryDir support;
    void startPanel() override {
        SessionFixture::startPanel();
        tls = std::make_unique<testing_support::TlsRelay>(panel->port());
        ASSERT_TRUE(tls->ok());
        qputenv("KORVANE_PANEL_BASES", tls->base().toUtf8());
        qputenv("KORVANE_DATA_DIR", support.path().toUtf8());
    }
    void TearDown() override {
        t.reset();
        krv_app::installerFactory() = saved;
        SessionFixture::TearDown();
        qunsetenv("KORVANE_DATA_DIR");
        Strings::lang().setValue(QStringLiteral("pt"));
    }
    krv_app::InstallerFactory saved = krv_app::installerFactory();

    const QByteArray bytes = setupScript();
    const QString updates = support.path() + "/updates";
    const QString held = updates + "/2.1.0-any.exe";
    // What the installer started, how often the program quit; the starts that should fail.
    QStringList installed;
    int quits = 0;
    int failStarts = 0;
    std::unique_ptr<ui::Tester> t;

    // The panel offers the setup program; the root's installer has the real detached start
    // (on this host the downloaded file is made executable first; a Windows setup needs no such
    // bit) and a recorded quit. Then the check publishes the offer and the prompt shows.
    void offerAndShowPrompt() {
        const QString path = panel->serveFile("korvane-setup.exe", bytes);
        panel->setUpdateOffer(Json::object({{"version", "2.1.0"},
                                            {"build", 21},
                                            {"size", bytes.size()},
                                            {"sha256", crypto::sha256(bytes).toHex().toStdString()},
                                            {"path", path.toStdString()},
                                            {"notes", "Guia novo\n<b>mais rápido</b>"}}));
        krv_app::installerFactory() = [this](bool windows, const QString& updatesDir) -> std::shared_ptr<const UpdateInstaller> {
            EXPECT_TRUE(windows) << "the desktop's app type";
            auto w = std::make_shared<WindowsUpdateInstaller>();
            w->updatesDir = updatesDir;
            w->startProcess = [this](QString program, QStringList arguments) -> QCoro::Task<bool> {
                installed << program;
                if (failStarts > 0) {
                    --failStarts;
                    co_return false;
                }
                QString file = program;
                file.replace('\\', '/');
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                co_return co_await WindowsUpdateInstaller::_startDetached(program, arguments);
            };
            w->quit = [this] { ++quits; };
            return w;
        };

        TvKeys::install(false);
        TvKeys::resetForTests();
        Strings::lang().setValue(QStringLiteral("en"));
        t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
        t->setRoot(KrvApp{.session = session, .tv = false});
        t->pump();

        session->macAddress = "02:00:00:00:00:01";
        std::optional<UpdateCheckResult> checked;
        async::launch([&]() -> QCoro::Task<void> { checked = co_await session->checkUpdate(true); });
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            t->pump();
            return checked.has_value();
        }));
        ASSERT_EQ(*checked, UpdateCheckResult::available);
        t->pump(16ms);
        t->pump(200ms);
        ASSERT_EQ(t->texts(ui::Finder::byKey("update-title")), QStringList{"New version 2.1.0"});
    }

    // OK on the focused button; the messages shown until the installer was asked n times.
    QStringList okUntilInstalled(int n) {
        t->press(ui::LogicalKey::enter);
        QStringList messages;
        EXPECT_TRUE(testing_support::pumpUntil([&] {
            t->pump();
            const QStringList m = t->texts(ui::Finder::byKey("update-message"));
            if (!m.isEmpty() && (messages.isEmpty() || messages.back() != m.front())) messages << m.front();
            return installed.size() >= n;
        }, std::chrono::seconds(20)));
        t->pump();
        return messages;
    }
    QString message() {
        const QStringList m = t->texts(ui::Finder::byKey("update-message"));
        return m.isEmpty() ? QString() : m.front();
    }
};

}  // namespace

TEST_F(UpdateFlow, OfferDownloadVerifyAndStartTheHeldFile) {
    offerAndShowPrompt();
    EXPECT_EQ(t->count(ui::Finder::byText("Guia novo\n<b>mais rápido</b>")), 1) << "notes as plain text";

    // OK on the focused "Update": the download with its progress.
    const QStringList messages = okUntilInstalled(1);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.front(), QString::fromUtf8("Downloading… 0%"));
    EXPECT_GE(messages.size(), 2) << "progress shown on the way";

    // The verified file of the updates folder, started detached with the four arguments.
    EXPECT_EQ(installed, QStringList{QString(held).replace('/', '\\')});
    QFile file(held);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(crypto::sha256(file.readAll()), crypto::sha256(bytes));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return QFile::exists(updates + "/args.txt"); }));
    QFile args(updates + "/args.txt");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/NORESTARTAPPLICATIONS"}));
    EXPECT_EQ(t->texts(ui::Finder::byKey("update-message")), QStringList{"Installing. Korvane will close and open again by itself."});

    // The program ends 800 ms after the start.
    t->pump(790ms);
    EXPECT_EQ(quits, 0);
    t->pump(20ms);
    EXPECT_EQ(quits, 1);
}

// The held file is hashed again just before each start: one that changed on disk after its
// download is never started, and the next attempt downloads it again.
TEST_F(UpdateFlow, AHeldFileChangedOnDiskIsDownloadedAgainNotStarted) {
    offerAndShowPrompt();
    failStarts = 1;
    okUntilInstalled(1);
    ASSERT_EQ(message(), "Could not open the installer.");

    // Someone rewrites the verified file before the retry.
    {
        QFile file(held);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(bytes.size(), '#'));
    }
    t->press(ui::LogicalKey::enter);
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        t->pump();
        return message() == "Could not download the update. Check the internet and try again.";
    }));
    EXPECT_EQ(installed.size(), 1) << "the changed file was not started";

    // Its retry downloads the offered file again, and that one is started.
    okUntilInstalled(2);
    EXPECT_EQ(installed.size(), 2);
    QFile file(held);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(crypto::sha256(file.readAll()), crypto::sha256(bytes));
    EXPECT_EQ(message(), "Installing. Korvane will close and open again by itself.");
    t->pump(810ms);
    EXPECT_EQ(quits, 1);
}
