#include "runner/windows/embed/host_embed.h"
#include "runner/windows/plugins/video_plugins.h"
#include "runner/windows/runner.h"

namespace runner {

void registerPlugins(krv_embed_engine* engine) {
    korvane_video_libraries_register(krv_embed_engine_registrar(engine, KORVANE_VIDEO_LIBRARIES_PLUGIN));
    korvane_video_output_register(krv_embed_engine_registrar(engine, KORVANE_VIDEO_OUTPUT_PLUGIN));
}

}  // namespace runner
