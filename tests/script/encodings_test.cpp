// Base64 and quoted-printable converters (against tables and against coreutils base64 and
// Python's base64/quopri as oracles), byte escapes, UTF-8/UTF-16 conversions, text scramble.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "script/encodings.h"
#include "support/test_context.h"
#include "host_file_helpers.h"

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back((char)v);
    return s;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    for (int k = 0; k < times; k++) s += piece;
    return s;
}

struct CodecCase {
    const char* id;
    int kind;
    std::string in;
    std::string out;  // "!" : the conversion fails
};

TEST(Codec, TableOfConversions)
{
    const CodecCase cases[] = {
        {"b64e-1.1", kCodecBase64Encode, "", "\r\n"},
        {"b64e-1.2", kCodecBase64Encode, "a", "YQ==\r\n"},
        {"b64e-1.3", kCodecBase64Encode, "ab", "YWI=\r\n"},
        {"b64e-1.4", kCodecBase64Encode, "abc", "YWJj\r\n"},  // three bytes: four characters and CR LF
        {"b64e-1.5", kCodecBase64Encode, Bytes({0, 0xFF, 0x10}), "AP8Q\r\n"},
        {"b64e-2.1", kCodecBase64Encode, std::string(54, 'x'), Repeat("eHh4", 18) + "\r\n\r\n"},  // a full line, then the end
        {"b64e-2.2", kCodecBase64Encode, std::string(55, 'x'), Repeat("eHh4", 18) + "\r\neA==\r\n"},
        {"b64d-1.1", kCodecBase64Decode, "YWJj", "abc"},
        {"b64d-1.2", kCodecBase64Decode, " YW\r\nJj\t\n", "abc"},  // bytes up to 32 are skipped
        {"b64d-1.3", kCodecBase64Decode, "YQ==", "a"},
        {"b64d-1.4", kCodecBase64Decode, "YWJj=*garbage*", "abc"},  // "=" ends the data
        {"b64d-1.5", kCodecBase64Decode, "YWI", "ab"},              // a short last group
        {"b64d-2.1", kCodecBase64Decode, "YW*j", "!"},
        {"b64d-2.2", kCodecBase64Decode, "YWJj\x80", "!"},
        {"qpe-1.1", kCodecQpEncode, "", ""},
        {"qpe-1.2", kCodecQpEncode, "a=b", "a=3Db=\r\n"},
        {"qpe-1.3", kCodecQpEncode, "a b\tc\r\n", "a=20b=09c=0D=0A=\r\n"},
        {"qpe-1.4", kCodecQpEncode, Bytes({0, 127, 128, 255, '~', '!'}), "=00=7F=80=FF~!=\r\n"},
        {"qpe-2.1", kCodecQpEncode, std::string(70, 'a'), std::string(70, 'a') + "=\r\n"},
        {"qpe-2.2", kCodecQpEncode, std::string(71, 'a'), std::string(70, 'a') + "=\r\na=\r\n"},
        {"qpe-2.3", kCodecQpEncode, std::string(68, 'a') + " ", std::string(68, 'a') + "=\r\n=20=\r\n"},
        {"qpd-1.1", kCodecQpDecode, "a=3Db", "a=b"},
        {"qpd-1.2", kCodecQpDecode, "a=3db=C3=A9", "a=b\xC3\xA9"},
        {"qpd-1.3", kCodecQpDecode, "ab=  \t\r\ncd=\nef", "abcdef"},  // soft breaks
        {"qpd-1.4", kCodecQpDecode, "a\r\nb\rc\n\rd\ne\n\nf", "a\nb\nc\nd\ne\n\nf"},
        {"qpd-1.5", kCodecQpDecode, "=zz=4", "=zz=4"},  // no hex digits: kept as written
        {"qpd-1.6", kCodecQpDecode, "x= y", "x= y"},
        {"qpd-1.7", kCodecQpDecode, "=\r\n\r\nz", "\nz"},  // the soft break takes one line break
    };
    for (const CodecCase& c : cases) {
        std::string out;
        int ok = CodecConvert(c.kind, c.in, &out);
        if (c.out == "!") {
            EXPECT_EQ(ok, 0) << c.id;
            continue;
        }
        EXPECT_EQ(ok, 1) << c.id;
        EXPECT_EQ(out, c.out) << c.id;
    }
}

