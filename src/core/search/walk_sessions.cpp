#include "search/walk_sessions.h"

#include "search/walk_controls.h"
#include "search/walk_texts.h"

namespace shelfwatch::search {

std::uint64_t WalkSessions::begin(panel::MainPanel& panel, panel::Control button) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_current != 0) return 0;
        id = m_next++;
        m_current = id;
        m_ending = false;
        m_button = button;
        m_taken.clear();
    }
    // The panel is driven outside the lock: a worker's call waits for the window
    // thread, which may itself be asking here meanwhile.
    std::vector<panel::Control> taken;
    for (const panel::Control control : kSessionControls) {
        if (control == button || !panel.isEnabled(control)) continue;
        panel.setEnabled(control, false);
        taken.push_back(control);
    }
    panel.setButtonCaption(button, stopCaption());
    panel.setProgress({});
    std::lock_guard lock(m_mutex);
    m_taken = std::move(taken);
    return id;
}

bool WalkSessions::end(panel::MainPanel& panel, std::uint64_t id) {
    panel::Control button;
    std::vector<panel::Control> taken;
    {
        std::lock_guard lock(m_mutex);
        if (id == 0 || m_current != id || m_ending) return false;
        m_ending = true;
        button = m_button;
        taken = m_taken;
    }
    panel.setButtonCaption(button, buttonCaptionOf(button));
    for (const panel::Control control : taken) panel.setEnabled(control, true);
    // Only now may a new walk begin: its locks cannot be undone by these.
    std::lock_guard lock(m_mutex);
    m_current = 0;
    m_ending = false;
    m_taken.clear();
    return true;
}

bool WalkSessions::holds(std::uint64_t id) const {
    std::lock_guard lock(m_mutex);
    return id != 0 && m_current == id && !m_ending;
}

bool WalkSessions::active() const {
    std::lock_guard lock(m_mutex);
    return m_current != 0 && !m_ending;
}

std::uint64_t WalkSessions::current() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

}  // namespace shelfwatch::search
