// Any bytes as task_cfg.ini, through the task reader: the document read once
// must answer as the per-key reads do, the editor's rows load, and every
// section's report name (subject cleaned by characters, fitted to the file
// system) stays one harmless file name inside the run's folder.
#include "config/ini_file.h"
#include "task/task_config.h"
#include "task/task_run.h"
#include "text/gbk_text.h"

#include "fuzz_support.h"

#include <string>

namespace config = shelfwatch::config;
namespace task = shelfwatch::task;
namespace text = shelfwatch::text;
namespace fuzz = shelfwatch::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = fuzz::scratchFile("task_cfg.ini", fuzz::bytes(data, size));

    config::IniDocument tasks;
    std::string error;
    fuzz::check(tasks.load(file, error));
    fuzz::check(tasks.sectionNames() == config::iniSectionNames(file));
    (void)task::loadTaskRows(file);

    const std::vector<std::string>& sections = tasks.sectionNames();
    for (std::size_t i = 0; i < sections.size() && i < 16; ++i) {
        const std::string& section = sections[i];
        for (const char* key : {"option", "word", "name", "cat", "ys"}) {
            fuzz::check(tasks.read(section, key, "default") ==
                        config::iniRead(file, section, key, "default"));
        }
        const task::CategoryLabel label = task::splitCategoryLabel(tasks.read(section, "cat", "x || 0"));
        for (const std::string& subject : {tasks.read(section, "word", ""), label.subject}) {
            const std::string cleaned = task::cleanSubject(subject);
            fuzz::check(!cleaned.empty() && cleaned != "." && cleaned != "..");
            const std::string name = text::fitFileName(text::gbkToUtf8("t " + cleaned + ".txt"), true);
            fuzz::check(name.size() <= text::kMaxFileNameBytes);
            fuzz::check(name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0);
            for (const char c : name) {
                const auto byte = static_cast<unsigned char>(c);
                fuzz::check(byte >= 0x20 && byte != 0x7F && c != '/' && c != '\\');
            }
        }
    }
    return 0;
}
