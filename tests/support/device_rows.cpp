/*
 * Runs a query on the device's database step by step and joins its rows into one text that a test
 * can compare whole.
 */
#include "support/device_rows.h"

#include "data/sync_query.h"

std::string DeviceRows(AppContext* ctx, const std::string& sql)
{
    SyncQuery q;
    std::string out, message;
    if (!SyncQueryOpen(ctx, &q, sql.c_str(), &message)) return "ERR " + message;
    while (SyncQueryStep(ctx, &q, &message) == 1) {
        for (int c = 0; c < q.columns; c++) {
            if (c) out += "|";
            out += SyncQueryValue(&q, c);
        }
        out += "\n";
    }
    SyncQueryClose(&q);
    return out;
}
