#include "plan/plan_output.h"

#include "config/atomic_file.h"
#include "report/workbook_writer.h"
#include "table/table_csv.h"
#include "text/gbk_text.h"

#include "sys/paths.h"
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <system_error>
#include <unordered_set>

namespace shelfwatch::plan {
namespace {

constexpr std::size_t kIcsLineOctets = 75;

std::string csvField(std::string_view gbk) {
    const std::string cell = table::neutralizedCell(text::gbkToUtf8(gbk));
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Keys in the order the records are documented in.
using Json = nlohmann::ordered_json;

Json slotJson(WeekSlot slot) {
    Json json;
    json["weekday"] = slot.day + 1;
    json["hour"] = slot.hour;
    return json;
}

// 20261214T090500 (the date-time as it stands) or, with `utc`, shifted from
// China time to UTC and marked Z.
std::string icsDateTime(item::DateTime dt, bool utc) {
    if (utc) dt = item::addSeconds(dt, -8 * 3600);
    const item::CivilTime c = item::toCivil(dt);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d%s", c.year, c.month, c.day, c.hour,
                  c.minute, c.second, utc ? "Z" : "");
    return buffer;
}

// FNV-1a: a stable identifier for an event, so a calendar that imports a
// newer plan replaces the item's reminder instead of adding a second one.
std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hexId(std::uint64_t id) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(id));
    return buffer;
}

// The event identifiers of one calendar: each the stable one of its item
// unless an earlier event has it already (two rows of one item, or a hash
// shared by chance), then the next free one after it, so no two events of a
// calendar share one.
class EventIds {
  public:
    std::string next(std::string_view text) {
        std::uint64_t id = stableHash(text);
        while (!m_used.insert(id).second) ++id;
        return hexId(id);
    }

  private:
    std::unordered_set<std::uint64_t> m_used;
};

// The plan's table in a workbook, written as every workbook is (report::WorkbookWriter).
bool writeXlsx(const ListingPlan& plan, const std::filesystem::path& path, std::string& error) {
    std::string cause;
    if (!config::checkWritableTarget(path, cause)) {
        error = cause;
        return false;
    }
    report::WorkbookWriter workbook(path);
    const int sheet = workbook.addSheet();
    for (int c = 0; c < kPlanColumns; ++c)
        workbook.text(sheet, 0, c, planColumnTitles()[static_cast<std::size_t>(c)]);
    for (std::size_t r = 0; r < plan.entries.size(); ++r) {
        const auto cells = planCells(plan.entries[r]);
        for (int c = 0; c < kPlanColumns; ++c) {
            if (c == 5) {
                workbook.number(sheet, r + 1, c, static_cast<double>(plan.entries[r].competitors));
            } else {
                workbook.text(sheet, r + 1, c, cells[static_cast<std::size_t>(c)]);
            }
        }
    }
    if (!workbook.finish()) {
        error = workbook.error();
        return false;
    }
    return true;
}

}  // namespace

const std::array<std::string, kPlanColumns>& planColumnTitles() {
    static const std::array<std::string, kPlanColumns> kTitles = {
        text::gbk("宝贝地址"),     text::gbk("标题"),         text::gbk("当前时段"),  text::gbk("计划时段"),
        text::gbk("下次上架时间"), text::gbk("同时段竞品数"), text::gbk("保留/调整"),
    };
    return kTitles;
}

std::array<std::string, kPlanColumns> planCells(const PlanEntry& entry) {
    static const std::string kKept = text::gbk("保留");
    static const std::string kMoved = text::gbk("调整");
    return {entry.item.url,
            entry.item.title,
            entry.item.current ? slotText(*entry.item.current) : std::string(),
            slotText(entry.planned),
            item::dateTimeText(entry.next),
            std::to_string(entry.competitors),
            entry.kept ? kKept : kMoved};
}

std::string isoChinaTime(item::DateTime dt) {
    const item::CivilTime c = item::toCivil(dt);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d+08:00", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return buffer;
}

void writePlanCsv(const ListingPlan& plan, std::ostream& out) {
    out << table::kUtf8Bom;
    auto line = [&out](const std::array<std::string, kPlanColumns>& cells) {
        for (int c = 0; c < kPlanColumns; ++c) {
            if (c > 0) out << ',';
            out << csvField(cells[static_cast<std::size_t>(c)]);
        }
        out << "\r\n";
    };
    line(planColumnTitles());
    for (const PlanEntry& entry : plan.entries) line(planCells(entry));
}

