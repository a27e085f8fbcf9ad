// Signature and thumbnail files: run-length coding, its bounds when reading files that arrived
// from elsewhere, and random round trips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "forms/signature_pad.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The pairs of a mode-0 file; checks that only the last pair is the end pair and no count is 0.
std::vector<std::pair<int, int>> Pairs(const Bytes& file)
{
    std::vector<std::pair<int, int>> pairs;
    // One mode byte plus two bytes for each pair makes the size odd; an even size means that a
    // pair is incomplete or a byte too many was written.
    EXPECT_EQ(file.size() % 2, 1u);
    for (size_t i = 1; i + 1 < file.size(); i += 2) pairs.push_back({file[i], file[i + 1]});
    // Stops before the last pair, whose count of 0 is expected. Adding 1 to k, rather than
    // subtracting it from size(), keeps the unsigned arithmetic from wrapping when there are no
    // pairs.
    for (size_t k = 0; k + 1 < pairs.size(); k++) EXPECT_NE(pairs[k].second, 0) << "pair " << k;
    EXPECT_EQ(pairs.back(), std::make_pair(0, 0));
    return pairs;
}

TEST(SignatureCodec, BlankPad)
{
    Bytes ink(kSignatureInkBytes, 0), file, thumb;
    EncodeSignature(ink.data(), &file);
    ASSERT_EQ(file[0], 0);
    auto pairs = Pairs(file);
    // 5376 blank bytes: 21 runs of 250 and one of 126.
    ASSERT_EQ(pairs.size(), 23u);
    for (int k = 0; k < 21; k++) EXPECT_EQ(pairs[k], std::make_pair(0, 250)) << k;
    EXPECT_EQ(pairs[21], std::make_pair(0, 126));
    EncodeSignatureThumbnail(ink.data(), 128, &thumb);
    EXPECT_EQ(thumb, Bytes(kSignatureThumbBytes, 0));
}

TEST(SignatureCodec, RunsTable)
{
    struct Case {
        const char* id;
        std::vector<std::pair<int, int>> runs;  // (byte, length) laid out from the start; the rest blank
        std::vector<std::pair<int, int>> pairs; // the leading pairs expected
    } cases[] = {
        {"runs-1 a long run is split at 250", {{0xFF, 251}}, {{0xFF, 250}, {0xFF, 1}, {0, 250}}},
        {"runs-2 exactly 250 then another byte", {{0xFF, 250}, {0x0F, 1}}, {{0xFF, 250}, {0x0F, 1}, {0, 250}}},
        {"runs-3 250 blank bytes then ink does not end the file", {{0, 250}, {0x80, 2}}, {{0, 250}, {0x80, 2}, {0, 250}}},
        {"runs-4 500 blank then ink", {{0, 500}, {0x01, 1}}, {{0, 250}, {0, 250}, {0x01, 1}}},
        {"runs-5 alternating bytes", {{0x10, 1}, {0x20, 1}, {0x10, 1}}, {{0x10, 1}, {0x20, 1}, {0x10, 1}}},
    };
    for (const Case& c : cases) {
        // back starts as 0xAA so that a byte the decoder leaves unwritten shows up as a
        // difference, even where the ink is blank.
        Bytes ink(kSignatureInkBytes, 0), file, back(kSignatureInkBytes, 0xAA);
        size_t at = 0;
        // at keeps counting across the runs of a case, so they lie end to end. In runs-1, 251
        // bytes of 0xFF leave 5376 - 251 = 5125 blank ones, which is why the third pair is a full
        // (0, 250).
        for (auto [byte, length] : c.runs)
            for (int k = 0; k < length; k++) ink[at++] = (uint8_t)byte;
        EncodeSignature(ink.data(), &file);
        auto pairs = Pairs(file);
        // The table lists only the beginning of the file, so more pairs may follow; fewer must
        // stop the test before pairs[k] is indexed out of range.
        ASSERT_GE(pairs.size(), c.pairs.size()) << c.id;
        for (size_t k = 0; k < c.pairs.size(); k++) EXPECT_EQ(pairs[k], c.pairs[k]) << c.id << " pair " << k;
        EXPECT_EQ(DecodeSignature(file.data(), file.size(), back.data()), 1) << c.id;
        EXPECT_EQ(back, ink) << c.id;
    }
}

