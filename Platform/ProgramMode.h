#pragma once

#include <optional>

namespace pelmot::platform {

// A program of ours can be started again as a helper of its running copy, in a mode that its
// first argument names. A module registers its mode beside the code that starts the helper, so
// every program able to start one (the application, a test, a benchmark) can also be one.
class ProgramMode {
public:
    using Entry = int (*)(int argc, char** argv);

    // `argument` must outlive the process, as a string literal does.
    ProgramMode(const char* argument, Entry entry);

    // Runs the mode that `argv[1]` names to its end and gives its exit status; nothing when the
    // program was started in none. Called first in main, before any application object exists.
    static std::optional<int> runIfAsked(int argc, char** argv);

    // Whether this program looked for a mode at its start, and so can be started as a helper: one
    // that never does would run its own main again, which may start a helper in turn.
    static bool isServed();
};

} // namespace pelmot::platform
