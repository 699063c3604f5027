// The panel client's answers are bounded in size: a base that announces more than a panel
// answer can be, or sends a body that never ends, is no answer, and the walk goes on to the
// next base. On the manual clock, so that only the size limit can end those bases.
#include "core/panel/panel_client.h"
#include "platform/async/async.h"
#include "support/raw_http_peer.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::RawPeer;

namespace {

const QString kCipher = QStringLiteral("limits_test_cipher_0123456789_abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJ");
const QString kSign = QStringLiteral("limits_test_sign_9876543210_zyxwvutsrqponmlkjihgfedcba_KJIHGFEDCBAZ");

struct Identity final : PanelIdentity {
    QString macAddress() const override { return QStringLiteral("02:aa:bb:cc:dd:ee"); }
    QString appType() const override { return QStringLiteral("windows"); }
    Json deviceInfo() const override { return Json::object(); }
};

const std::string kJsonHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

TEST(PanelClientLimits, OverlongAnswersAreNoAnswer) {
    ManualClockScope clock;
    RawPeer lying([](RawPeer::Connection& c) {
        if (c.send(kJsonHead + "Content-Length: 2147483648\r\n\r\n{")) c.hold();
    });
    RawPeer endless([](RawPeer::Connection& c) {
        if (c.send(kJsonHead + "\r\n{\"status\":\"ok\",\"pad\":\"")) c.sendForever(std::string(64 << 10, 'x'));
    });
    sample_panel::Options o;
    o.cipherPhrase = kCipher;
    o.signPhrase = kSign;
    sample_panel::SamplePanel panel(o);
    ASSERT_TRUE(panel.start());

    PanelClient client({lying.url("/api"), endless.url("/api"), panel.base()},
                       std::make_shared<PanelEnvelope>(kCipher, kSign), std::make_shared<Identity>(),
                       PanelBasesOrigin::given);
    std::optional<PanelResponse> r;
    async::launch([&]() -> QCoro::Task<void> {
        // Named, not braced in the co_await: GCC 12 destroys such temporaries twice.
        const PanelOptions options;
        auto posting = client.post(QStringLiteral("/playlist_information"), options);
        r = co_await std::move(posting);
    });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return r.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(r->body);
    EXPECT_EQ(r->baseIndex, 2);
    EXPECT_EQ(client.lastGood(), 2);
    EXPECT_EQ(lying.requests(), 1);
    EXPECT_EQ(endless.requests(), 1);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return lying.ended() == 1 && endless.ended() == 1; }))
        << "both bases were hung up on";
}

}  // namespace
