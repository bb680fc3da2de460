#include "Platform/ProgramMode.h"

#include <cstring>
#include <utility>
#include <vector>

namespace pelmot::platform {

namespace {
// Filled by static initialisers, so it must exist before the first of them runs.
std::vector<std::pair<const char*, ProgramMode::Entry>>& modes()
{
    static std::vector<std::pair<const char*, ProgramMode::Entry>> registered;
    return registered;
}

bool served = false;
} // namespace

ProgramMode::ProgramMode(const char* argument, Entry entry) { modes().emplace_back(argument, entry); }

std::optional<int> ProgramMode::runIfAsked(int argc, char** argv)
{
    served = true;
    if (argc < 2)
        return std::nullopt;
    for (const auto& [argument, entry] : modes()) {
        if (std::strcmp(argv[1], argument) == 0)
            return entry(argc, argv);
    }
    return std::nullopt;
}

bool ProgramMode::isServed() { return served; }

} // namespace pelmot::platform
