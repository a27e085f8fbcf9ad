// EncodeNV and DecodeNV over real bundles and host files: round trips, the file layout, chunk
// buffers, refusals with their log lines, plain files, equal names and the progress reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/compression.h"
#include "data/http_client.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/host_files.h"
#include "support/test_context.h"

namespace {

// Draws words with a fixed seed, so the same size and seed give the same text on each run. The
// last word is cut to reach size exactly, and the small vocabulary gives the dictionary plenty of
// matches to find.
std::string TextOf(size_t size, uint32_t seed = 3) {
    static const char* words[] = {"invoice", "line", "total", "12.50", "\n", "customer", "north", " "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        s += words[rng() % 8];
        s += ' ';
    }
    s.resize(size);
    return s;
}

std::string RandomOf(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& ch : s) ch = static_cast<char>(rng());
    return s;
}

// The :: picks the helper that takes a string. Without it the call would convert the string back
// to a path and call this function again without end.
std::string ReadHost(const std::filesystem::path& path) { return ::ReadHost(path.string()); }
void WriteHost(const std::filesystem::path& path, const std::string& content) { ::WriteHost(path.string(), content); }

// A bundle with the given files, opened in a fresh context, in a scratch folder that is also the
// current directory (DecodeNV writes host files there). The HTTP log goes to "http.log" there.
class TransferFiles : public ::testing::Test {
protected:
    // Sets up in a fixed order: the bundle is built first, the current folder is switched before
    // the context is created, and logging starts once the bundle is open. A failed ASSERT here
    // leaves only Open, not the test that called it.
    void Open(const std::vector<std::pair<std::string, std::string>>& files) {
        dir_ = MakeScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(MakeFixtureBundle(files, dir_ + "/app.zad"));
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        ctx_ = CreateTestContext();
        ASSERT_EQ(OpenBundle(ctx_.get(), (dir_ + "/app.zad").c_str(), 200), 1);
        HttpSetLogging(ctx_.get(), 1);
    }
    // Runs even when Open failed halfway, hence the two guards: no context means no bundle to
    // close, and an empty oldDir_ means the folder was never switched. The bundle is closed while
    // its folder is still the current one.
    void TearDown() override {
        if (ctx_) CloseBundle(ctx_.get());
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
    }

    // An absent file gives the marker "<missing>" and an empty one gives "", so a test can tell a
    // deleted file from an emptied one.
    std::string ReadBundle(const char* name) {
        int h = OpenBundleFile(ctx_.get(), name, kBundleOpenRead);
        if (h < 0) return "<missing>";
        std::string s(static_cast<size_t>(BundleFileSize(ctx_.get(), h)), '\0');
        if (!s.empty()) ReadBundleFile(ctx_.get(), h, s.data(), static_cast<int>(s.size()));
        CloseBundleFile(ctx_.get(), h);
        return s;
    }
    void WriteBundle(const char* name, const std::string& content) {
        // Cases reuse names, so the old file goes first. The result is ignored because the name
        // may not exist yet.
        DeleteBundleFile(ctx_.get(), name);
        int h = OpenBundleFile(ctx_.get(), name, kBundleOpenCreate);
        ASSERT_GE(h, 0);
        ASSERT_EQ(WriteBundleFile(ctx_.get(), h, content.data(), static_cast<int>(content.size())), 1);
        CloseBundleFile(ctx_.get(), h);
    }
    // The log lines written since the last call, without their clock prefixes.
    std::string TakeLog() {
        // Reads the whole log again and goes on at logRead_, so each call hands out only the lines
        // added since the last. From each line the part up to its first colon is dropped; the
        // colon in "EncodeNV: ..." is the second one and stays.
        std::string raw = ReadHost(dir_ + "/http.log");
        std::string text;
        size_t pos = logRead_;
        while (pos < raw.size()) {
            size_t colon = raw.find(':', pos);
            size_t end = raw.find('\n', colon);
            end = end == std::string::npos ? raw.size() : end + 1;
            text += raw.substr(colon + 1, end - colon - 1);
            pos = end;
        }
        logRead_ = raw.size();
        return text;
    }

