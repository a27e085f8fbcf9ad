// Calls through the interpreter's hooks (ScriptHooks in script_block.h) with their defaults, for
// the parts of the language that belong to other subsystems: page output, form objects, database
// fields, navigation, serial and file output, reading bundle files.
//
// What the other subsystems connect (each sets its hook in ctx->script.hooks at start-up):
// - forms: printText (markup added at the page's flow position), showError (modal "Message"
//   box), formRead/formWrite/formMethod (#Name references), loadUrl, submit, showMenu, hideMenu,
//   isLoggedOn (logon state);
// - data: databaseField (@x operands);
// - devices / files: serialWrite (pprint), fileWrite (fprint), jplay (journal playback).
#pragma once
#include "script/script_block.h"

struct AppContext;

// Appends a piece of print output to the page (default: ScriptBlock::printBuffer).
void ScriptOutput(AppContext* ctx, const char* text, int length, int endOfLine);
// Clears the default print buffer.
void ClearScriptOutput(AppContext* ctx);
// Releases the default print buffer.
void FreeScriptOutput(AppContext* ctx);

// out is initialised by the call (the caller frees it with FreeTemporary).
int CallFormRead(AppContext* ctx, const char* reference, ScriptValue* out, int wantText);
int CallFormWrite(AppContext* ctx, const char* reference, const ScriptValue* value);
int CallFormMethod(AppContext* ctx, const char* reference);
int CallDatabaseField(AppContext* ctx, const char* reference, ScriptValue* out, int wantText);
// Reads a bundle file, then a host file, into a malloc'ed NUL-terminated buffer; size or -1.
int ReadScriptFile(AppContext* ctx, const char* name, char** data, int bundleOnly);
