// The first-run welcome and the publisher's notice page in the main window's
// small browser: loaded at start-up, every hour, and again when a finished load
// lacks the page's marker. Without a configured publisher host the bundled
// pages in res/ are shown.
#include "config/data_dir.h"
#include "config/publisher_notice.h"
#include "gui/dialogs.h"
#include "gui/gui_context.h"
#include "gui/handlers/handlers.h"
#include "gui/main_window.h"
#include "gui/page_url.h"
#include "gui/views/page_view.h"
#include "gui/welcome_window.h"

#include <filesystem>
#include <string>

namespace shelfwatch::gui::handlers {
namespace {

std::filesystem::path resDir() { return config::resourceDir(); }

void reloadIfAsked(GuiContext& ctx, double readyState, bool hasMarker) {
    if (!ctx.window.noticeReloads().afterLoad(readyState, hasMarker)) return;
    openNotice(ctx, std::string(config::kNoticeModeReload), "", std::string(config::kNoticeVersion));
}

}  // namespace

void openNotice(GuiContext& ctx, const std::string& mode, const std::string& referrer,
                const std::string& version) {
    // In a task run (headless) nobody could close the welcome window; it is
    // neither shown nor recorded, the flag is left for the first start by hand.
    if (!dialogs::isHeadless() && config::takeFirstRun(ctx.walk.dataDir)) {
        WelcomeWindow welcome(pageUrl(config::sponsorTarget(ctx.walk.market, resDir())), &ctx.window);
        welcome.setSponsorListing(pageUrl(config::sponsorListingTarget(ctx.walk.market, resDir())));
        dialogs::runModal(welcome);
    }
    PageView* view = ctx.window.noticeView();
    if (view == nullptr) return;
    if (mode != config::kNoticeModeReload) ctx.window.noticeReloads().scheduledLoad();
    view->setUrl(pageUrl(config::noticeTarget(ctx.walk.market, resDir(), mode, referrer, version)));
}

void onNoticeTimer(GuiContext& ctx) {
    openNotice(ctx, std::string(config::kNoticeModeHourly), "", std::string(config::kNoticeVersion));
}

void onNoticeLoaded(GuiContext& ctx, bool ok) {
    PageView* view = ctx.window.noticeView();
    if (view == nullptr) return;
    if (!ok) {
        // The browser's error page stands complete, and it has no marker.
        reloadIfAsked(ctx, config::readyStateNumber("complete"), false);
        return;
    }
    const QString marker = QString::fromLatin1(config::kNoticePageMarker.data(),
                                               static_cast<qsizetype>(config::kNoticePageMarker.size()));
    view->inspect(marker,
                  [&ctx](double readyState, bool hasMarker) { reloadIfAsked(ctx, readyState, hasMarker); });
}

}  // namespace shelfwatch::gui::handlers
