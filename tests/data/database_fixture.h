// Shared fixture of the database tests: a connection on a fresh database file in a scratch folder,
// with helpers to run SQL, write input files and dump query results as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/database.h"
#include "support/test_context.h"

class DatabaseTest : public ::testing::Test {
protected:
    DbConnection* db = nullptr;
    std::string dir;
    char error[256] = "";

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = MakeScratchDir(name);
        db = DbCreateConnection();
        ASSERT_EQ(DbConnect(db, Path("test.db").c_str(), error, sizeof error), 0) << error;
    }
    void TearDown() override { DbReleaseConnection(db); }

    std::string Path(const std::string& file) const { return dir + "/" + file; }

    // Runs SQL that must succeed.
    void Exec(const std::string& sql)
    {
        ASSERT_EQ(DbExecute(db, 0, 0, sql.c_str(), error, sizeof error), 1) << sql << ": " << error;
    }

    // Runs SQL and returns "" on success or the error text.
    std::string TryExec(const std::string& sql)
    {
        if (DbExecute(db, 0, 0, sql.c_str(), error, sizeof error) == 1) return "";
        return std::string("ERR ") + error;
    }

    void WriteFile(const std::string& file, const std::string& content) const
    {
        FILE* f = std::fopen(Path(file).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    // All rows of a query as "v1|v2;v1|v2;" with NULL shown as "~"; "ERR message" on failure.
    std::string Dump(const std::string& sql, int workspace = 9)
    {
        if (RecSetOpen(db, 0, workspace, sql.c_str(), error, sizeof error) != workspace)
            return std::string("ERR ") + error;
        std::string out;
        while (RecSetFetch(db, workspace)) {
            for (int c = 0; c < RecSetFieldCount(db, workspace); c++) {
                const char* v = db->rowValues[workspace][c];
                out += (c ? "|" : "");
                out += v ? v : "~";
            }
            out += ";";
        }
        RecSetClose(db, workspace);
        return out;
    }
};
