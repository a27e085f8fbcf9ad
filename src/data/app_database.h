// The application database of the running bundle: opened at start-up next to the bundle (its name
// plus ".db") with the two bookkeeping tables of the synchronisation.
#pragma once

struct AppContext;

// Closes any open database, creates a fresh connection record and opens fileName (or, when null,
// the database opened last). An engine error ends the program through FatalError. Returns the
// connection handle: 0 open, -1 not.
int OpenAppDatabase(AppContext* ctx, const char* fileName);

// Opens "<bundle name trimmed>.db" unless a database is open, then creates the bookkeeping tables
// when they are missing. A database that cannot be opened ends the program ("Unable to Init DB").
void BootstrapDatabase(AppContext* ctx, const char* bundleFileName);

// Closes the database and releases the connection record (databaseName stays with the context).
void CloseAppDatabase(AppContext* ctx);
