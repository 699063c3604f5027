// The engine's view controller: owns the engine and its view for as long as it lives.
#pragma once

#include "runner/windows/embed/host_embed.h"
#include "runner/windows/project.h"

#include <functional>
#include <optional>

namespace runner {

class ViewController {
public:
    // Starts an engine for the project with a view of the given client size. Either may be
    // missing afterwards when the embedding failed to create it.
    ViewController(int width, int height, const Project& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    krv_embed_engine* engine() const;
    krv_embed_view* view() const;
    HWND viewWindow() const;

    // The engine's answer to a top-level window message, when it gives one.
    std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void reloadSystemFonts();
    // Runs callback once when the next frame is ready.
    void onNextFrame(std::function<void()> callback);
    void forceRedraw();

private:
    static void frameReady(void* self);

    krv_embed_controller* _handle = nullptr;
    std::function<void()> _nextFrame;
};

}  // namespace runner