    std::string dir_;
    std::filesystem::path oldDir_;
    TestContext ctx_;
    size_t logRead_ = 0;
    // Chunk buffer for both directions. Tests pass a chunk size with it, which must not exceed
    // these 65536 bytes.
    char buffer_[1 << 16];
};

// The chunk sizes 1 and 7 are below the 26-byte header, so the header cannot arrive in one read.
// Each case replaces the files of the one before, with shorter as well as longer content.
TEST_F(TransferFiles, BundleRoundTripsAreExact) {
    struct Case {
        const char* id;
        std::string content;
        int chunk;
    } cases[] = {
        {"one-byte", "Q", 4096},
        {"one-byte-chunk-1", "Q", 1},
        {"text-block-size", TextOf(3072), 500},
        {"text-70k-chunk-7", TextOf(70000), 7},
        {"binary-random-9000", RandomOf(9000, 1), 26},
        {"equal-bytes-200k", std::string(200000, '\0'), 65536},
        {"text-3m", TextOf(3 << 20, 9), 16384},
    };
    Open({{"seed.txt", "x"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        WriteBundle("source.dat", c.content);
        // The last argument means opposite things in the two calls: for EncodeNV 1 takes the
        // source from the host, for DecodeNV 1 puts the destination in the bundle. The packed file
        // is in the bundle either way.
        ASSERT_EQ(EncodeNV(ctx_.get(), "source.dat", "packed.lz", buffer_, c.chunk, 0), 1);
        std::string packed = ReadBundle("packed.lz");
        ASSERT_GE(packed.size(), 26u);
        EXPECT_EQ(packed.substr(0, 2), "lZ");
        ASSERT_EQ(DecodeNV(ctx_.get(), "packed.lz", "restored.dat", buffer_, c.chunk, 1), 1);
        EXPECT_TRUE(ReadBundle("restored.dat") == c.content);
    }
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(TransferFiles, HostSourceAndHostDestination) {
    Open({{"seed.txt", "x"}});
    std::string content = TextOf(12345) + RandomOf(2000, 4);
    WriteHost(dir_ + "/upload.csv", content);
    ASSERT_EQ(EncodeNV(ctx_.get(), "upload.csv", "sync.zip", buffer_, 300, 1), 1);
    ASSERT_EQ(DecodeNV(ctx_.get(), "sync.zip", "sync.tmp", buffer_, 300, 0), 1);
    EXPECT_TRUE(ReadHost(dir_ + "/sync.tmp") == content);
    // The same name on both sides is no conflict when one of them is a host file.
    ASSERT_EQ(EncodeNV(ctx_.get(), "upload.csv", "upload.csv", buffer_, 300, 1), 1);
    ASSERT_EQ(DecodeNV(ctx_.get(), "upload.csv", "copy.csv", buffer_, 300, 1), 1);
    EXPECT_TRUE(ReadBundle("copy.csv") == content);
}

TEST_F(TransferFiles, HeaderCarriesMagicNameAndLength) {
    struct Case {
        const char* id;
        const char* name;
        // Names are cut at 20 bytes, and one of exactly 20 fills the field with no zero after it,
        // so a reader has to go by the field's width.
        const char* field;  // the 20-byte name field, zero padded
    } cases[] = {
        {"short", "a.txt", "a.txt"},
        {"twenty", "exactly_twenty_chars", "exactly_twenty_chars"},
        {"long", "a_rather_long_name_for_a_file.txt", "a_rather_long_name_f"},
    };
    // 70003 needs three length bytes, all different, so a swapped byte order or a 16-bit length
    // would fail the check below.
    std::string content = TextOf(70000 + 3);
    Open({{"seed.txt", "x"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        WriteBundle(c.name, content);
        ASSERT_EQ(EncodeNV(ctx_.get(), c.name, "out.lz", buffer_, 1000, 0), 1);
        std::string packed = ReadBundle("out.lz");
        ASSERT_GT(packed.size(), 26u);
        char field[20] = {};
        // Copies without the terminator: for a 20-character name a string copy would write a 21st
        // byte past field.
        std::memcpy(field, c.field, std::strlen(c.field));
        EXPECT_EQ(packed.substr(0, 2), "lZ");
        EXPECT_EQ(packed.substr(2, 20), std::string(field, 20));
        EXPECT_EQ(packed.substr(22, 4), std::string("\x73\x11\x01\x00", 4));  // 70003 = 0x011173
        // The stream after the header is exactly the coder's output for the content.
        std::vector<unsigned char> stream;
        LzEncodeMemory(reinterpret_cast<const unsigned char*>(content.data()), content.size(), &stream);
        EXPECT_TRUE(packed.substr(26) == std::string(stream.begin(), stream.end()));
    }
}

TEST_F(TransferFiles, ChunkBufferSizeNeverChangesTheFiles) {
    std::string content = TextOf(50000) + std::string(5000, 'z') + RandomOf(3000, 5);
    Open({{"source.dat", content}});
    std::string reference;
    // 25, 26 and 27 are one less than, equal to and one more than the header size; 65536 has room
    // for all 58000 bytes of content at once.
    for (int chunk : {1, 2, 25, 26, 27, 500, 3072, 65536}) {
        SCOPED_TRACE(chunk);
        ASSERT_EQ(EncodeNV(ctx_.get(), "source.dat", "packed.lz", buffer_, chunk, 0), 1);
        std::string packed = ReadBundle("packed.lz");
        // The first pass, chunk size 1, sets the reference. A packed file holds at least its
        // header, so an empty reference can only mean that none is set yet.
        if (reference.empty()) reference = packed;
        EXPECT_TRUE(packed == reference);
        ASSERT_EQ(DecodeNV(ctx_.get(), "packed.lz", "back.dat", buffer_, chunk, 1), 1);
        EXPECT_TRUE(ReadBundle("back.dat") == content);
    }
}

TEST_F(TransferFiles, LongerOldDestinationsAreReplacedWhole) {
    Open({{"small.txt", "tiny"}, {"packed.lz", std::string(20000, '#')}, {"out.txt", std::string(9000, '#')}});
    ASSERT_EQ(EncodeNV(ctx_.get(), "small.txt", "packed.lz", buffer_, 512, 0), 1);
    ASSERT_EQ(DecodeNV(ctx_.get(), "packed.lz", "out.txt", buffer_, 512, 1), 1);
    EXPECT_LT(ReadBundle("packed.lz").size(), 40u);
    EXPECT_EQ(ReadBundle("out.txt"), "tiny");
}

// Without the mark "lZ" at the start, DecodeNV copies instead of decoding. The first two cases
// test that decision at its edge: a file that ends after the l, and one whose second byte is wrong
// and comes in a later chunk than the first.
TEST_F(TransferFiles, PlainFilesAreCopiedUnchanged) {
    struct Case {
        const char* id;
        std::string content;
        int chunk;
    } cases[] = {
        {"one-byte-l", "l", 1},
        {"starts-with-l", "lz lowercase is not the mark", 1},
        {"text", TextOf(10000), 3},
        {"binary", RandomOf(7000, 6), 4096},
        {"block-multiple", std::string(6144, 'b'), 3072},
    };
    Open({{"seed.txt", "x"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        WriteBundle("download.bin", c.content);
        ASSERT_EQ(DecodeNV(ctx_.get(), "download.bin", "copy.bin", buffer_, c.chunk, 1), 1);
        EXPECT_TRUE(ReadBundle("copy.bin") == c.content);
        ASSERT_EQ(DecodeNV(ctx_.get(), "download.bin", "copy.bin", buffer_, c.chunk, 0), 1);
        EXPECT_TRUE(ReadHost(dir_ + "/copy.bin") == c.content);
    }
}

TEST_F(TransferFiles, EqualNamesLeaveTheFileUntouched) {
    std::string packed;
    Open({{"data.txt", "plain content"}});
    // Names are compared without regard to case. The call reports success though nothing was
    // packed, so the result 1 does not prove that the destination is compressed.
    ASSERT_EQ(EncodeNV(ctx_.get(), "data.txt", "DATA.TXT", buffer_, 100, 0), 1);
    EXPECT_EQ(ReadBundle("data.txt"), "plain content");
    ASSERT_EQ(DecodeNV(ctx_.get(), "data.txt", "Data.Txt", buffer_, 100, 1), 1);
    EXPECT_EQ(ReadBundle("data.txt"), "plain content");
    EXPECT_EQ(TakeLog(), "");
}

// For host destinations DecodeNV wants a name inside the current folder: ../escaped.txt and /tmp/x
// lead out of it and are refused with the same message as a name that cannot be opened.
TEST_F(TransferFiles, RefusalsAreLoggedAndReportFailure) {
    Open({{"empty.txt", ""}, {"data.txt", "content"}, {"old.txt", "old"}});
    WriteHost(dir_ + "/empty_host.txt", "");
    WriteHost(dir_ + "/old_host.txt", "old");
    struct Case {
        const char* id;
        int encode;
        const char* source;
        const char* destination;
        int flag;
        const char* log;
    } cases[] = {
        {"encode-empty-bundle", 1, "empty.txt", "out.lz", 0, "EncodeNV: source file empty.txt size is zero \n"},
        {"encode-empty-host", 1, "empty_host.txt", "out.lz", 1, "EncodeNV: source file empty_host.txt size is zero \n"},
        {"encode-missing-bundle", 1, "missing.txt", "out.lz", 0, "EncodeNV: unable to open source file missing.txt\n"},
        {"encode-missing-host", 1, "missing.txt", "out.lz", 1, "EncodeNV: unable to open source filemissing.txt\n"},
        {"encode-bad-dest", 1, "data.txt", "bad/name", 0, "EncodeNV: unable to open dest file bad/name\n"},
        {"decode-missing", 0, "missing.lz", "out.txt", 1, "DecodeNV: unable to open source filemissing.lz\n"},
        {"decode-empty", 0, "empty.txt", "old.txt", 1, "DecodeNV: Fileempty.txt is empty\n"},
        {"decode-empty-host", 0, "empty.txt", "old_host.txt", 0, "DecodeNV: Fileempty.txt is empty\n"},
        {"decode-bad-dest", 0, "data.txt", "bad/name", 1, "DecodeNV: unable to open dest filebad/name\n"},
        {"decode-host-path", 0, "data.txt", "../escaped.txt", 0, "DecodeNV: unable to open dest file../escaped.txt\n"},
        {"decode-host-absolute", 0, "data.txt", "/tmp/x", 0, "DecodeNV: unable to open dest file/tmp/x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        int rc = c.encode ? EncodeNV(ctx_.get(), c.source, c.destination, buffer_, 4096, c.flag)
                          : DecodeNV(ctx_.get(), c.source, c.destination, buffer_, 4096, c.flag);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(TakeLog(), c.log);
    }
    // An empty download deletes the destination; nothing escaped the current directory.
    EXPECT_EQ(ReadBundle("old.txt"), "<missing>");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/old_host.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_).parent_path() / "escaped.txt"));
    // Without logging nothing is written to the log.
    HttpSetLogging(ctx_.get(), 0);
    EXPECT_EQ(EncodeNV(ctx_.get(), "missing.txt", "out.lz", buffer_, 4096, 0), 0);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(TransferFiles, CutAndMalformedDownloadsFail) {
    std::string content = TextOf(40000);
    Open({{"source.dat", content}});
    ASSERT_EQ(EncodeNV(ctx_.get(), "source.dat", "packed.lz", buffer_, 4096, 0), 1);
    std::string packed = ReadBundle("packed.lz");
    // Half the file is missing, far more than the 8 bytes of kLzMaxBytesPastEnd, so the coder
    // takes it for a cut stream.
    WriteBundle("cut.lz", packed.substr(0, packed.size() / 2));
    // 20 bytes hold the mark but not the whole 26-byte header: this must fail, not pass for a
    // plain file to copy.
    WriteBundle("header.lz", packed.substr(0, 20));
    std::string zero = packed.substr(0, 26);
    // Bytes 22..25 are the declared length. With 0 there, no stream has to follow the header.
    zero[22] = zero[23] = zero[24] = zero[25] = 0;
    WriteBundle("zero.lz", zero);
    TakeLog();
    EXPECT_EQ(DecodeNV(ctx_.get(), "cut.lz", "out.dat", buffer_, 999, 1), 0);
    EXPECT_EQ(TakeLog(), "DecodeNV: Filecut.lz is cut short\n");
    EXPECT_LE(ReadBundle("out.dat").size(), content.size());
    EXPECT_EQ(DecodeNV(ctx_.get(), "header.lz", "out.dat", buffer_, 999, 1), 0);
    EXPECT_EQ(TakeLog(), "DecodeNV: Fileheader.lz is cut short\n");
    // A declared length of 0 gives an empty file.
    EXPECT_EQ(DecodeNV(ctx_.get(), "zero.lz", "out.dat", buffer_, 999, 1), 1);
    EXPECT_EQ(ReadBundle("out.dat"), "");
}

// A download that fails leaves the file it would have replaced as it was, and a file that did not
// exist is not created; a failed upload leaves its old packed file.
TEST_F(TransferFiles, FailedTransfersKeepTheOldFileWhole) {
    std::string content = TextOf(40000);
    Open({{"source.dat", content}, {"keep.dat", "the old version"}, {"packed.lz", "old packed"}});
    ASSERT_EQ(EncodeNV(ctx_.get(), "source.dat", "full.lz", buffer_, 4096, 0), 1);
    std::string packed = ReadBundle("full.lz");
    WriteBundle("cut.lz", packed.substr(0, packed.size() / 2));
    // The cut shows only after part of the stream has been decoded, so the old file has to stay
    // until the whole decode has succeeded.
    EXPECT_EQ(DecodeNV(ctx_.get(), "cut.lz", "keep.dat", buffer_, 999, 1), 0);
    EXPECT_EQ(ReadBundle("keep.dat"), "the old version");
    EXPECT_EQ(DecodeNV(ctx_.get(), "cut.lz", "new.dat", buffer_, 999, 1), 0);
    EXPECT_EQ(ReadBundle("new.dat"), "<missing>");
    WriteBundle("empty.dat", "");
    // An empty upload is refused and packed.lz stays. An empty download differs: it deletes its
    // destination.
    EXPECT_EQ(EncodeNV(ctx_.get(), "empty.dat", "packed.lz", buffer_, 4096, 0), 0);
    EXPECT_EQ(ReadBundle("packed.lz"), "old packed");
    EXPECT_EQ(DecodeNV(ctx_.get(), "full.lz", "keep.dat", buffer_, 999, 1), 1);
    EXPECT_TRUE(ReadBundle("keep.dat") == content);
}

struct ProgressLog {
    std::vector<std::string> texts;
    std::vector<uint32_t> done;
    uint32_t total = 0;
};
// The progress callback gets no user pointer, so it reaches the log through this global. It points
// at a local of the test and is reset at the test's end.
ProgressLog* progressLog = nullptr;

TEST_F(TransferFiles, DecodingReportsItsProgress) {
    std::string content = TextOf(1700);
    Open({{"source.dat", content}, {"plain.dat", "not compressed"}});
    ASSERT_EQ(EncodeNV(ctx_.get(), "source.dat", "packed.lz", buffer_, 4096, 0), 1);
    ProgressLog log;
    progressLog = &log;
    // Two kinds of call arrive here: one with a text announces the transfer, one with a null text
    // carries the byte count.
    ctx_->data.transferProgress = [](AppContext*, const char* text, uint32_t done, uint32_t total) {
        if (text != nullptr) progressLog->texts.push_back(text);
        else progressLog->done.push_back(done);
        progressLog->total = total;
    };
    ASSERT_EQ(DecodeNV(ctx_.get(), "packed.lz", "out.dat", buffer_, 64, 1), 1);
    EXPECT_EQ(log.texts, std::vector<std::string>{"\nDecoding 2 K"});
    // One report per 500-byte output buffer and one for the last 200 bytes. The (0, 1700) that
    // LzDecode reports first is not among them.
    EXPECT_EQ(log.done, (std::vector<uint32_t>{500, 1000, 1500, 1700}));
    EXPECT_EQ(log.total, 1700u);
    // Encoding and plain copies report nothing.
    log = ProgressLog();
    ASSERT_EQ(EncodeNV(ctx_.get(), "source.dat", "packed.lz", buffer_, 4096, 0), 1);
    ASSERT_EQ(DecodeNV(ctx_.get(), "plain.dat", "out.dat", buffer_, 4096, 1), 1);
    EXPECT_TRUE(log.texts.empty() && log.done.empty());
    progressLog = nullptr;
}

}  // namespace
