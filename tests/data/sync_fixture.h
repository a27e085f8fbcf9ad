// Shared fixture of the synchronisation tests: a bundle and its database in a scratch folder
// that is also the current directory (table data lands in the host file "sync.tmp" there), the
// stand-in server with scripted replies, and hooks that record messages and the stored user id.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "data/app_database.h"
#include "data/compression.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_engine.h"
#include "data/sync_query.h"
#include "storage/bundle_store.h"
#include "support/device_rows.h"
#include "support/bundle_fixture.h"
#include "support/host_files.h"
#include "support/standin_server.h"
#include "support/test_context.h"

// A JSON string literal holding exactly the given bytes (each byte one character 0-255).
inline std::string JsonBytes(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += (char)c;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

// The compressed transfer form of data, as the server sends it.
inline std::string CompressedForm(const std::string& name, const std::string& data)
{
    struct Source {
        const std::string* data;
        size_t at;
    } source{&data, 0};
    std::string out;
    std::vector<unsigned char> chunk(4096);
    LzStreams io;
    io.read = [](void* s, unsigned char* dest, int32_t capacity) -> int32_t {
        auto* src = static_cast<Source*>(s);
        size_t n = std::min((size_t)capacity, src->data->size() - src->at);
        std::copy(src->data->begin() + (long)src->at, src->data->begin() + (long)(src->at + n), dest);
        src->at += n;
        return (int32_t)n;
    };
    io.source = &source;
    io.input = chunk.data();
    io.inputSize = (int32_t)chunk.size();
    io.write = [](void* sink, const unsigned char* bytes, int32_t count) -> int32_t {
        static_cast<std::string*>(sink)->append((const char*)bytes, (size_t)count);
        return 1;
    };
    io.sink = &out;
    EXPECT_EQ(CompressTransferData(&io, name.c_str(), (uint32_t)data.size()), LZ_OK);
    return out;
}

class SyncTest : public ::testing::Test {
protected:
    struct Recorded {
        std::vector<std::string> messages;
        std::vector<std::string> userIds;
    };

    // Makes the scratch folder (the current directory from now on), builds the bundle from files,
    // opens it and its database, starts the server with the replies and installs the hooks.
    void Start(const std::vector<std::pair<std::string, std::string>>& files, const std::string& replies,
               const std::map<std::string, uint32_t>& stamps = {})
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = MakeScratchDir(name);
        oldDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        server_ = std::make_unique<StandinServer>(dir_, replies);
        ASSERT_TRUE(server_->Running());
        OpenApp(files, stamps);
    }

    // A fresh bundle and database in the scratch folder and a fresh context talking to the running
    // server under the base path.
    void OpenApp(const std::vector<std::pair<std::string, std::string>>& files,
                 const std::map<std::string, uint32_t>& stamps = {}, const char* basePath = "")
    {
        CloseApp();
        std::filesystem::remove(dir_ + "/app.zad.db");
        std::filesystem::remove(dir_ + "/sync.tmp");
        ASSERT_TRUE(MakeFixtureBundle(files, dir_ + "/app.zad"));
        Attach(basePath);
        for (const auto& s : stamps) SetStamp(s.first.c_str(), s.second);
    }

    // A fresh context on the bundle and database as they are, talking to the running server.
    void Attach(const char* basePath = "")
    {
        CloseApp();
        ctx_ = CreateTestContext();
        ASSERT_EQ(OpenBundle(ctx(), (dir_ + "/app.zad").c_str(), 200), 1);
        BootstrapDatabase(ctx(), (dir_ + "/app.zad").c_str());
        HttpSetTimeout(ctx(), 2000);
        HttpSetRequestTimeout(ctx(), 4000);
        HttpConfigure(ctx(), "127.0.0.1", "", basePath, 0, server_->Port());
        HttpSetLogging(ctx(), 1);
        recorded_ = Recorded();
        Current() = &recorded_;
        SyncHooks& h = ctx()->data.sync.hooks;
        h.loggedOn = [](AppContext*) { return 1; };
        h.credentials = [](AppContext*, char* user, int userCapacity, char* password, int passwordCapacity) {
            snprintf(user, (size_t)userCapacity, "%s", "demo user");
            snprintf(password, (size_t)passwordCapacity, "%s", "p+w&d");
        };
        h.message = [](AppContext*, const char* text) { Current()->messages.push_back(text); };
        h.storeUserId = [](AppContext*, const char* id) {
            Current()->userIds.push_back(id);
            return 1;
        };
    }

    void CloseApp()
    {
        if (ctx_) {
            CloseAppDatabase(ctx());
            CloseBundle(ctx());
        }
        ctx_.reset();
    }

    void TearDown() override
    {
        CloseApp();
        server_.reset();
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
        Current() = nullptr;
    }

    AppContext* ctx() { return ctx_.get(); }

    static Recorded*& Current()
    {
        static Recorded* current = nullptr;
        return current;
    }

    std::string ReadBundle(const char* name)
    {
        int h = OpenBundleFile(ctx(), name, kBundleOpenRead);
        if (h < 0) return "<missing>";
        std::string s((size_t)BundleFileSize(ctx(), h), '\0');
        if (!s.empty()) ReadBundleFile(ctx(), h, s.data(), (int)s.size());
        CloseBundleFile(ctx(), h);
        return s;
    }

    void SetStamp(const char* name, uint32_t stamp)
    {
        int h = OpenBundleFile(ctx(), name, kBundleOpenExisting);
        ASSERT_GE(h, 0) << name;
        SetBundleFileRevision(ctx(), h, stamp);
        CloseBundleFile(ctx(), h);
    }

    // Runs SQL that must succeed.
    void Exec(const std::string& sql)
    {
        char error[256] = "";
        ASSERT_EQ(DbExecute(ctx()->data.databaseWorkspace, 0, 0, sql.c_str(), error, sizeof error), 1)
            << sql << ": " << error;
    }

    // The rows of a query as text: values separated by "|", rows by "\n" (NULL reads as "").
    std::string Rows(const std::string& sql) { return DeviceRows(ctx(), sql); }

    // Requests received by the server whose request line contains the text.
    std::vector<std::string> RequestsWith(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& r : server_->Requests())
            if (r.find(text) != std::string::npos) out.push_back(r);
        return out;
    }

    static std::string BodyOf(const std::string& request)
    {
        size_t at = request.find("\r\n\r\n");
        return at == std::string::npos ? "" : request.substr(at + 4);
    }

    std::string dir_;
    std::filesystem::path oldDir_;
    TestContext ctx_;
    std::unique_ptr<StandinServer> server_;
    Recorded recorded_;
};
