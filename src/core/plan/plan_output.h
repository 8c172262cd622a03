// The forms a listing plan is written in: the table (CSV as the result table's
// CSV, UTF-8 with a byte-order mark; an .xlsx workbook), JSON records for
// programs, and an iCalendar file (RFC 5545: CR LF lines folded at 75 octets,
// one weekly recurring event per item that has to change, titled with the
// item's title) so the seller's calendar reminds them when to relist. Every
// file is written whole beside its target and renamed over it. Pure functions;
// thread-safe.
#pragma once

#include "plan/listing_plan.h"

#include <array>
#include <filesystem>
#include <ostream>
#include <string>

namespace shelfwatch::plan {

inline constexpr int kPlanColumns = 7;

// "宝贝地址", "标题", "当前时段", "计划时段", "下次上架时间", "同时段竞品数", "保留/调整" (GBK).
const std::array<std::string, kPlanColumns>& planColumnTitles();
// The cells of one entry (GBK): address, title, current slot (empty when
// unknown), planned slot, next listing time (the table's date-time form), the
// competitors in the planned slot, "保留" or "调整".
std::array<std::string, kPlanColumns> planCells(const PlanEntry& entry);

// "2026-12-14T09:05:00+08:00".
std::string isoChinaTime(item::DateTime dt);

void writePlanCsv(const ListingPlan& plan, std::ostream& out);
// One record a line in an array: {"url", "title", "current": {"weekday", "hour"}
// or null, "planned": {"weekday", "hour"}, "next", "competitors", "kept"},
// weekday 1 (Monday) to 7 (Sunday), texts UTF-8.
void writePlanJson(const ListingPlan& plan, std::ostream& out);
// The calendar, written as it goes (a million items never stand in memory as
// one text); planIcs gives the same as one text.
void writePlanIcs(const ListingPlan& plan, std::ostream& out);
std::string planIcs(const ListingPlan& plan);

// Folds one content line (without its CR LF) at 75 octets, never inside a
// UTF-8 character, continuation lines starting with a space; CR LF after each.
std::string foldIcsLine(std::string_view line);
// TEXT value escaping: backslash, semicolon, comma and line breaks; other
// control characters are dropped.
std::string escapeIcsText(std::string_view utf8);

enum class PlanFormat { Csv, Json, Xlsx, Ics };
// By the extension (.csv, .json, .xlsx, .ics, any case); false for others.
bool planFormatOf(const std::filesystem::path& path, PlanFormat& format);

// Writes the plan to `path` in `format`. False with `error` (UTF-8) when it
// cannot; the previous file is then untouched.
bool writePlanFile(const ListingPlan& plan, const std::filesystem::path& path, PlanFormat format,
                   std::string& error);

}  // namespace shelfwatch::plan
