#pragma once
// Change notification: a listenable that views (scopes, listenable builders) subscribe to.
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

namespace ui {

using ListenerId = quint64;

class Listenable {
public:
    virtual ~Listenable() = default;
    virtual ListenerId addListener(std::function<void()> fn) = 0;
    virtual void removeListener(ListenerId id) = 0;
};

// Calls its listeners in the order they were added. Listeners may add or remove listeners
// (or destroy the notifier) while being notified; a listener removed during a notification
// is not called afterwards.
class ChangeNotifier : public Listenable {
public:
    ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier&) = delete;
    ChangeNotifier& operator=(const ChangeNotifier&) = delete;
    ~ChangeNotifier() override;

    ListenerId addListener(std::function<void()> fn) override;
    void removeListener(ListenerId id) override;
    bool hasListeners() const;
    void notifyListeners();

private:
    struct Entry {
        ListenerId id;
        std::function<void()> fn;
    };
    std::vector<Entry> _listeners;
    ListenerId _next = 1;
    bool* _alive = nullptr;  // set while notifying, cleared when destroyed mid-notification
};

template <typename T>
class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T value = T{}) : _value(std::move(value)) {}
    const T& value() const { return _value; }
    // Notifies only when the value differs.
    void setValue(T value) {
        if (_value == value) return;
        _value = std::move(value);
        notifyListeners();
    }

private:
    T _value;
};

}  // namespace ui
