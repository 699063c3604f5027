#include "platform/json/json.h"

#include <gtest/gtest.h>
#include <limits>

TEST(Json, KeepsMemberOrderAndIntegerVersusReal) {
    auto v = json::parse(QByteArray(R"({"z":1,"a":2.0,"m":[3]})"));
    ASSERT_TRUE(v);
    EXPECT_EQ(json::dump(*v), QByteArray(R"({"z":1,"a":2.0,"m":[3]})"));
    EXPECT_FALSE(json::parse(QByteArray("{oops")));
    EXPECT_FALSE(json::parse(QByteArray("")));
}

TEST(Json, TextReadsEveryValueLeniently) {
    auto v = *json::parse(QByteArray(
        R"({"s":"abc","i":42,"n":-3,"u":18446744073709551615,"r":7.5,"t":true,"z":null,"a":[1],"o":{}})"));
    struct Case {
        const char* key;
        QString expected;
    } cases[] = {
        {"s", "abc"}, {"i", "42"}, {"n", "-3"}, {"u", "18446744073709551615"}, {"r", "7.5"},
        {"t", "true"}, {"z", ""}, {"a", ""}, {"o", ""}, {"missing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(json::text(v, c.key), c.expected) << c.key;
    EXPECT_EQ(json::text(Json::array(), "s"), QString());
}

TEST(Json, IntegerReadsNumbersAndNumericText) {
    auto v = *json::parse(QByteArray(
        R"({"i":12,"t":" 34 ","r":"12.9","neg":"-5","bad":"x1","big":"99999999999999999999","f":3.7,)"
        R"("huge":1e300,"b":true,"z":null,"plus":"+8"})"));
    struct Case {
        const char* key;
        qint64 expected;
    } cases[] = {
        {"i", 12}, {"t", 34}, {"r", 12}, {"neg", -5}, {"bad", 0},
        {"big", std::numeric_limits<qint64>::max()}, {"f", 3},
        {"huge", std::numeric_limits<qint64>::max()}, {"b", 1}, {"z", 0}, {"missing", 0}, {"plus", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(json::integer(v, c.key), c.expected) << c.key;
    EXPECT_EQ(json::integer(v, "bad", -1), -1);
}

TEST(Json, NumberAndBoolean) {
    auto v = *json::parse(QByteArray(R"({"r":"7.25","n":2,"b1":"1","b2":"TRUE","b3":0,"b4":"yes"})"));
    EXPECT_DOUBLE_EQ(json::number(v, "r"), 7.25);
    EXPECT_DOUBLE_EQ(json::number(v, "n"), 2.0);
    EXPECT_DOUBLE_EQ(json::number(v, "b4", -1), -1);
    EXPECT_TRUE(json::boolean(v, "b1"));
    EXPECT_TRUE(json::boolean(v, "b2"));
    EXPECT_FALSE(json::boolean(v, "b3"));
    EXPECT_FALSE(json::boolean(v, "b4"));
    EXPECT_FALSE(json::boolean(v, "missing"));
}