TEST(Codec, ModeWordsChooseTheConversion)
{
    const struct {
        const char* mode;
        int kind;
    } cases[] = {
        {"ENCODE BASE64", kCodecBase64Encode}, {"base64encode", kCodecBase64Encode}, {"Base64", kCodecBase64Decode},
        {"encode-qp", kCodecQpEncode},         {"QP", kCodecQpDecode},               {"decode", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CodecKindFromMode(c.mode), c.kind) << c.mode;
}

// Feeding the input in pieces of every size gives the same output as one piece.
TEST(Codec, BlockBoundariesDoNotChangeTheOutput)
{
    std::string input = "soft=\r\nline =41=4 tail =\n\r" + Bytes({0, 0xE9, '=', '\r'}) + "QUJD\r\nREVG=x";
    for (int kind : {kCodecBase64Encode, kCodecBase64Decode, kCodecQpEncode, kCodecQpDecode}) {
        std::string whole;
        int wholeOk = CodecConvert(kind, input, &whole);
        for (size_t piece = 1; piece <= 7; piece++) {
            CodecState state;
            CodecStart(&state, kind);
            std::string out;
            int ok = 1;
            for (size_t at = 0; at < input.size() && ok; at += piece)
                ok = CodecRun(&state, (const uint8_t*)input.data() + at, std::min(piece, input.size() - at), &out);
            if (ok) ok = CodecFinish(&state, &out);
            EXPECT_EQ(ok, wholeOk) << kind << " piece " << piece;
            if (ok) {
                EXPECT_EQ(out, whole) << kind << " piece " << piece;
            }
        }
    }
}

// ---- oracles ----

std::vector<std::pair<std::string, std::string>> OracleInputs()
{
    std::string all;
    for (int c = 0; c < 256; c++) all.push_back((char)c);
    std::mt19937 random(7);
    std::string noise;
    for (int k = 0; k < 20000; k++) noise.push_back((char)(random() & 0xFF));
    std::string noCr = noise;
    for (char& c : noCr)
        if (c == '\r') c = 'r';
    return {
        {"empty", ""},
        {"one", "x"},
        {"line-54", std::string(54, 'q')},
        {"line-55", std::string(55, 'q')},
        {"every-byte", all + all},
        {"text", "Dear customer,\r\nyour order = 12 items \t\r\n\r\nThanks!  \n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 100\n"},
        {"lf-text", "one line\ntwo lines =\n\tthree\n"},
        {"noise", noise},
        {"noise-without-cr", noCr},
    };
}

// Every input goes through our converters and, in one run each, through coreutils base64 and
// Python's base64 and quopri; the results are compared file by file.
class CodecOracle : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite()
    {
        // One folder per process: ctest runs each test of this suite in its own process at once.
        dir = MakeScratchDir("codec_oracle_" + std::to_string(getpid()));
        for (const auto& [id, data] : OracleInputs()) {
            std::string b64, qp;
            CodecConvert(kCodecBase64Encode, data, &b64);
            CodecConvert(kCodecQpEncode, data, &qp);
            std::ofstream(dir + "/" + id + ".in", std::ios::binary) << data;
            std::ofstream(dir + "/" + id + ".b64", std::ios::binary) << b64;
            std::ofstream(dir + "/" + id + ".qp", std::ios::binary) << qp;
        }
        std::string shell = "cd '" + dir + "' && for f in *.in; do n=${f%.in}; "
                            "base64 -w 72 $f > $n.cu72 && base64 -w 76 $f > $n.cu76 && "
                            "tr -d '\\r' < $n.b64 | base64 -d > $n.cudec || exit 1; done";
        ASSERT_EQ(std::system(shell.c_str()), 0) << shell;
        std::string python =
            "cd '" + dir + "' && python3 -c '\n"
            "import base64, glob, quopri\n"
            "for f in glob.glob(\"*.in\"):\n"
            "    n = f[:-3]\n"
            "    d = open(f, \"rb\").read()\n"
            "    open(n + \".py64\", \"wb\").write(base64.encodebytes(d))\n"
            "    ours = open(n + \".b64\", \"rb\").read().replace(b\"\\r\\n\", b\"\")\n"
            "    open(n + \".py64dec\", \"wb\").write(base64.b64decode(ours, validate=True))\n"
            "    open(n + \".pyqpdec\", \"wb\").write(quopri.decodestring(open(n + \".qp\", \"rb\").read()))\n"
            "    open(n + \".pyqp\", \"wb\").write(quopri.encodestring(d, quotetabs=True))\n"
            "'";
        ASSERT_EQ(std::system(python.c_str()), 0) << python;
    }

    static std::string Result(const std::string& id, const char* kind) { return ReadHost(dir + "/" + id + "." + kind); }

    static std::string Crlf(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
};
std::string CodecOracle::dir;

TEST_F(CodecOracle, Base64AgreesWithCoreutils)
{
    for (const auto& [id, data] : OracleInputs()) {
        // The same text and lines; ours ends with a line end even after a full line (or nothing).
        std::string extra = data.size() % 54 == 0 ? "\r\n" : "";
        EXPECT_EQ(Result(id, "b64"), Crlf(Result(id, "cu72")) + extra) << id;
        EXPECT_EQ(Result(id, "cudec"), data) << id;
        std::string back;
        ASSERT_EQ(CodecConvert(kCodecBase64Decode, Result(id, "cu76"), &back), 1) << id;
        EXPECT_EQ(back, data) << id;
    }
}

TEST_F(CodecOracle, Base64AgreesWithPython)
{
    for (const auto& [id, data] : OracleInputs()) {
        EXPECT_EQ(Result(id, "py64dec"), data) << id;
        std::string back;
        ASSERT_EQ(CodecConvert(kCodecBase64Decode, Result(id, "py64"), &back), 1) << id;
        EXPECT_EQ(back, data) << id;
    }
}

TEST_F(CodecOracle, QuotedPrintableAgreesWithPython)
{
    for (const auto& [id, data] : OracleInputs()) {
        std::string ours = Result(id, "qp");
        EXPECT_EQ(Result(id, "pyqpdec"), data) << id;
        // Lines: at most 70 characters before a soft break, only the all-bytes form's characters.
        std::istringstream lines(ours);
        std::string line;
        while (std::getline(lines, line, '\n')) {
            ASSERT_GE(line.size(), 2u) << id;
            EXPECT_EQ(line.substr(line.size() - 2), "=\r") << id;
            EXPECT_LE(line.size(), 72u) << id;
            for (char c : line) EXPECT_TRUE(c == '\r' || (c >= 33 && c <= 126)) << id;
        }
        // Python's encoding of a text without CR decodes to the same bytes with ours. (Python writes
        // some CR bytes raw, even right after a soft break, where ours reads "=" LF CR as one break.)
        if (data.find('\r') != std::string::npos) continue;
        std::string theirs;
        ASSERT_EQ(CodecConvert(kCodecQpDecode, Result(id, "pyqp"), &theirs), 1) << id;
        const std::string& expected = data;
        EXPECT_EQ(theirs, expected) << id;
    }
}

// ---- byte escapes ----

TEST(ByteEscape, TableOfTexts)
{
    const struct {
        const char* id;
        std::string escaped;
        std::string bytes;
    } cases[] = {
        {"esc-1.1", "A/00/00B", Bytes({'A', 0, 0, 'B'})},
        {"esc-1.2", "/2F", "/"},
        {"esc-1.3", "a/2fb/FF", "a/b\xFF"},
        {"esc-2.1", "/x1/4", "/x1/4"},  // not an escape: kept as written
        {"esc-2.2", "", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.escaped;
        text.resize(UnescapeBytes(text.data(), text.size()));
        EXPECT_EQ(text, c.bytes) << c.id;
    }
    // Escaping writes only NUL and "/" as escapes, and reverses exactly.
    std::string all;
    for (int c = 0; c < 256; c++) all.push_back((char)c);
    std::string escaped;
    EscapeBytes((const uint8_t*)all.data(), all.size(), &escaped);
    EXPECT_EQ(escaped.size(), 256u + 4);
    EXPECT_EQ(escaped.substr(0, 4), "/00\x01");
    EXPECT_EQ(escaped.find('\0'), std::string::npos);
    escaped.resize(UnescapeBytes(escaped.data(), escaped.size()));
    EXPECT_EQ(escaped, all);
}

// ---- UTF-8 and UTF-16 ----

TEST(Unicode, UnitsOfUtf8Texts)
{
    TestContext ctx = CreateTestContext();
    const struct {
        const char* id;
        const char* text;
        int max;
        std::vector<int> units;
    } cases[] = {
        {"u16-1.1", "aZ", 10, {'a', 'Z'}},
        {"u16-1.2", "\xC3\xA9\xE2\x82\xAC", 10, {0xE9, 0x20AC}},
        {"u16-1.3", "\xF0\x9F\x98\x80!", 10, {0xD83D, 0xDE00, '!'}},        // above U+FFFF: a pair
        {"u16-1.4", "\xF4\x8F\xBF\xBF", 10, {0xDBFF, 0xDFFF}},               // U+10FFFF
        {"u16-2.1", "ab\xF0\x9F\x98\x80", 3, {'a', 'b'}},                    // a pair is never split
        {"u16-2.2", "abcd", 3, {'a', 'b', 'c'}},
        {"u16-2.3", "", 3, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> codes((size_t)c.max + 1, 0xFFFF);
        int n = Utf8ToUnits(ctx.get(), c.text, codes.data(), c.max);
        ASSERT_EQ(n, (int)c.units.size()) << c.id;
        for (int k = 0; k < n; k++) EXPECT_EQ(codes[(size_t)k], c.units[(size_t)k]) << c.id << " unit " << k;
        EXPECT_EQ(codes[(size_t)n], 0) << c.id;
        // Back to UTF-8: the same text when nothing was cut.
        std::vector<int32_t> units(codes.begin(), codes.end());
        char out[64];
        UnitsToUtf8(units.data(), (int)units.size(), out, sizeof out);
        if (c.max == 10) {
            EXPECT_STREQ(out, c.text) << c.id;
        }
    }
}

TEST(Unicode, Utf8OfUnits)
{
    const struct {
        const char* id;
        std::vector<int32_t> units;
        int capacity;
        const char* text;
    } cases[] = {
        {"u8-1.1", {'h', 'i', 0, 'x'}, 64, "hi"},                               // stops at the first 0
        {"u8-1.2", {0xD83D, 0xDE00}, 64, "\xF0\x9F\x98\x80"},
        {"u8-1.3", {0xD83D, 'a'}, 64, "\xED\xA0\xBD" "a"},                      // a lone half stays a code
        {"u8-1.4", {0x20AC, 0x20AC}, 5, "\xE2\x82\xAC"},                        // whole characters only
        {"u8-1.5", {'a', 0x20AC}, 4, "a"},
        {"u8-1.6", {0x110000, -5}, 64, "\xEF\xBF\xBD\xEF\xBF\xBD"},             // no such code
        {"u8-1.7", {'a', 'b', 'c'}, 64, "abc"},                                 // no 0: the count ends it
    };
    for (const auto& c : cases) {
        char out[64];
        int n = UnitsToUtf8(c.units.data(), (int)c.units.size(), out, c.capacity);
        EXPECT_STREQ(out, c.text) << c.id;
        EXPECT_EQ(n, (int)strlen(c.text)) << c.id;
    }
}

// ---- scramble ----

TEST(Scramble, KeyBytesStayAndNoNulAppears)
{
    const uint8_t key = 0xA5;
    const struct {
        const char* id;
        std::string text;
    } cases[] = {
        {"scr-1.1", "Hello, world"},
        {"scr-1.2", "\xE5\xA5\xA5\xE5\xA5\xBD tail"},  // CJK text holding the key byte
        {"scr-1.3", Bytes({0xA5, 0x5A, 0xFF, 0x01})},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ScrambleText(text.data(), text.size(), key);
        EXPECT_EQ(text.find('\0'), std::string::npos) << c.id;
        for (size_t k = 0; k < text.size(); k++) {
            uint8_t in = (uint8_t)c.text[k];
            EXPECT_EQ((uint8_t)text[k], in == key ? key : (uint8_t)(in ^ key)) << c.id << " byte " << k;
        }
        ScrambleText(text.data(), text.size(), key);
        EXPECT_EQ(text, c.text) << c.id;
    }
}

}  // namespace
