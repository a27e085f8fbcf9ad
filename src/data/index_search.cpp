// Prefix search through a named index for lookup lists. The index's table and first column come
// from the schema; the entries are read through the index in its order with the prefix bound as a
// parameter, and the byte-wise prefix test is made here. Only text keys can match: numbers sort
// before every text in an index, so a text prefix never finds them.
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "data/database.h"

namespace {

struct Query {
    sqlite3_stmt* statement = nullptr;
    ~Query() { sqlite3_finalize(statement); }
};

std::string QuoteName(const char* name)
{
    std::string quoted = "\"";
    for (const char* c = name; *c; c++) {
        if (*c == '"') quoted.push_back('"');
        quoted.push_back(*c);
    }
    quoted.push_back('"');
    return quoted;
}

// Numeric column affinity by the engine's rules for a declared type: such a column turns a
// number-like text parameter into a number before comparing.
bool HasNumericAffinity(const char* declared)
{
    auto has = [&](const char* part) { return strcasestr(declared, part) != nullptr; };
    if (has("INT")) return true;
    if (has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || !declared[0]) return false;
    return true;  // REAL, FLOA, DOUB and any other name
}

char* NewText(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = (char*)std::malloc(n + 1);
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

struct IndexInfo {
    std::string schema, table, column, collation, declaredType;
};

bool FindIndex(sqlite3* engine, const char* indexName, IndexInfo* info)
{
    Query q;
    const char* sql =
        "SELECT s.schema, s.tbl_name, x.name, x.coll, "
        "  (SELECT t.type FROM pragma_table_info(s.tbl_name, s.schema) AS t WHERE t.name = x.name) "
        "FROM (SELECT 'main' AS schema, tbl_name, name FROM main.sqlite_master WHERE type = 'index' "
        "      UNION ALL "
        "      SELECT 'temp', tbl_name, name FROM temp.sqlite_master WHERE type = 'index') AS s, "
        "     pragma_index_xinfo(s.name, s.schema) AS x "
        "WHERE s.name = ?1 COLLATE NOCASE AND x.seqno = 0";
    if (sqlite3_prepare_v2(engine, sql, -1, &q.statement, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(q.statement, 1, indexName, -1, SQLITE_STATIC);
    if (sqlite3_step(q.statement) != SQLITE_ROW) return false;
    auto text = [&](int c) {
        const char* t = (const char*)sqlite3_column_text(q.statement, c);
        return std::string(t ? t : "");
    };
    if (sqlite3_column_type(q.statement, 2) == SQLITE_NULL) return false;  // an index on an expression
    info->schema = text(0);
    info->table = text(1);
    info->column = text(2);
    info->collation = text(3);
    info->declaredType = text(4);
    return true;
}

}  // namespace

int DbIndexSearch(DbConnection* db, int connection, const char* indexName, const char* prefix, char** rowIds,
                  char** keys, int* count, int maximum)
{
    if (count) *count = 0;
    if (!db || !db->engine || !indexName) return 0;
    if (!rowIds || !keys) maximum = 0;
    IndexInfo info;
    if (!FindIndex(db->engine, indexName, &info)) return 0;

    std::string column = QuoteName(info.column.c_str());
    if (!info.collation.empty()) column += " COLLATE " + QuoteName(info.collation.c_str());
    std::string sql = "SELECT rowid, " + QuoteName(info.column.c_str()) + " FROM " + QuoteName(info.schema.c_str()) +
                      "." + QuoteName(info.table.c_str()) + " INDEXED BY " + QuoteName(indexName) + " WHERE " +
                      column + " >= ?1 ORDER BY " + column;
    Query q;
    if (sqlite3_prepare_v2(db->engine, sql.c_str(), -1, &q.statement, nullptr) != SQLITE_OK) return 0;
    const char* key = prefix ? prefix : "";
    const size_t keyLength = std::strlen(key);
    // A number-like prefix would be compared as a number in a numeric column; the empty text
    // starts the scan at the first text entry instead and the loop skips up to the prefix.
    bool numeric = HasNumericAffinity(info.declaredType.c_str());
    sqlite3_bind_text(q.statement, 1, numeric ? "" : key, -1, SQLITE_STATIC);

    int taken = 0;
    while (taken < maximum && sqlite3_step(q.statement) == SQLITE_ROW) {
        int type = sqlite3_column_type(q.statement, 1);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_NULL) continue;
        if (type != SQLITE_TEXT) break;
        const char* entry = (const char*)sqlite3_column_text(q.statement, 1);
        size_t entryLength = std::strlen(entry);  // the key ends at its first zero byte
        int order = std::memcmp(entry, key, entryLength < keyLength ? entryLength : keyLength);
        if (order == 0 && entryLength < keyLength) order = -1;
        if (order < 0) continue;  // before the prefix
        if (order > 0) break;     // past every entry that starts with the prefix
        char number[24];
        sqlite3_snprintf(sizeof number, number, "%lld", sqlite3_column_int64(q.statement, 0));
        rowIds[taken] = NewText(number);
        keys[taken] = NewText(entry);
        if (!rowIds[taken] || !keys[taken]) {
            std::free(rowIds[taken]);
            std::free(keys[taken]);
            break;
        }
        taken++;
    }
    if (count) *count = taken;
    return 1;
}

int DbFreeSearchResults(DbConnection* db, int connection, char** rowIds, char** keys, int count)
{
    // The texts are plain memory: they are released even when the database was closed meanwhile.
    for (int k = 0; k < count; k++) {
        if (rowIds) {
            std::free(rowIds[k]);
            rowIds[k] = nullptr;
        }
        if (keys) {
            std::free(keys[k]);
            keys[k] = nullptr;
        }
    }
    return db && db->engine ? 1 : 0;
}
