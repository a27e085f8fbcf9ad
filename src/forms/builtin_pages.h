// The runtime's own pages: home, logon and configuration. Each is a page file of the bundle when
// it has one, else a text generated here. Behind logon and configuration stands "config.ini".
#pragma once

struct AppContext;

// Each fills pageBuffer with the page text (after applying the page's style file) and returns its
// length. The logon page also clears the logon state.
int GenerateHomePage(AppContext* ctx);
int GenerateLogonPage(AppContext* ctx);
int GenerateConfigPage(AppContext* ctx);

// Checks the user id and password of a logon page submission ("?L?UID=...&PWD=..."). On a match
// the user is logged on and the home page is loaded; otherwise "Invalid Uid/Pwd." is shown and the
// page stays. Returns 1.
int LogonCheck(AppContext* ctx, const char* submission);

// Saves the configuration page's fields to "config.ini" and loads the home page. Returns 1 when
// saved, 0 when refused (a message says why, or the page is not a configuration page).
int SaveConfiguration(AppContext* ctx);