void writePlanJson(const ListingPlan& plan, std::ostream& out) {
    out << "[";
    bool first = true;
    for (const PlanEntry& entry : plan.entries) {
        Json record;
        record["url"] = text::gbkToUtf8(entry.item.url);
        record["title"] = text::gbkToUtf8(entry.item.title);
        record["current"] = entry.item.current ? slotJson(*entry.item.current) : Json(nullptr);
        record["planned"] = slotJson(entry.planned);
        record["next"] = isoChinaTime(entry.next);
        record["competitors"] = entry.competitors;
        record["kept"] = entry.kept;
        out << (first ? "\n" : ",\n") << record.dump(-1, ' ', false, Json::error_handler_t::replace);
        first = false;
    }
    out << (first ? "]\n" : "\n]\n");
}

std::string foldIcsLine(std::string_view line) {
    std::string out;
    std::size_t limit = kIcsLineOctets;  // the first line; continuations lose one to the space
    while (line.size() > limit) {
        std::size_t cut = limit;
        // Back up to the start of a UTF-8 character (never cut 10xxxxxx off its lead).
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        if (cut == 0) cut = limit;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = kIcsLineOctets - 1;
    }
    out.append(line);
    out += "\r\n";
    return out;
}

std::string escapeIcsText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ';':
                out += "\\;";
                break;
            case ',':
                out += "\\,";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    if (c == '\t') out += ' ';
                    break;
                }
                out += c;
        }
    }
    return out;
}

void writePlanIcs(const ListingPlan& plan, std::ostream& out) {
    auto line = [&out](std::string_view content) { out << foldIcsLine(content); };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Shelfwatch//Listing plan//ZH");
    line("CALSCALE:GREGORIAN");
    line("METHOD:PUBLISH");
    // China time has kept +08:00 without daylight saving since 1992.
    line("BEGIN:VTIMEZONE");
    line("TZID:Asia/Shanghai");
    line("BEGIN:STANDARD");
    line("DTSTART:19700101T000000");
    line("TZOFFSETFROM:+0800");
    line("TZOFFSETTO:+0800");
    line("TZNAME:CST");
    line("END:STANDARD");
    line("END:VTIMEZONE");
    const std::string stamp = icsDateTime(plan.now, true);
    const std::string relist = text::gbkToUtf8(text::gbk("重新上架："));
    const std::string slotLabel = text::gbkToUtf8(text::gbk("计划时段："));
    EventIds ids;
    for (const PlanEntry& entry : plan.entries) {
        if (entry.kept) continue;
        const std::string title = text::gbkToUtf8(entry.item.title);
        const std::string url = text::gbkToUtf8(entry.item.url);
        line("BEGIN:VEVENT");
        line("UID:" + ids.next(url + "\n" + title) + "@shelfwatch");
        line("DTSTAMP:" + stamp);
        line("DTSTART;TZID=Asia/Shanghai:" + icsDateTime(entry.next, false));
        line("DURATION:PT15M");
        line("RRULE:FREQ=WEEKLY");
        line("SUMMARY:" + escapeIcsText(title));
        line("DESCRIPTION:" +
             escapeIcsText(slotLabel + text::gbkToUtf8(slotText(entry.planned)) + "\n" + url));
        line("BEGIN:VALARM");
        line("ACTION:DISPLAY");
        line("TRIGGER:-PT5M");
        line("DESCRIPTION:" + escapeIcsText(relist + title));
        line("END:VALARM");
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
}

std::string planIcs(const ListingPlan& plan) {
    std::ostringstream out;
    writePlanIcs(plan, out);
    return std::move(out).str();
}

bool planFormatOf(const std::filesystem::path& path, PlanFormat& format) {
    std::string extension = sys::pathToUtf8(path.extension());
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".csv") {
        format = PlanFormat::Csv;
    } else if (extension == ".json") {
        format = PlanFormat::Json;
    } else if (extension == ".xlsx") {
        format = PlanFormat::Xlsx;
    } else if (extension == ".ics") {
        format = PlanFormat::Ics;
    } else {
        return false;
    }
    return true;
}

bool writePlanFile(const ListingPlan& plan, const std::filesystem::path& path, PlanFormat format,
                   std::string& error) {
    if (format == PlanFormat::Xlsx) {
        std::string cause;
        if (!writeXlsx(plan, path, cause)) {
            error = "cannot write " + sys::pathToUtf8(path) + ": " + cause;
            return false;
        }
        return true;
    }
    std::string cause;
    const bool written = config::writeFileAtomically(
        path,
        [&plan, format](std::ostream& out) {
            if (format == PlanFormat::Csv) writePlanCsv(plan, out);
            if (format == PlanFormat::Json) writePlanJson(plan, out);
            if (format == PlanFormat::Ics) writePlanIcs(plan, out);
        },
        cause);
    if (!written) error = "cannot write " + sys::pathToUtf8(path) + ": " + cause;
    return written;
}

}  // namespace shelfwatch::plan
