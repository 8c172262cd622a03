// What the search and list-page commands show while a walk runs, and how Ctrl-C
// stops one. Status and progress texts of the headless panel go to standard error
// as a redrawn progress bar on a terminal, otherwise as compact plain lines (each
// new status text, and the progress once per tenth of the details); with `quiet`
// only messages, which always get a line of their own. (Ctrl-C and SIGTERM stop
// a walk through search::InterruptStopsWalks.)
#pragma once

#include "panel/headless_panel.h"

#include <memory>

namespace shelfwatch::cli {

class WalkProgress {
  public:
    WalkProgress(panel::HeadlessPanel& panel, bool quiet);
    ~WalkProgress();  // finishes the bar line and removes the sink
    WalkProgress(const WalkProgress&) = delete;
    WalkProgress& operator=(const WalkProgress&) = delete;

  private:
    struct State;
    panel::HeadlessPanel& m_panel;
    std::shared_ptr<State> m_state;
};

}  // namespace shelfwatch::cli
