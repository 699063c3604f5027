#include "runner/windows/view_controller.h"

#include <utility>

namespace runner {

ViewController::ViewController(int width, int height, const Project& project) {
    std::vector<const char*> argv;
    argv.reserve(project.entryArguments.size());
    for (const std::string& a : project.entryArguments) argv.push_back(a.c_str());
    krv_embed_project settings{};
    settings.struct_size = sizeof(settings);
    settings.assets_path = project.assetsPath.c_str();
    settings.icu_data_path = project.icuDataPath.c_str();
    settings.module_path = project.modulePath.c_str();
    settings.entry_argc = static_cast<int>(argv.size());
    settings.entry_argv = argv.data();
    _handle = krv_embed_controller_create(width, height, krv_embed_engine_create(&settings));
}

ViewController::~ViewController() {
    if (_handle) krv_embed_controller_destroy(_handle);
}

krv_embed_engine* ViewController::engine() const { return _handle ? krv_embed_controller_engine(_handle) : nullptr; }

krv_embed_view* ViewController::view() const { return _handle ? krv_embed_controller_view(_handle) : nullptr; }

HWND ViewController::viewWindow() const {
    krv_embed_view* v = view();
    return v ? krv_embed_view_window(v) : nullptr;
}

std::optional<LRESULT> ViewController::handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                             LPARAM lparam) {
    LRESULT result = 0;
    if (_handle && krv_embed_controller_handle_message(_handle, window, message, wparam, lparam, &result))
        return result;
    return std::nullopt;
}

void ViewController::reloadSystemFonts() {
    if (krv_embed_engine* e = engine()) krv_embed_engine_reload_system_fonts(e);
}

void ViewController::onNextFrame(std::function<void()> callback) {
    krv_embed_engine* e = engine();
    if (!e) return;
    _nextFrame = std::move(callback);
    krv_embed_engine_on_next_frame(e, &ViewController::frameReady, this);
}

void ViewController::frameReady(void* self) {
    auto* controller = static_cast<ViewController*>(self);
    // Taken out first: the callback may ask for another frame.
    std::function<void()> callback = std::move(controller->_nextFrame);
    controller->_nextFrame = nullptr;
    if (callback) callback();
}

void ViewController::forceRedraw() {
    if (krv_embed_view* v = view()) krv_embed_view_force_redraw(v);
}

}  // namespace runner
