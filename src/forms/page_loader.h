// Page loading and navigation: the one operation every change of page goes through, the page
// reset, the history ring with Back, the built-in actions, bundle pages, server pages read in
// chunks, the logon gate and the print collection.
//
// Addresses: "?0" home, "?1"/"?2" synchronise, "?4" submission of a built-in page, "?9name" or
// "!name" a bundle page, "?A" configuration, "?H" back, "?I" two back, "?" + anything else
// "No Content"; any other address is fetched from the server.
#pragma once

struct AppContext;
struct Control;

// Loads the page at address. Returns 1 when a page was shown or an action was taken, 0 otherwise
// (also for "?" or "!" alone, a refused build and a server that cannot be reached).
int LoadPage(AppContext* ctx, const char* address);

// Follows a link (LINK press, LIST menu item, script loadurl): records the address in the
// history (skip-if-same) and loads it. "?H" and "?I" are not recorded, so a back link goes back
// exactly as the menu's Back does. Returns what LoadPage returns.
int FollowLink(AppContext* ctx, const char* address);

// A LIST whose chosen item's value begins with '?' or '!' acts as a menu of links: follows it.
// Returns 1 when a link was followed, 0 when the value is an ordinary value.
int FollowListChoice(AppContext* ctx, Control* list);

// Clears the page state for a new page: script timer and error text, page memory, record sets,
// focus, lists, scroll, flow cursor, overlay, pending result, local-submit mark, query text and
// the script's label table. Returns 1.
int ResetPage(AppContext* ctx);

// Copies the address into the next history entry and makes it current. With skipIfSame, nothing
// happens when the address equals the current entry.
void RecordInHistory(AppContext* ctx, const char* address, int skipIfSame);
// Moves the history one page back; ctx->page.currentPageUrl then holds the address to load.
// Returns the new historyNext.
int HistoryBack(AppContext* ctx);
// The current history entry (the one before historyNext), "" when empty.
const char* CurrentHistoryEntry(AppContext* ctx);

// Runs the built-in action of a '?' address (action = its second character, argument = the rest).
// Returns 1 when done, 0 when refused (quitting, script error pending), 2 from "?4" when the page
// on screen is not a built-in page.
int RunBuiltinAction(AppContext* ctx, char action, const char* argument);

// Builds the first length bytes of pageBuffer as the next piece of a page that arrives in pieces
// (last: the final one, built as a complete page). A tag whose end has not arrived is kept at the
// start of pageBuffer for the next piece, so the page comes out as one build of the whole text
// would. Returns the number of bytes kept, -1 when a build was refused.
int BuildPagePiece(AppContext* ctx, int length, int last, const char* address);

// Makes sure pageBuffer can hold needed bytes plus its terminator; returns the buffer or null.
char* EnsurePageBuffer(AppContext* ctx, int needed);
// Copies text into pageBuffer (growing it); returns 1.
int SetPageText(AppContext* ctx, const char* text, int length);
// Records the address in the history (skip-if-same) and builds pageBuffer as a complete page with
// that address. Returns the build result.
int BuildAddressedPage(AppContext* ctx, const char* address);

// Applies a page's style file before the page is built (name as given, e.g. "orders.css").
// Returns 1 when a style file was applied.
int ApplyPageStyleFile(AppContext* ctx, const char* name);

// Print collection (script print). kind: kPrintStart, kPrintAppend or kPrintBuild (navigation.h).
// Returns 1 when the text was taken.
int AddMarkupToPage(AppContext* ctx, const char* text, int length, int kind);

// Start-up: reads "config.ini" and configures the HTTP client from it (1 when read).
int LoadConfigurationAtStartup(AppContext* ctx);
// Start-up: loads and shows the start page "?0".
int ShowFirstPage(AppContext* ctx);
// Connects the interpreter's navigation hooks (print, loadurl, submit, logon state).
void InstallNavigationHooks(AppContext* ctx);