TEST(SignatureCodec, ReadingIsBounded)
{
    struct Case {
        const char* id;
        Bytes file;
        int result;
        int inkBytes;  // bytes of value 0xFF expected from the start
    } cases[] = {
        {"read-1 empty file", {}, 0, 0},
        {"read-2 unknown mode", {7, 0xFF, 10, 0, 0}, 0, 0},
        {"read-3 runs past the area stop at its end", [] {
             // 40 runs of 250 ask for 10000 bytes, well over the 5376 of the ink area.
             Bytes f{0};
             for (int k = 0; k < 40; k++) f.insert(f.end(), {0xFF, 250});
             return f;
         }(), 1, kSignatureInkBytes},
        {"read-4 no end pair", {0, 0xFF, 3}, 1, 3},
        {"read-5 cut inside a pair", {0, 0xFF, 3, 0xFF}, 1, 3},
        {"read-6 a count of 0 inside is skipped", {0, 0xFF, 0, 0xFF, 2, 0, 0}, 1, 2},
        {"read-7 the end pair ends", {0, 0xFF, 2, 0, 0, 0xFF, 9}, 1, 2},
        {"read-8 raw bytes", {1, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 4},
        {"read-9 raw past the area", Bytes(1 + kSignatureInkBytes + 500, 0xFF), 1, kSignatureInkBytes},
    };
    // The constructor in read-9 fills the whole file with 0xFF, mode byte included, so the raw
    // mode is set afterwards. The index relies on read-9 staying ninth in the table.
    cases[8].file[0] = 1;
    for (const Case& c : cases) {
        // The 0x55 filling shows whether the decoder overwrites the whole area: even with result 0
        // the ink must come back blank.
        Bytes ink(kSignatureInkBytes, 0x55);
        EXPECT_EQ(DecodeSignature(c.file.data(), c.file.size(), ink.data()), c.result) << c.id;
        Bytes expected(kSignatureInkBytes, 0);
        for (int k = 0; k < c.inkBytes; k++) expected[k] = 0xFF;
        EXPECT_EQ(ink, expected) << c.id;
    }
}

// Each half of an ink byte gives one thumbnail bit: 0xF0 sets 0x80, 0x01 sets 0x40 and 0x18 sets
// both, 0xC0. A row counts when firstScreenY + inkRow is a multiple of 4: 130 + 2 = 132 and -6 + 2
// = -4 are taken, 128 + 1 = 129 is not. In thumb-3, row 4 is the second row taken, so its bits
// start at byte 28 / 4 = 7.
TEST(SignatureCodec, ThumbnailTakesEveryFourthScreenRow)
{
    struct Case {
        const char* id;
        int firstScreenY;
        int inkRow;          // the one row with ink
        int byte;            // its first byte
        int thumbIndex;      // thumbnail byte expected non-zero (-1: none)
        int thumbValue;
    } cases[] = {
        {"thumb-1 row on a multiple of 4", 128, 0, 0xF0, 0, 0x80},
        {"thumb-2 right half only", 128, 0, 0x01, 0, 0x40},
        {"thumb-3 both halves", 128, 4, 0x18, 7, 0xC0},
        {"thumb-4 row between is skipped", 128, 1, 0xFF, -1, 0},
        {"thumb-5 first row not on a multiple", 130, 2, 0xFF, 0, 0xC0},
        {"thumb-6 negative screen rows", -6, 2, 0xFF, 0, 0xC0},
    };
    for (const Case& c : cases) {
        Bytes ink(kSignatureInkBytes, 0), thumb;
        ink[c.inkRow * kSignatureRowBytes] = (uint8_t)c.byte;
        EncodeSignatureThumbnail(ink.data(), c.firstScreenY, &thumb);
        ASSERT_EQ(thumb.size(), (size_t)kSignatureThumbBytes) << c.id;
        Bytes expected(kSignatureThumbBytes, 0);
        if (c.thumbIndex >= 0) expected[c.thumbIndex] = (uint8_t)c.thumbValue;
        EXPECT_EQ(thumb, expected) << c.id;
    }
    // The last byte of a row gathers the last 4 pixel bytes.
    Bytes ink(kSignatureInkBytes, 0), thumb;
    ink[kSignatureRowBytes - 1] = 0x0F;
    EncodeSignatureThumbnail(ink.data(), 0, &thumb);
    EXPECT_EQ(thumb[kSignatureThumbRowBytes - 1], 0x01);
}

TEST(SignatureCodec, RandomRoundTrips)
{
    // The fixed seed repeats the same drawings on every run, so the round number in a failure is
    // enough to reproduce it.
    std::mt19937 random(2024);
    for (int round = 0; round < 200; round++) {
        Bytes ink(kSignatureInkBytes, 0), file, back;
        // Strokes: runs of ink of random lengths at random places, and sometimes noise.
        int strokes = (int)(random() % 40);
        for (int s = 0; s < strokes; s++) {
            int at = (int)(random() % kSignatureInkBytes), length = 1 + (int)(random() % 600);
            uint8_t value = (uint8_t)(random() % 256);
            for (int k = 0; k < length && at + k < kSignatureInkBytes; k++) ink[at + k] = value;
        }
        // Every tenth round replaces the strokes with noise, where neighbouring bytes rarely match
        // and pairs would need nearly two bytes per ink byte. This puts the size limit below under
        // pressure.
        if (round % 10 == 0)
            for (auto& b : ink) b = (uint8_t)(random() % 256);
        EncodeSignature(ink.data(), &file);
        ASSERT_LE(file.size(), (size_t)kSignatureMaxFileBytes) << round;
        if (file[0] == 0) Pairs(file);
        back.assign(kSignatureInkBytes, 0x33);
        ASSERT_EQ(DecodeSignature(file.data(), file.size(), back.data()), 1) << round;
        ASSERT_EQ(back, ink) << round;
    }
}

}  // namespace
