// Start-up and shutdown of the application database held by the context.
#include "data/app_database.h"

#include <cstdlib>

#include "data/database.h"
#include "base/app_context.h"
#include "base/fatal_error.h"
#include "base/format_text.h"
#include "base/text_utils.h"

namespace {

constexpr int kDatabaseNameSize = 60;   // databaseName buffer
constexpr int kDatabaseNameKept = 50;   // characters of the name kept there

const char kHelperTable[] = "create table lsynchelper (tblname varchar(50), recnum int, unique(tblname, recnum) ) ";
const char kTableListTable[] = "create table lsyncTlist (tblname varchar(50), lastupdate  varchar(50), unique(tblname) ) ";

}  // namespace

int OpenAppDatabase(AppContext* ctx, const char* fileName)
{
    DataBlock& d = ctx->data;
    if (d.databaseConnection != -1) DbDisconnect(d.databaseWorkspace, d.databaseConnection);
    DbReleaseConnection(d.databaseWorkspace);
    d.databaseWorkspace = DbCreateConnection();
    d.databaseConnection = -1;
    if (!d.databaseName) d.databaseName = (char*)std::calloc(kDatabaseNameSize, 1);
    if (fileName) {
        // The short copy is what the rest of the runtime shows; the database itself is opened by
        // its whole name, so a long path never opens a different file.
        CopyText(d.databaseName, kDatabaseNameKept + 1, fileName);
        CopyText(d.databasePath, sizeof d.databasePath, fileName);
    } else if (!d.databasePath[0]) {
        CopyText(d.databasePath, sizeof d.databasePath, d.databaseName);
    }
    char error[250] = "";
    d.databaseConnection = DbConnect(d.databaseWorkspace, d.databasePath, error, sizeof error);
    if (error[0]) FatalError(error);
    return d.databaseConnection;
}

void BootstrapDatabase(AppContext* ctx, const char* bundleFileName)
{
    DataBlock& d = ctx->data;
    if (d.databaseConnection == -1) {
        char trimmed[sizeof d.databasePath - 3];
        CopyText(trimmed, sizeof trimmed, bundleFileName ? bundleFileName : "");
        TrimBoth(trimmed);
        char name[sizeof d.databasePath];
        FormatText(name, "%s.db", trimmed);
        OpenAppDatabase(ctx, name);
    }
    if (d.databaseConnection == -1) FatalError("Unable to Init DB");
    char error[250];
    DbExecute(d.databaseWorkspace, d.databaseConnection, 0, kHelperTable, error, sizeof error);
    DbExecute(d.databaseWorkspace, d.databaseConnection, 0, kTableListTable, error, sizeof error);
}

void CloseAppDatabase(AppContext* ctx)
{
    DataBlock& d = ctx->data;
    DbReleaseConnection(d.databaseWorkspace);
    d.databaseWorkspace = nullptr;
    d.databaseConnection = -1;
}
