// Every answer body the cloud client reads from a server.
#include "Quillmark/Cloud/CloudCoding.h"
#include "fuzz/MutationLoop.h"

using namespace pelmot;

// Feeds each mutated body to five reply decoders in turn, whatever shape it started from, so a
// body grown from the sign-in seed also reaches the list decoder. The decoded results are dropped,
// because fuzz::run notices a failure only when a decoder ends the process. A replayed file takes
// the same path through the lambda.
int main(int argc, char** argv)
{
    const QByteArray user = R"({"id":5,"name":"Olena","email":"o@example.com","initials":"O","avatarUrl":null})";
    // The two dates differ in form, day first without a zone and ISO 8601 in UTC, so mutations
    // start from both.
    const QByteArray media =
        R"({"id":7,"slug":"ab12","name":"Screen 1","kind":"screenshot","size":1024,"views":3,)"
        R"("createdAt":"14.12.2026 10:00","expiresAt":"2026-12-21T10:00:00Z","privacy":"public","tags":["a","b c"],)"
        R"("shareUrl":"https://c.example/s/ab12","rawUrl":"https://c.example/r/ab12",)"
        R"("downloadUrl":"https://c.example/d/ab12","thumbnailUrl":"https://c.example/t/ab12"})";
    // 5000000000 is above 4294967295, so the byte counts need more than 32 bits.
    std::vector<QByteArray> seeds{
        R"({"user":)" + user + R"(,"usage":{"usedBytes":5000000000,"quotaBytes":10000000000,"plan":"Pro"},"planUrl":null})",
        R"({"token":"abc","user":)" + user + "}",
        R"({"media":)" + media + "}",
        R"({"items":[)" + media + "," + media + R"(],"total":2})",
        R"({"error":"Bad token","twoFactorRequired":false})",
    };
    return fuzz::run(argc, argv, {"cloud-replies", seeds, fuzz::jsonTokens(), [](const QByteArray& bytes) {
                                      CloudCoding::decode<CloudMeResponse>(bytes);
                                      CloudCoding::decode<CloudAuthResponse>(bytes);
                                      CloudCoding::decode<CloudMediaResponse>(bytes);
                                      CloudCoding::decode<CloudListResponse>(bytes);
                                      CloudCoding::decode<CloudErrorResponse>(bytes);
                                  }});
}
