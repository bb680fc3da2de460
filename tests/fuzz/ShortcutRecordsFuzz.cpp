// The stored shortcuts, read back at every start from the defaults file, which anyone with the
// user's rights may have changed.
#include "Platform/Defaults.h"
#include "Quillmark/Shared/HotKeyCoding.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "fuzz/MutationLoop.h"
#include "support/TestEnvironment.h"

using namespace pelmot;

// Stores each mutated input under the shortcuts key, builds a shortcut store over those defaults,
// and encodes again every hot key the store gives back. That last step takes odd key codes and
// modifiers that got through reading into the encoder as well.
int main(int argc, char** argv)
{
    fuzz::keepFilesInMemory();
    test::isolateEnvironment();
    // 4294967295 is the largest unsigned 32-bit value, one step from overflow.
    std::vector<QByteArray> seeds{
        R"({"capture-area":{"keyCode":21,"carbonModifiers":2560},"open-history":null,"record-gif":{"keyCode":5,"carbonModifiers":4294967295}})",
        R"({"all-in-one":{"carbonModifiers":0,"keyCode":0,"extra":[1,2]},"no-such-command":{"keyCode":1,"carbonModifiers":256}})",
        "{}",
    };
    std::vector<QByteArray> tokens = fuzz::jsonTokens();
    for (const char* token : {"\"keyCode\":", "\"carbonModifiers\":", "\"capture-area\":", "\"scrolling-capture\":"})
        tokens.emplace_back(token);
    // Shared by all inputs: each pass overwrites the one key it uses.
    platform::Defaults defaults(test::isolatedPath(QStringLiteral("defaults.json")));
    return fuzz::run(argc, argv, {"shortcut-records", seeds, tokens, [&defaults](const QByteArray& bytes) {
                                      defaults.set(QString::fromLatin1(ShortcutStore::defaultsKey), bytes);
                                      // Built after the value is set, and anew for each input.
                                      ShortcutStore store(defaults);
                                      for (const auto& [command, hotKey] : store.hotKeys())
                                          coding::encode(hotKey);
                                  }});
}
