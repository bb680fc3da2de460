// The URLs that any program of the user's session can send to the running application.
#include "Quillmark/Shell/UrlCommandHandler.h"
#include "fuzz/MutationLoop.h"
#include "support/TestEnvironment.h"

using namespace pelmot;

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    std::vector<QByteArray> seeds{
        "pelmot://capture-area",
        "PELMOT://Open-History#top",
        "pelmot://open-annotate?filepath=%2Ftmp%2Fa%20b.png&filepath=/etc/passwd",
        "pelmot://pin-from-file?other=1&filepath=",
        "pelmot://add-quick-access-overlay?filepath=/proc/self/exe",
        "pelmot://auth?code=abc&state=%E2%82%AC",
        "pelmot:///hide-desktop-icons",
    };
    std::vector<QByteArray> tokens{"pelmot:", "//", "?filepath=", "&filepath=", "%", "%2F", "%00", "%C3%A9", "#", "@",
                                   ":", "[::1]", "auth", "capture-fullscreen", "show-desktop-icons", "..", "\xE2\x80\xA6"};
    // Confirmations are granted at once, so that every path a request can take is walked.
    UrlCommandHandler handler({
        .allowURLCommands = [] { return true; },
        .confirm = [](const QString&, const std::optional<QString>&, std::function<void(bool)> answer) { answer(true); },
    });
    return fuzz::run(argc, argv, {"url-commands", seeds, tokens, [&handler](const QByteArray& bytes) {
                                      const QString text = QString::fromUtf8(bytes);
                                      UrlCommandHandler::loggable(text);
                                      handler.handle(text);
                                  }});
}
