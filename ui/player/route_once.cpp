/*
 * Awaits a route request and turns any exception into an empty answer.
 */
#include "ui/player/route_once.h"

QCoro::Task<std::optional<QString>> RouteOnce::ask(QCoro::Task<std::optional<QString>> request) {
    try {
        std::optional<QString> route = co_await std::move(request);
        co_return route;
    } catch (...) {
        co_return std::nullopt;
    }
}
