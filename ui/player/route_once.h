#pragma once
// The route change a play may ask the panel for once: the address that failed to start is
// offered to the panel, which may answer another host to try before the play gives up. The
// request is spent for one open generation; while it runs that open waits for it, and its
// answer tells whether it still belongs to the open that asked.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class RouteOnce {
public:
    // Whether this play has spent its request.
    bool spent() const { return _spent; }
    // Spends the request for open seq; false when this play has spent it already.
    bool spend(int seq) {
        if (_spent) return false;
        _spent = _pending = true;
        _for = seq;
        return true;
    }
    // Spends it without asking: the play goes on without a route change.
    void skip() { _spent = true; }
    // Whether the request asked for open seq is still under way.
    bool waitsFor(int seq) const { return _pending && _for == seq; }
    // The request asked for open seq has answered; true when no other request took its place.
    bool answered(int seq) {
        const bool own = waitsFor(seq);
        if (own) _pending = false;
        return own;
    }
    // Gives the request back: its answer came too late to be used, and said nothing.
    void refund() { _spent = false; }
    // A new play may ask again.
    void reset() {
        _spent = _pending = false;
    }

    // The panel's answer to a route request; a failed request counts as no route.
    static QCoro::Task<std::optional<QString>> ask(QCoro::Task<std::optional<QString>> request);

private:
    bool _spent = false, _pending = false;
    int _for = 0;  // the open whose request runs, while one is pending
};
