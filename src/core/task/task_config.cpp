#include "task/task_config.h"

#include "config/ini_file.h"
#include "text/gbk_text.h"

namespace shelfwatch::task {
namespace {

struct Kind {
    const char* option;
    const char* key;
    int column;
};
// In the drop-down's order.
constexpr Kind kKinds[] = {
    {kKeywordOption, "word", kKeywordColumn},
    {kStoreOption, "name", kStoreColumn},
    {kCategoryOption, "cat", kCategoryColumn},
};

const Kind* kindOfOption(const std::string& option) {
    for (const Kind& kind : kKinds) {
        if (option == kind.option) return &kind;
    }
    return nullptr;
}

const Kind* kindOfCaption(const std::string& caption) {
    const std::vector<std::string>& captions = kindCaptions();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (caption == captions[i]) return &kKinds[i];
    }
    return nullptr;
}

}  // namespace

const std::vector<std::string>& kindCaptions() {
    static const std::vector<std::string> kCaptions = {text::gbk("单个关键词"), text::gbk("单个店铺"),
                                                       text::gbk("单个分类")};
    return kCaptions;
}

const std::vector<std::string>& headerCaptions() {
    static const std::vector<std::string> kHeader = {text::gbk("操作选项"), text::gbk("关键词"),
                                                     text::gbk("分类"), text::gbk("店铺名"),
                                                     text::gbk("抓取页数")};
    return kHeader;
}

const std::string& usageText() {
    static const std::string kText = text::gbk(
        "您可将本功能与windows的任务计划功能结合，使软件能在后台为您自动采集数据并导出。（设置完成后请不要忘"
        "记保存！ "
        "请不要太频繁以防淘宝更新接口）\r\n使用说明：\r\n您只需在下面的表格中设置好相关参数即可。当然，您还需"
        "要设置下任务计"
        "划功能，软件路径直接输入本软件附带文件名的所在路径，参数可输入task，如“c:\\pro.exe task”");
    return kText;
}

const std::string& defaultCategoryLabel() {
    static const std::string kLabel = text::gbk("所有分类 || 0");
    return kLabel;
}

std::string captionForOption(const std::string& option) {
    const Kind* kind = kindOfOption(option);
    if (kind == nullptr) return {};
    return kindCaptions()[static_cast<std::size_t>(kind - kKinds)];
}

std::string optionForCaption(const std::string& caption) {
    const Kind* kind = kindOfCaption(caption);
    return kind == nullptr ? std::string() : std::string(kind->option);
}

int valueColumnForCaption(const std::string& caption) {
    const Kind* kind = kindOfCaption(caption);
    return kind == nullptr ? -1 : kind->column;
}

std::string& TaskRow::cell(int column) {
    switch (column) {
        case kKindColumn:
            return caption;
        case kKeywordColumn:
            return keyword;
        case kCategoryColumn:
            return category;
        case kStoreColumn:
            return store;
        default:
            return pages;
    }
}

const std::string& TaskRow::cell(int column) const { return const_cast<TaskRow*>(this)->cell(column); }

std::filesystem::path taskFilePath(const std::filesystem::path& dataDir) { return dataDir / "task_cfg.ini"; }

std::vector<TaskRow> loadTaskRows(const std::filesystem::path& file) {
    std::vector<TaskRow> rows;
    // One parse for all keys: reading key by key would read the file again each time.
    config::IniDocument tasks;
    std::string error;
    tasks.load(file, error);
    for (const std::string& section : tasks.sectionNames()) {
        const Kind* kind = kindOfOption(tasks.read(section, "option", ""));
        if (kind == nullptr) continue;
        TaskRow row;
        row.caption = kindCaptions()[static_cast<std::size_t>(kind - kKinds)];
        row.cell(kind->column) = tasks.read(section, kind->key, "");
        row.pages = tasks.read(section, "ys", "1");
        rows.push_back(std::move(row));
    }
    return rows;
}

bool saveTaskRows(const std::filesystem::path& file, const std::vector<TaskRow>& rows) {
    std::vector<config::IniSection> sections;
    sections.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TaskRow& row = rows[r];
        config::IniSection& section = sections.emplace_back();
        section.name = std::to_string(r + 1);
        if (const Kind* kind = kindOfCaption(row.caption)) {
            section.keys.emplace_back("option", kind->option);
            section.keys.emplace_back(kind->key, row.cell(kind->column));
        }
        section.keys.emplace_back("ys", row.pages);
    }
    return config::iniReplaceSections(file, sections);
}

}  // namespace shelfwatch::task
