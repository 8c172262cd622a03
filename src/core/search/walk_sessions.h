// Which walk holds the main window's walk controls. One walk at a time: while it
// runs, every other command that starts a walk (and the boxes and buttons the
// walks read or lock) is disabled, and the button that started it reads
// "停止获取". The walk gives back exactly what it took, once, on whichever path it
// ends. Thread-safe: a walk may begin on the window thread and end on a worker.
#pragma once

#include "panel/main_panel.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace shelfwatch::search {

class WalkSessions {
  public:
    // Takes the controls for a walk started by `button`: disables every other
    // walk control that is enabled, turns `button` into the stop button and
    // empties the progress label. Returns the session's id, or 0 (nothing done)
    // while another session holds the controls or is giving them back.
    std::uint64_t begin(panel::MainPanel& panel, panel::Control button);

    // Gives back what session `id` took: its button's own caption and every
    // control it disabled. Only the first call for the current session does so;
    // later calls, and calls for a session already replaced, return false.
    bool end(panel::MainPanel& panel, std::uint64_t id);

    bool holds(std::uint64_t id) const;
    // Whether a session holds the controls and has not begun giving them back.
    bool active() const;
    // The id of the session holding the controls, 0 when none.
    std::uint64_t current() const;

  private:
    mutable std::mutex m_mutex;
    std::uint64_t m_next = 1;
    std::uint64_t m_current = 0;
    bool m_ending = false;
    panel::Control m_button = panel::Control::SearchButton;
    std::vector<panel::Control> m_taken;
};

}  // namespace shelfwatch::search
