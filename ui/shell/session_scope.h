#pragma once
// The one session above every view of the application. SessionScope::of subscribes the
// caller (it rebuilds on every session notice); SessionScope::read does not (handlers,
// dependency hooks, one-off reads). Both fail when no scope stands above the caller, which
// only a view outside the application can meet.
#include "app/app_session.h"
#include "platform/ui/view.h"

#include <memory>

struct SessionScope {
    std::shared_ptr<AppSession> session;
    ui::ViewPtr child;

    bool updateShouldNotify(const SessionScope& old) const { return session != old.session; }
    // Every notice of the session rebuilds the dependants.
    ui::Listenable* listenable() const { return session.get(); }

    static AppSession& of(ui::BuildContext& context);
    static AppSession& read(ui::BuildContext& context);
    // The shared handle (continuations keep the session alive across suspensions).
    static std::shared_ptr<AppSession> shared(ui::BuildContext& context);
};
