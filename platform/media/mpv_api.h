#pragma once
// libmpv, loaded at run time: the library named by LIBMPV_LIBRARY_PATH, else the platform's
// names ("libmpv.so.2", then "libmpv.so.1" on Linux). The program never links libmpv; it
// uses libmpv's own headers for the types and calls through this table.
#include <mpv/client.h>
#include <mpv/render.h>

#include <QString>
#include <QStringList>

namespace mpv_api {

struct Api {
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property_string) set_property_string = nullptr;
    decltype(&::mpv_get_property_string) get_property_string = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_async) get_property_async = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_command_node_async) command_node_async = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
};

// The library names tried, in order.
QStringList candidates();

// Loads libmpv once (later calls return the same table) and puts LC_NUMERIC to "C", as
// libmpv requires. Throws PlayerError naming the names tried when no library loads or a
// needed function is missing.
const Api& load();
// Whether load() succeeded already.
bool loaded();
// The file that was loaded ("" before).
QString loadedName();

// Puts LC_NUMERIC back to "C" when something changed it (mpv_create refuses other locales).
void ensureNumericLocale();

}  // namespace mpv_api
