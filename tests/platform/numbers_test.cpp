#include <gtest/gtest.h>

#include "platform/failure.hpp"
#include "platform/numbers.hpp"

namespace korvalix {
namespace {

TEST(Numbers, SinglesRoundToTheNearestIntegerHalvesToEven) {
    struct Case {
        float value;
        int rounded;
    } const cases[] = {
        {0.5f, 0},   {1.5f, 2},     {2.5f, 2},         {-0.5f, 0},        {-1.5f, -2},     {-2.5f, -2},
        {2.49f, 2},  {2.51f, 3},    {32767.4f, 32767}, {-32768.5f, -32768}, {249.5f, 250}, {250.5f, 250},
    };
    for (const Case& c : cases) EXPECT_EQ(roundToInt16(c.value), c.rounded) << c.value;
}

TEST(Numbers, ResultsOutsideSixteenBitsOverflow) {
    for (float value : {32767.5f, -32768.6f, 1e9f, -1e9f}) {
        try {
            roundToInt16(value);
            ADD_FAILURE() << value << " did not overflow";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), Failure::overflow);
        }
    }
    EXPECT_EQ(add16(32000, 767), 32767);
    EXPECT_THROW(add16(32000, 768), Failure);
    EXPECT_EQ(sub16(-32000, 768), -32768);
    EXPECT_THROW(sub16(-32000, 769), Failure);
}

TEST(NumberText, SignOrBlankDigitsAndOneBlank) {
    struct Case {
        int value;
        const char* text;
    } const cases[] = {{0, " 0 "}, {3000, " 3000 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
    for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text);
}

}  // namespace
}  // namespace korvalix
