#pragma once
// Starts the sample provider in-process on a free port of 127.0.0.1 for one test, its media
// made before it (ctest makes them once before the tests; a test program run alone makes them
// here, so that its first viewer never waits on ffmpeg).
#include "core/catalog/xtream.h"
#include "sample_provider.h"

#include <QString>
#include <memory>

namespace testing_support {

class SampleProviderFixture {
public:
    explicit SampleProviderFixture(sample_provider::Options options = small()) {
        if (options.mediaDir.empty()) options.mediaDir = std::string(KORVANE_BINARY_DIR) + "/sample-media";
        server = std::make_unique<sample_provider::Server>(options);
        started = !server->mediaDir().empty() && server->start();
    }

    static sample_provider::Options small() {
        sample_provider::Options o;
        o.shape.live = 40;
        o.shape.vod = 30;
        o.shape.series = 12;
        o.shape.categories = 4;
        return o;
    }

    QString listUrl() const { return QString::fromStdString(server->listUrl()); }
    XtreamLogin login() const { return *XtreamLogin::fromUrl(listUrl()); }
    XtreamClient client() const { return XtreamClient(login()); }

    std::unique_ptr<sample_provider::Server> server;
    bool started = false;
};

}  // namespace testing_support
