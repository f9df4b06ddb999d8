#include "SampleNameTags.h"

#include <gtest/gtest.h>

TEST (SampleNameTags, VelocityAndRoundRobinNumbersFromFileNames)
{
    struct Case
    {
        const char* name;
        int velocity;
        int roundRobin; // as stored: never negative
    };

    const Case cases[] = {
        { "Kick_V3_RR2", 3, 2 },
        { "Tom-v12 rr", 12, 0 }, // "rr" with no digit after it counts as no tag
        { "hat", -1, 0 },
        { "vel99999999999", 2147483647, 0 },
        { "vel2147483647", 2147483647, 0 },
        { "vel2147483648", 2147483647, 0 },
        { "vel00000000000000000007", 7, 0 }, // leading zeros do not saturate
        { "Snare level 2", 2, 0 },           // tags match inside words
        { "kick_room_3", -1, 3 },            // "_r" of "_room"
        { "vel_soft_07", 7, 0 },             // the number need not follow directly
        { "tom v", -1, 0 },
        { "clap.v2", -1, 0 }, // a dot is no separator
        { "kick_v0", 0, 0 },
        { "snare_v5_vel7", 7, 0 },  // "vel" is tried before "_v"
        { "hat_rr_a3_rr5", -1, 3 }, // the first occurrence of a tag counts
        { "SNARE VEL 4 RR 9", 4, 9 },
        { "x-V9-R4", 9, 4 },
        { "kick_v\xd9\xa3", -1, 0 }, // an Arabic-Indic digit is no decimal digit
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        EXPECT_EQ (corvane::parseTagNumber (name, corvane::velocityTags()), c.velocity) << c.name;
        EXPECT_EQ (std::max (0, corvane::parseTagNumber (name, corvane::roundRobinTags())), c.roundRobin) << c.name;
    }
}

TEST (SampleNameTags, TagsAreLowerCasedAndEmptyTagsSkipped)
{
    EXPECT_EQ (corvane::parseTagNumber ("vel4", juce::StringArray { "VEL" }), 4);
    EXPECT_EQ (corvane::parseTagNumber ("5x3", juce::StringArray { "", "x" }), 3);
    EXPECT_EQ (corvane::parseTagNumber ("5x3", juce::StringArray {}), -1);
    EXPECT_EQ (corvane::parseTagNumber ("", corvane::velocityTags()), -1);
}
