#pragma once
// The generation of a page's player opens. Each open takes a new generation and every
// asynchronous continuation or timer of that open carries it: once a newer open, a failure,
// a covering page or the background has moved the fence on, the continuation finds it no
// longer holds and does nothing.
class OpenFence {
public:
    // A new open: the generation its continuations carry.
    int open() { return ++_seq; }
    // Stands down whatever the current open left running, without opening anything.
    void close() { ++_seq; }
    int current() const { return _seq; }
    bool holds(int seq) const { return seq == _seq; }

private:
    int _seq = 0;
};
