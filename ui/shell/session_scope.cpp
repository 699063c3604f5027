/*
 * Finds the session in the scope above a view: `of` also makes the view depend on the scope,
 * `read` and `shared` only look, and a missing scope or null session throws.
 */
#include "ui/shell/session_scope.h"

#include "platform/ui/element.h"

#include <stdexcept>

namespace {
[[noreturn]] void noScope() { throw std::logic_error("SessionScope: no session above this view"); }
}  // namespace

AppSession& SessionScope::of(ui::BuildContext& context) {
    const SessionScope* scope = context.dependOnScope<SessionScope>();
    if (!scope || !scope->session) noScope();
    return *scope->session;
}

// The reference does not keep the session alive; code that outlasts the call should hold `shared`
// instead.
AppSession& SessionScope::read(ui::BuildContext& context) { return *shared(context); }

std::shared_ptr<AppSession> SessionScope::shared(ui::BuildContext& context) {
    const SessionScope* scope = context.findScope<SessionScope>();
    if (!scope || !scope->session) noScope();
    return scope->session;
}
