#pragma once
// The page's environment: whether the program runs on a television. The root puts one above
// the navigator; a view that reads it rebuilds only when the flag changes.
#include "platform/ui/view.h"

struct KrvEnv {
    bool tv = false;
    ui::ViewPtr child;
    bool updateShouldNotify(const KrvEnv& old) const { return tv != old.tv; }

    // The nearest environment, subscribing the caller; tv false when none stands above.
    static KrvEnv of(ui::BuildContext& context) {
        const KrvEnv* env = context.dependOnScope<KrvEnv>();
        return env ? KrvEnv{.tv = env->tv, .child = {}} : KrvEnv{};
    }
};
