/* The host program's embedding of the engine: a small C interface with opaque handles.
 *
 * The program starts the engine with a project (asset folder, ICU data file, application
 * module, entry arguments), hosts the engine's view in its top-level window, offers that
 * window's messages to the engine and registers plugins by name. An implementation lives in
 * a library of its own (korvane_embed.dll); the stub in stub/ is the one built here. */
#ifndef KORVANE_HOST_EMBED_H
#define KORVANE_HOST_EMBED_H

#include <stddef.h>
#include <windows.h>

#ifdef KRV_EMBED_BUILDING
#define KRV_EMBED_API __declspec(dllexport)
#else
#define KRV_EMBED_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct krv_embed_engine krv_embed_engine;
typedef struct krv_embed_controller krv_embed_controller;
typedef struct krv_embed_view krv_embed_view;
typedef struct krv_embed_registrar krv_embed_registrar;

/* What the engine starts with. Paths are absolute; the arguments are UTF-8. */
typedef struct {
    size_t struct_size; /* sizeof(krv_embed_project) */
    const wchar_t* assets_path;
    const wchar_t* icu_data_path;
    const wchar_t* module_path;
    int entry_argc;
    const char* const* entry_argv;
} krv_embed_project;

typedef void (*krv_embed_frame_callback)(void* user_data);

/* Makes the engine's output streams follow the process's standard streams again (after a
 * console was opened). */
KRV_EMBED_API void krv_embed_resync_output_streams(void);

/* The DPI of a monitor (96 is 100 %). */
KRV_EMBED_API unsigned krv_embed_monitor_dpi(HMONITOR monitor);

/* A new engine for the project, or NULL when it cannot be created (the reason goes to the
 * error output). The project is copied. */
KRV_EMBED_API krv_embed_engine* krv_embed_engine_create(const krv_embed_project* project);

/* A view controller of the given client size that runs the engine; it takes the engine in
 * every case, even NULL or when it fails. NULL only when out of memory. */
KRV_EMBED_API krv_embed_controller* krv_embed_controller_create(int width, int height, krv_embed_engine* engine);

/* The controller's engine and view; either is NULL when its creation failed. */
KRV_EMBED_API krv_embed_engine* krv_embed_controller_engine(krv_embed_controller* controller);
KRV_EMBED_API krv_embed_view* krv_embed_controller_view(krv_embed_controller* controller);

/* Destroys the controller with its view, and shuts the engine down. */
KRV_EMBED_API void krv_embed_controller_destroy(krv_embed_controller* controller);

/* Offers a top-level window message to the controller. Returns nonzero and sets *result when
 * the engine answered it; zero when it declines. */
KRV_EMBED_API int krv_embed_controller_handle_message(krv_embed_controller* controller, HWND window, UINT message,
                                                      WPARAM wparam, LPARAM lparam, LRESULT* result);

/* The view's own window, to be made a child of the host's window. */
KRV_EMBED_API HWND krv_embed_view_window(krv_embed_view* view);

/* Asks for a new frame even when nothing changed. */
KRV_EMBED_API void krv_embed_view_force_redraw(krv_embed_view* view);

/* Reloads the system's fonts after they changed. */
KRV_EMBED_API void krv_embed_engine_reload_system_fonts(krv_embed_engine* engine);

/* Runs callback once, on the UI thread, when the engine's next frame is ready. A later call
 * replaces an earlier one that has not run. */
KRV_EMBED_API void krv_embed_engine_on_next_frame(krv_embed_engine* engine, krv_embed_frame_callback callback,
                                                  void* user_data);

/* Keeps the display and the system awake while on is nonzero, as the engine asks while video
 * plays; zero lets them sleep again. The state belongs to the calling thread: call it on the
 * UI thread, which lives as long as the engine. */
KRV_EMBED_API void krv_embed_keep_screen_on(int on);

/* The registrar through which the plugin registered under plugin_name talks to the engine.
 * The same name gives the same registrar; it lives as long as the engine. */
KRV_EMBED_API krv_embed_registrar* krv_embed_engine_registrar(krv_embed_engine* engine, const char* plugin_name);

#ifdef __cplusplus
}
#endif

#endif
