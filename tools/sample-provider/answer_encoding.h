#pragma once
// Whether a sample server compresses its answers. cpp-httplib compresses text and JSON answers
// whenever the request offers "br" or "gzip" (Qt's client offers both), and brotli at its
// default quality costs seconds per megabyte: a film list of 12,000 titles took 11 s to
// answer. The sample servers answer uncompressed unless asked to.
#include <httplib.h>

namespace sample_provider {

// Without compression, the request's Accept-Encoding is dropped before routing, so httplib
// answers every route with the identity encoding. Call before the server starts.
inline void setCompression(httplib::Server& server, bool compress) {
    if (compress) {
        server.set_pre_routing_handler(nullptr);
        return;
    }
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // httplib parses each request into an object of its own and hands it on as const; the
        // object itself is not const, so dropping one header of it here is sound.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

}  // namespace sample_provider
