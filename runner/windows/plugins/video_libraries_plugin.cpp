// Stand-in for the video player's native-libraries plugin: logs its registration.
#include "runner/windows/embed/stub/call_log.h"
#include "runner/windows/plugins/video_plugins.h"

extern "C" KRV_PLUGIN_API void korvane_video_libraries_register(krv_embed_registrar* registrar) {
    stub_log::line("plugin_registered " KORVANE_VIDEO_LIBRARIES_PLUGIN " %p", static_cast<void*>(registrar));
}
