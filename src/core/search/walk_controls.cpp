#include "search/walk_controls.h"

#include "search/walk_sessions.h"
#include "search/walk_texts.h"

namespace shelfwatch::search {

bool beginWalk(search::WalkContext& context, panel::Control button) {
    const unsigned stopClicks = context.fetchState.stopClicks;
    const std::uint64_t id = context.fetchState.sessions.begin(context.panel, button);
    if (id == 0) return false;
    context.session = id;
    context.sessionStopClicks = stopClicks;
    return true;
}

void endWalk(search::WalkContext& context) {
    if (context.session != 0) context.fetchState.sessions.end(context.panel, context.session);
}

bool stopAsked(const search::WalkContext& context) {
    return context.session != 0 && context.fetchState.stopClicks != context.sessionStopClicks;
}

bool stopIfRunning(search::WalkContext& context, panel::Control button) {
    if (context.fetchState.sessions.current() == 0) return false;
    if (context.panel.buttonCaption(button) != stopCaption()) return false;
    ++context.fetchState.stopClicks;
    context.fetchState.stopRequested = 1;
    return true;
}

void lockControls(search::WalkContext& context, std::span<const panel::Control> controls) {
    if (context.session != 0) return;
    for (const panel::Control control : controls) context.panel.setEnabled(control, false);
}

void releaseControls(search::WalkContext& context, std::span<const panel::Control> controls) {
    if (context.session != 0) {
        endWalk(context);
        return;
    }
    for (const panel::Control control : controls) context.panel.setEnabled(control, true);
}

WalkScope::WalkScope(const search::WalkContext& context, panel::Control button) : m_context(context) {
    m_context.session = 0;
    beginWalk(m_context, button);
}

WalkScope::~WalkScope() { endWalk(m_context); }

}  // namespace shelfwatch::search
