// The splay-tree code of compressed pages.
#include <gtest/gtest.h>

#include <random>

#include "RpCompress.h"
#include "RpStream.h"
#include "RpTypes.h"

namespace {

std::string Compress(const std::string &input)
{
    TRpMemoryStream out;
    TRpCompress compressor(out);
    for (char c : input)
        compressor.Compress(uint8_t(c));
    compressor.Flush();
    return out.Bytes();
}

std::string Expand(const std::string &compressed, size_t count)
{
    TRpCompress expander(compressed);
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += char(expander.Expand());
    return out;
}

TEST(CompressTest, FirstByteOfAFreshTreeTakesEightBits)
{
    // Byte 0's code is 00000001 from the root; bits fill from the lowest.
    EXPECT_EQ(Compress(std::string(1, '\0')), std::string(1, '\x80'));
    EXPECT_EQ(Compress("A").size(), 1u);
    // Byte 255 sits one level deeper.
    EXPECT_EQ(Compress("\xFF").size(), 2u);
}

TEST(CompressTest, RepeatedValueGetsShorterCodes)
{
    const std::string run(4000, 'x');
    const std::string packed = Compress(run);
    EXPECT_LT(packed.size(), run.size() / 4);
    EXPECT_EQ(Expand(packed, run.size()), run);
}

TEST(CompressTest, ExpandingGivesTheInputBackExactly)
{
    std::mt19937 random(7);
    std::string noise(5000, '\0');
    for (char &c : noise)
        c = char(random() & 0xFF);
    const std::string cases[] = {"", "A", "AB", "abc", "Page 1 of 3", std::string(256, '\0'), noise};
    for (const std::string &input : cases)
        EXPECT_EQ(Expand(Compress(input), input.size()), input) << input.size();
    // Every single byte value after a little history (last partial byte included).
    for (int b = 0; b < 256; ++b) {
        const std::string input = "ab" + std::string(1, char(b));
        EXPECT_EQ(Expand(Compress(input), input.size()), input) << b;
    }
}

TEST(CompressTest, ExpandingJunkNeverReadsOutside)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::string junk(size_t(random() % 64), '\0');
        for (char &c : junk)
            c = char(random() & 0xFF);
        TRpCompress expander(junk);
        try {
            for (int i = 0; i < 1000; ++i)
                expander.Expand();
        } catch (const EReadError &) {
            // a code no byte has: damaged data, as it should be reported
        }
    }
}

} // namespace
