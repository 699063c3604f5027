#include "platform/media/mpv_api.h"

#include "platform/config/config.h"
#include "platform/media/player_backend.h"

#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace mpv_api {
namespace {

struct Loaded {
    Api api;
    void* library = nullptr;
    QString name;
    QString error;
    bool done = false;
};

Loaded& loadedState() {
    static Loaded state;
    return state;
}

std::mutex& loadMutex() {
    static std::mutex m;
    return m;
}

template <typename F>
bool resolve(void* lib, const char* symbol, F& slot, QStringList& missing) {
    slot = reinterpret_cast<F>(dlsym(lib, symbol));
    if (!slot) missing << QString::fromLatin1(symbol);
    return slot != nullptr;
}

bool resolveAll(void* lib, Api& a, QStringList& missing) {
    resolve(lib, "mpv_client_api_version", a.client_api_version, missing);
    resolve(lib, "mpv_error_string", a.error_string, missing);
    resolve(lib, "mpv_free", a.free, missing);
    resolve(lib, "mpv_create", a.create, missing);
    resolve(lib, "mpv_initialize", a.initialize, missing);
    resolve(lib, "mpv_terminate_destroy", a.terminate_destroy, missing);
    resolve(lib, "mpv_set_option_string", a.set_option_string, missing);
    resolve(lib, "mpv_set_property_string", a.set_property_string, missing);
    resolve(lib, "mpv_get_property_string", a.get_property_string, missing);
    resolve(lib, "mpv_set_property_async", a.set_property_async, missing);
    resolve(lib, "mpv_get_property_async", a.get_property_async, missing);
    resolve(lib, "mpv_command_async", a.command_async, missing);
    resolve(lib, "mpv_command_node_async", a.command_node_async, missing);
    resolve(lib, "mpv_observe_property", a.observe_property, missing);
    resolve(lib, "mpv_request_log_messages", a.request_log_messages, missing);
    resolve(lib, "mpv_wait_event", a.wait_event, missing);
    resolve(lib, "mpv_set_wakeup_callback", a.set_wakeup_callback, missing);
    resolve(lib, "mpv_free_node_contents", a.free_node_contents, missing);
    resolve(lib, "mpv_render_context_create", a.render_context_create, missing);
    resolve(lib, "mpv_render_context_set_update_callback", a.render_context_set_update_callback, missing);
    resolve(lib, "mpv_render_context_update", a.render_context_update, missing);
    resolve(lib, "mpv_render_context_render", a.render_context_render, missing);
    resolve(lib, "mpv_render_context_free", a.render_context_free, missing);
    return missing.isEmpty();
}

}  // namespace

QStringList candidates() {
    const QString configured = config::libmpvLibraryPath();
    if (!configured.isEmpty()) return {configured};
#if defined(Q_OS_WIN)
    return {QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll"), QStringLiteral("mpv-1.dll")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("libmpv.2.dylib"), QStringLiteral("libmpv.1.dylib")};
#else
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1")};
#endif
}

void ensureNumericLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    if (!current || std::strcmp(current, "C") != 0) std::setlocale(LC_NUMERIC, "C");
}

const Api& load() {
    std::lock_guard guard(loadMutex());
    Loaded& s = loadedState();
    if (s.done) return s.api;
    ensureNumericLocale();
    QStringList problems;
    for (const QString& name : candidates()) {
        void* lib = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            problems << name + QStringLiteral(": ") + QString::fromLocal8Bit(dlerror());
            continue;
        }
        Api api;
        QStringList missing;
        if (!resolveAll(lib, api, missing)) {
            problems << name + QStringLiteral(": missing ") + missing.join(QStringLiteral(", "));
            dlclose(lib);
            continue;
        }
        // The render API and the calls used here exist from client API 1.x on.
        if ((api.client_api_version() >> 16) < 1) {
            problems << name + QStringLiteral(": client API too old");
            dlclose(lib);
            continue;
        }
        s.api = api;
        s.library = lib;
        s.name = name;
        s.done = true;
        return s.api;
    }
    throw PlayerError(QStringLiteral("libmpv could not be loaded (") + problems.join(QStringLiteral("; ")) +
                      QStringLiteral(")"));
}

bool loaded() {
    std::lock_guard guard(loadMutex());
    return loadedState().done;
}

QString loadedName() {
    std::lock_guard guard(loadMutex());
    return loadedState().name;
}

}  // namespace mpv_api
