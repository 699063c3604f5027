/* The video player's two native plugins, each in a library of its own: the native libraries
 * (it ships libmpv beside the program) and the video output (each player's video texture,
 * created, resized and disposed through its channel). Each library defines its registration
 * name and function. */
#ifndef KORVANE_VIDEO_PLUGINS_H
#define KORVANE_VIDEO_PLUGINS_H

#include "runner/windows/embed/host_embed.h"

#ifdef KRV_PLUGIN_BUILDING
#define KRV_PLUGIN_API __declspec(dllexport)
#else
#define KRV_PLUGIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KORVANE_VIDEO_LIBRARIES_PLUGIN "KorvaneVideoLibrariesPlugin"
#define KORVANE_VIDEO_OUTPUT_PLUGIN "KorvaneVideoOutputPlugin"

KRV_PLUGIN_API void korvane_video_libraries_register(krv_embed_registrar* registrar);
KRV_PLUGIN_API void korvane_video_output_register(krv_embed_registrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
