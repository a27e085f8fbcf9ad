// The form builder: turns a page text into text runs and controls, lays them out in lines,
// finds the page's script, sets the initial focus and the window title.
#pragma once

struct AppContext;
struct Control;

enum BuildResult : int {
    kBuildDone = 1,
    kBuildMarkupError = 0,  // a tag could not be read; errorExcerpt holds the text near it
    kBuildStopped = -1,     // quitting, or a script error stopped the build
};

// Builds the page text (a writable buffer the builder changes in place) into the current page.
// url (or null) is the page's address. A partial build is one chunk of a page still arriving: it
// lays out text and controls but runs no script and keeps the text after the last tag pending.
int BuildPage(AppContext* ctx, char* pageText, const char* url, int partial);

// Refuses while an earlier build failed on its markup; otherwise builds, and on a markup error
// sets buildFailed and forgets the page's controls.
int GuardedBuildPage(AppContext* ctx, char* pageText, const char* url, int partial);

// Builds markup a script adds to the page on screen (print, createobject) at the flow cursor, as a
// partial build. A tag it cannot read leaves the page as it was before the call (controls, text
// runs, cursor, extent, focus) and is reported as kBuildMarkupError without marking the page
// failed; later builds go on. A script tag is refused there (it would reset the running script).
int BuildAddedMarkup(AppContext* ctx, char* text);

// Clears the page for a new one: releases all page memory and empties the control and run lists,
// the focus, the scroll offsets, the flow cursor and the page extent.
void ResetPageControls(AppContext* ctx);

// Name of the script file that belongs to a page address without a script tag ("?00" gives
// "home.bas", "?L..." "logon.bas", "!name.frm" or "?9name.frm" "name.bas"). Returns 1 when the
// address has one.
int CompanionScriptName(const char* url, char* name, int capacity);

// Rebuilds the array of controls in reverse page order used for hit tests.
void RebuildControlsTopFirst(AppContext* ctx);

// The text shown in place of a page whose markup failed: "Tag Error Near " and the excerpt.
int TagErrorText(AppContext* ctx, char* text, int capacity);
