#include "plan/plan_summary.h"

#include "text/gbk_text.h"

#include <sstream>

namespace shelfwatch::plan {
namespace {

std::int64_t sameItems(const ListingPlan& plan) {
    return static_cast<std::int64_t>(plan.entries.size()) - plan.outsideNow - plan.noEndTime;
}

std::string items(std::int64_t n) { return std::to_string(n) + (n == 1 ? " item" : " items"); }

}  // namespace

std::string planSummary(const ListingPlan& plan) {
    std::ostringstream out;
    const std::int64_t before = plan.crowdingBefore;
    const std::int64_t after = plan.crowdingSameAfter;
    out << "items kept: " << plan.kept << "\n"
        << "items to move: " << plan.moved << "\n"
        << "crowding before: " << before << " (" << items(sameItems(plan)) << " in the prime hours now)\n"
        << "crowding after: " << after << " (the same items; "
        << (after < before   ? "down from " + std::to_string(before)
            : after > before ? "up from " + std::to_string(before)
                             : std::string("unchanged"))
        << ")\n";
    if (plan.outsideNow > 0 || plan.noEndTime > 0) {
        out << "not in the prime hours now: " << plan.outsideNow << " outside them, " << plan.noEndTime
            << " without an end time; with them planned the crowding is " << plan.crowdingAfter << "\n";
    }
    if (plan.maxMoves) {
        out << "moving " << items(plan.changed) << ": crowding " << plan.crowdingBefore << " \xE2\x86\x92 "
            << plan.crowdingAfter << "; the full plan moves " << items(plan.fullChanged) << " and reaches "
            << plan.fullCrowdingAfter << "\n";
        if (plan.outsideKept > 0) out << "left outside the prime hours: " << plan.outsideKept << "\n";
    }
    return out.str();
}

std::string planSummaryText(const ListingPlan& plan) {
    const std::int64_t before = plan.crowdingBefore;
    const std::int64_t after = plan.crowdingSameAfter;
    std::string out = text::gbk("共 ") + std::to_string(plan.entries.size()) + text::gbk(" 件：保留 ") +
                      std::to_string(plan.kept) + text::gbk(" 件，调整 ") + std::to_string(plan.moved) +
                      text::gbk(" 件。拥挤度（各时段竞品与我的宝贝数之和的平方和，按现在处于上架时段的 ") +
                      std::to_string(sameItems(plan)) + text::gbk(" 件计）");
    if (after < before) {
        out += text::gbk("由 ") + std::to_string(before) + text::gbk(" 降为 ") + std::to_string(after);
    } else if (after > before) {
        out += text::gbk("由 ") + std::to_string(before) + text::gbk(" 升为 ") + std::to_string(after);
    } else {
        out += text::gbk("不变（") + std::to_string(before) + text::gbk("）");
    }
    out += text::gbk("。");
    if (plan.outsideNow > 0 || plan.noEndTime > 0) {
        out += text::gbk("另有 ") + std::to_string(plan.outsideNow) + text::gbk(" 件现在在上架时段外、") +
               std::to_string(plan.noEndTime) + text::gbk(" 件没有下架时间，一并计划后拥挤度为 ") +
               std::to_string(plan.crowdingAfter) + text::gbk("。");
    }
    if (plan.maxMoves) {
        out += text::gbk("最多调整 ") + std::to_string(*plan.maxMoves) + text::gbk(" 件：调整 ") +
               std::to_string(plan.changed) + text::gbk(" 件，拥挤度 ") +
               std::to_string(plan.crowdingBefore) + text::gbk(" → ") + std::to_string(plan.crowdingAfter) +
               text::gbk("；完整计划调整 ") + std::to_string(plan.fullChanged) + text::gbk(" 件，可达 ") +
               std::to_string(plan.fullCrowdingAfter) + text::gbk("。");
        if (plan.outsideKept > 0) {
            out += text::gbk("仍有 ") + std::to_string(plan.outsideKept) + text::gbk(" 件在上架时段外。");
        }
    }
    out += text::gbk("上架时段 ") + std::to_string(plan.prime.first) + "-" + std::to_string(plan.prime.last) +
           text::gbk(" 时。");
    return out;
}

}  // namespace shelfwatch::plan
