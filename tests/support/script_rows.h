// Builtin tests as tables of scripts: each row is a script run headless as a page's main body,
// with what it must print and the interpreter error (and its line) it must stop with.
#pragma once
#include <string>

struct AppContext;

struct ScriptRow {
    const char* id;
    const char* script;  // "$DIR" stands for the test's scratch folder
    std::string output;  // print output, lines joined with LF
    int error;           // expected interpreter error, 0 none
    int errorLine;
};

// Runs the row's script on a fresh page and checks its print output and error (GoogleTest
// expectations naming the row).
void RunScriptRow(AppContext* ctx, const ScriptRow& row, const std::string& dir);
