// The main-window controls the walks lock while they run, as named sets, so that
// every walk disables and gives back the same controls, and the sessions that a
// walk started from a window button holds them with (WalkSessions). Safe from any
// thread (the panel port accepts calls from any thread).
#pragma once

#include "panel/main_panel.h"
#include "search/walk_context.h"

#include <array>
#include <span>

namespace shelfwatch::search {

// Locked by the keyword search and given back by its detail fetch: the keyword
// and page-count boxes, "导 出" and "查询店铺".
inline constexpr std::array<panel::Control, 4> kKeywordWalkControls = {
    panel::Control::KeywordEdit, panel::Control::PageCountEdit, panel::Control::ExportButton,
    panel::Control::StoreButton};

// Locked by the walks that end in fillRemainingDetails (store and category
// queries) and by the refresh: the page-count box, "查关键字", "导 出" and "查询店铺".
inline constexpr std::array<panel::Control, 4> kDetailWalkControls = {
    panel::Control::PageCountEdit, panel::Control::SearchButton, panel::Control::ExportButton,
    panel::Control::StoreButton};

// Locked by every session but the button that started it: the boxes and
// buttons a walk reads or that start another walk or an export.
inline constexpr std::array<panel::Control, 9> kSessionControls = {
    panel::Control::KeywordEdit,           panel::Control::PageCountEdit,
    panel::Control::ExportButton,          panel::Control::SearchButton,
    panel::Control::StoreButton,           panel::Control::ListPageButton,
    panel::Control::CategoryKeywordButton, panel::Control::CategoryQueryButton,
    panel::Control::RefreshButton};

// Begins a session for a walk started by `button` and notes it in `context`
// (its id and the stop count at its start). False, and nothing done, while
// another walk holds the controls.
bool beginWalk(search::WalkContext& context, panel::Control button);
// Gives back what the context's session took, once; nothing without a session.
void endWalk(search::WalkContext& context);

// Whether the context's session was asked to stop since it began (the stop
// click, or the breaker). Always false without a session.
bool stopAsked(const search::WalkContext& context);
// The click of a walk button: when it is the running walk's stop button, counts
// the stop and sets the stop flag, and returns true; false otherwise.
bool stopIfRunning(search::WalkContext& context, panel::Control button);

// A walk's own lock and release of the set it always took. Under a session the
// session holds every control: the lock does nothing and the release gives the
// session back. Without one, the set itself is disabled or enabled.
void lockControls(search::WalkContext& context, std::span<const panel::Control> controls);
void releaseControls(search::WalkContext& context, std::span<const panel::Control> controls);

// A session for the extent of a scope: begun by the constructor (check it with
// operator bool), given back by the destructor on every path. The walk runs on
// `context()`, a copy of the given context that carries the session.
class WalkScope {
  public:
    WalkScope(const search::WalkContext& context, panel::Control button);
    ~WalkScope();
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    explicit operator bool() const { return m_context.session != 0; }
    search::WalkContext& context() { return m_context; }

  private:
    search::WalkContext m_context;
};

template <std::size_t N>
void setControls(panel::MainPanel& panel, const std::array<panel::Control, N>& controls, bool enabled) {
    for (const panel::Control control : controls) panel.setEnabled(control, enabled);
}

}  // namespace shelfwatch::search
