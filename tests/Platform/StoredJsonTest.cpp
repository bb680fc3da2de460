// ctest-labels: unit
#include "Platform/StoredJson.h"

#include <QByteArray>

#include <gtest/gtest.h>

using pelmot::platform::jsonDepthLimit;
using pelmot::platform::parseJson;

namespace {

// Feeds the parser nested and malformed texts to pin down what it accepts: nesting up to
// jsonDepthLimit, and only well-formed JSON. A depth of 2 gives [[]] here.
QByteArray nested(int depth, const char* open = "[", const char* close = "]")
{
    return QByteArray(open).repeated(depth) + QByteArray(close).repeated(depth);
}

TEST(StoredJson, NestingBeyondTheLimitIsUnreadable)
{
    EXPECT_TRUE(parseJson(nested(jsonDepthLimit)));
    // The innermost pair comes out as an object without a value, which is not JSON, so it becomes
    // {}: depth 2 reads {"a":{}}.
    EXPECT_TRUE(parseJson<nlohmann::ordered_json>(nested(jsonDepthLimit, "{\"a\":", "}").replace("{\"a\":}", "{}")));
    EXPECT_FALSE(parseJson(nested(jsonDepthLimit + 1)));
    // Deep enough that any recursive walk over it would overflow the stack.
    EXPECT_FALSE(parseJson(nested(1'000'000)));
    EXPECT_FALSE(parseJson<nlohmann::ordered_json>("{\"a\": " + nested(100'000) + "}"));
}

TEST(StoredJson, InvalidTextIsUnreadableAndValidTextReadsWhole)
{
    // The last two hold bytes that are not valid UTF-8.
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "\xff", "{\"a\": \"\xc3\"}"})
        EXPECT_FALSE(parseJson(QByteArray(text))) << text;
    const auto parsed = parseJson(QByteArray(R"({"a": [1, {"b": null}], "c": "ї"})"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dump(), R"({"a":[1,{"b":null}],"c":"ї"})");
}

} // namespace
