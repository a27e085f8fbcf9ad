// The copy statement on arbitrary input: the text up to the first zero byte is parsed as a copy
// statement (never run as SQL); the rest is loaded as a copy file into a table with a unique column,
// with the conflict mode and delimiter of the statement when it parsed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/copy_statement.h"
#include "data/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DbConnection* db = [] {
        DbConnection* c = DbCreateConnection();
        char error[200];
        DbConnect(c, ":memory:", error, sizeof error);
        DbExecute(c, 0, 0, "create table t(a, b unique, c integer)", error, sizeof error);
        return c;
    }();
    std::string input((const char*)data, size);
    size_t zero = input.find('\0');
    std::string statement = input.substr(0, zero);
    std::string file = zero == std::string::npos ? "" : input.substr(zero + 1);

    CopyStatement copy;
    const char* next = nullptr;
    std::string message;
    if (!ParseCopyStatement(statement.c_str(), &copy, &next, &message)) copy = CopyStatement();
    copy.schema.clear();
    copy.table = "t";
    copy.fileName = "database_copy_fuzz.txt";
    if (FILE* f = std::fopen(copy.fileName.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    char error[200];
    DbExecute(db, 0, 0, "delete from t", error, sizeof error);
    int64_t rows = 0;
    RunCopy(db->engine, copy, &rows, &message);
    return 0;
}
