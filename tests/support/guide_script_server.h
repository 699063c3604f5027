#pragma once
// A provider on 127.0.0.1 whose guide answers a test scripts, one a request: the sample
// provider's listing of six half-hour programmes from the one running at a chosen time, an
// empty listing, or HTTP 500 (also for every request past the script). Only the guide actions
// it is given are answered; any other request gets 404.
#include "support/provider_test_server.h"
#include "tools/sample-provider/sample_provider.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct GuideReply {
    enum Kind { listing, empty, failure } kind = listing;
    qint64 at = 0;  // with listing: the running programme's time, seconds since the epoch
};

class GuideScriptServer {
public:
    explicit GuideScriptServer(std::set<std::string> actions) : _actions(std::move(actions)) {}

    // Set between requests, never while one runs.
    std::vector<GuideReply> replies;
    // Guide requests answered, by the script or past it.
    std::atomic<int> asked{0};

    std::string base() const { return _server.base(); }
    // The action of the last guide request.
    std::string lastAction() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lastAction;
    }

private:
    std::set<std::string> _actions;
    mutable std::mutex _mutex;
    std::string _lastAction;
    ProviderTestServer _server{[this](const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.get_param_value("action");
        if (!_actions.contains(action)) {
            res.status = 404;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _lastAction = action;
        }
        const int n = asked++;
        const GuideReply r = n < int(replies.size()) ? replies[std::size_t(n)] : GuideReply{GuideReply::failure};
        if (r.kind == GuideReply::failure) {
            res.status = 500;
            return;
        }
        const std::string body = r.kind == GuideReply::empty ? std::string(R"({"epg_listings":[]})")
                                                              : sample_provider::epg({}, req.get_param_value("stream_id"), 6, r.at, 1);
        res.set_content(body, "application/json");
    }};
};

}  // namespace testing_support
