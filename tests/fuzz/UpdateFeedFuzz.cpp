// The update feed, fetched from a server.
#include "Quillmark/Onboarding/UpdateRelease.h"
#include "fuzz/MutationLoop.h"

using namespace pelmot;

// Mutates two feed records and hands each result to the release decoder, whose answer is ignored.
int main(int argc, char** argv)
{
    // The first seed fills its fields; the second has nulls and empty strings, so absent values
    // are tried from the start.
    std::vector<QByteArray> seeds{
        R"({"version":"2.0 beta","build":7,"notes":"a | b","notes_uk":"а","size":1048576,)"
        R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","url":"https://x/a.tar.gz"})",
        R"({"version":"2","build":7,"notes":"","notes_en":null,"size":null,"sha256":"","url":""})",
    };
    return fuzz::run(argc, argv, {"update-feed", seeds, fuzz::jsonTokens(), [](const QByteArray& bytes) {
                                      UpdateRelease::decode(bytes);
                                  }});
}
