#include "platform/system_tools.h"

#include <mutex>

namespace tidvane::platform {
namespace {

struct ToolTable {
    std::mutex mutex;
    SystemTools tools;
};

ToolTable& toolTable() {
    static ToolTable table;
    return table;
}

}  // namespace

SystemTools SystemTools::current() {
    auto& table = toolTable();
    std::lock_guard lock(table.mutex);
    return table.tools;
}

void SystemTools::setCurrent(const SystemTools& tools) {
    auto& table = toolTable();
    std::lock_guard lock(table.mutex);
    table.tools = tools;
}

}  // namespace tidvane::platform
