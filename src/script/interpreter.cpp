// Interpreter life cycle (start-up, page reset, shutdown), loading stored scripts and RunScript.
#include "script/interpreter.h"

#include <cstdlib>
#include <cstring>

#include "base/allocator.h"
#include "base/app_context.h"
#include "base/text_utils.h"
#include "script/builtins.h"
#include "script/executor.h"
#include "script/keyword_table.h"
#include "script/labels.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/tokenizer.h"
#include "script/variables.h"

// Carries the interpreter through start-up, page reset, shutdown and nested runs, all on the one
// ScriptBlock in the context. A stored page comes in through LoadScriptFile, which has it
// unscrambled and its text and size recorded; a RunMain run then makes a text the page script,
// scans its labels and executes it. Handler and resume runs need the script which that main run
// left behind. RunScript keeps the reader, token and stop flag of its caller and puts them back,
// so one run can start inside another.
void InitScript(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (s.initialised) return;
    BuildKeywordIndexes(ctx);
    RegisterScriptBuiltinFamilies(ctx);
    if (!s.scriptErrorText) s.scriptErrorText = (char*)calloc(kScriptMessageSize, 1);
    s.defaultType = ValueFloat;
    s.initialised = 1;
}

void EnsureScriptInitialised(AppContext* ctx)
{
    if (!ctx->script.initialised) InitScript(ctx);
}

void ClearScriptLabels(AppContext* ctx)
{
    for (auto& slot : ctx->script.labels) slot = LabelSlot();
}

void ResetScriptPage(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    EnsureScriptInitialised(ctx);
    UnwindFrames(ctx, 0);
    s.frames[0] = CallFrame();
    FreeVariable(s.returnedResult);
    s.returnedResult = nullptr;
    ResetPageVariables(ctx);
    ClearScriptLabels(ctx);
    s.loopDepth = 0;
    s.frameTop = 0;
    s.position = s.tokenStart = s.lineStart = s.sourceStart = nullptr;
    // Without a resume position a RunResume returns RunCompleted at once, and without a script a
    // RunHandler returns RunStopped, so neither can touch the old page's text.
    s.resumePosition = nullptr;
    s.explicitOnly = 0;
    s.defaultType = ValueFloat;
    s.storedMode = s.pageStoredMode = 0;
    s.functionCallDepth = 0;
    // The page's text goes with the page; the next main run names the new one.
    s.script = nullptr;
    s.scriptLength = 0;
    InvalidateTokenCache(ctx);
    s.stopRun = 0;
}

void ShutdownScript(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (!s.initialised) return;
    ResetScriptPage(ctx);
    FreePersistentVariables(ctx);
    free(s.pageTable);
    s.pageTable = nullptr;
    s.pageTableSize = s.pageCount = 0;
    FreeTokenCache(ctx);
    FreeScriptOutput(ctx);
    free(s.scriptErrorText);
    s.scriptErrorText = nullptr;
    s.script = nullptr;
    // Cleared after ResetScriptPage, which calls EnsureScriptInitialised and would set everything
    // up again if the flag were already 0.
    s.initialised = 0;
}

void SetScriptStoredMode(AppContext* ctx, int stored)
{
    // pageStoredMode is the page's own mode and storedMode the reader's current one: handler names
    // and code runs set the latter to 0, main and resume runs copy it back from the former.
    ctx->script.pageStoredMode = stored ? 1 : 0;
    ctx->script.storedMode = ctx->script.pageStoredMode;
}

// Counts the line ends between the start of the text and the current token; 0 means that there is
// no text or token to count from.
int CurrentScriptLine(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (!s.sourceStart || !s.tokenStart || s.tokenStart < s.sourceStart) return 0;
    int line = 1;
    const char* end = s.tokenStart;
    // The end of the text counts as the last line that holds anything.
    while (*end == 0 && end > s.sourceStart && (end[-1] == '\n' || end[-1] == '\r')) end--;
    for (const char* p = s.sourceStart; p < end && *p; p++) {
        if (*p == '\n') line++;
        if (*p == '\r' && p[1] != '\n') line++;
    }
    return line;
}

void ScrambleBytes(uint8_t* data, size_t size, uint32_t key)
{
    // XOR undoes itself, so the same call scrambles and unscrambles. Byte 5 takes the key shifted
    // by 8, since 5 % 4 is 1.
    for (size_t k = 0; k < size; k++) data[k] ^= (uint8_t)(key >> (8 * (k % 4)));
}

int PrepareStoredScript(AppContext* ctx, char* text, int size)
{
    // A leading 0 byte marks scrambled text; other text passes unchanged.
    if (size > 0 && text[0] == 0) {
        // Only the text itself is unscrambled, so its terminating NUL stays in place.
        ScrambleBytes((uint8_t*)text, (size_t)size, ctx->script.scrambleKey);
        // The marker byte holds no script, so a blank replaces it. The text then no longer starts
        // with 0, and a second call on it would not scramble it again.
        text[0] = ' ';
    }
    text[size] = 0;
    SetScriptStoredMode(ctx, 1);
    // The pointer is kept, not a copy: RunScript compares it with its own text to find the full
    // size.
    ctx->script.storedText = text;
    ctx->script.storedSize = size;
    return size;
}

int LoadScriptFile(AppContext* ctx, const char* reference, char** text, int* capacity)
{
    EnsureScriptInitialised(ctx);
    if (!reference || reference[0] == 0) return 0;
    char* data = nullptr;
    int size = ReadScriptFile(ctx, reference + 1, &data, 1);
    // The first character is dropped whatever it is: "!!page" is tried as "!page", then as "page".
    // An empty file gives 0, just like an absent one.
    if (size < 0 && reference[1] == '!') size = ReadScriptFile(ctx, reference + 2, &data, 1);
    if (size < 0) return 0;
    if (!*text || *capacity < size + 10) {
        *text = (char*)lRealloc(ctx, *text, (size_t)size + 10);
        *capacity = size + 10;
    }
    memcpy(*text, data, (size_t)size);
    (*text)[size] = 0;
    free(data);
    return PrepareStoredScript(ctx, *text, size);
}

// Reads the handler name (and its arguments when written into the name) and enters it.
static int EnterHandler(AppContext* ctx, const char* text)
{
    ScriptBlock& s = ctx->script;
    BeginReading(ctx, text);
    s.storedMode = 0;
    NextToken(ctx);
    if (s.token.kind != TokenNumericName && s.token.kind != TokenStringName) {
        RaiseScriptError(ctx, 7);
        return 0;
    }
    const LabelSlot* label = FindLabel(ctx, s.token.text);
    if (!label) {
        RaiseScriptError(ctx, 7);
        return 0;
    }
    NextToken(ctx);
    int open = s.token.kind == TokenDelimiter && s.token.text[0] == '(';
    if (!open) PushBackToken(ctx);
    // Only a sub accepts "(" here: "Name(1)" on a function or plain label raises error 75, while a
    // bare "Name" goes on to EnterHandlerCall whatever its kind.
    if (open && label->kind != 1) {
        RaiseScriptError(ctx, 75);
        return 0;
    }
    return EnterHandlerCall(ctx, label, open);
}

int RunScript(AppContext* ctx, const char* text, int mode)
{
    ScriptBlock& s = ctx->script;
    EnsureScriptInitialised(ctx);
    // Sixteen runs may be nested; the next raises error 92. This and the two checks below return
    // before anything is changed, so they have nothing to restore.
    if (s.runDepth >= 16) {
        RaiseScriptError(ctx, 92);
        return RunStopped;
    }
    if (mode == RunHandler && !s.script) return RunStopped;
    if (mode == RunResume && !s.resumePosition) return RunCompleted;
    ReaderState reader = SaveReader(ctx);
    ScriptToken token = s.token;
    int stopRun = s.stopRun;
    int depth = s.frameTop;
    int loops = s.loopDepth;
    s.stopRun = 0;
    s.runDepth++;
    // Only the outermost run resets these counters; nested runs go on counting from their caller's
    // values.
    if (s.runDepth == 1) {
        s.steps = 0;
        s.expressionDepth = 0;
    }
    int result = RunStopped;
    switch (mode) {
    case RunMain: {
        ClearScriptError(ctx);
        UnwindFrames(ctx, 0);
        s.frames[0] = CallFrame();
        s.loopDepth = 0;
        // The frames and loops found on entry are gone, so the clean-up at the end must measure
        // from zero.
        depth = 0;
        loops = 0;
        int32_t length = text ? (int32_t)strlen(text) : 0;
        // strlen stops at the first NUL, which a stored script may hold inside: with one at offset
        // 40 of 100 bytes, the length becomes 100 instead of 40.
        if (text && text == s.storedText && s.storedSize > length) length = s.storedSize;
        InvalidateTokenCache(ctx);  // the text may have been rewritten in place
        s.script = text ? text : "";
        s.scriptLength = length;
        BeginReading(ctx, s.script);
        s.storedMode = s.pageStoredMode;
        if (ScanLabels(ctx)) result = ExecuteStatements(ctx, RunMain);
        break;
    }
    case RunHandler:
        if (EnterHandler(ctx, text)) result = ExecuteStatements(ctx, RunHandler);
        break;
    case RunResume:
        BeginReading(ctx, s.script);
        // Set after BeginReading, which starts at the beginning of the text. The saved position is
        // then cleared so that it serves for one resume only.
        s.position = s.resumePosition;
        s.resumePosition = nullptr;
        s.storedMode = s.pageStoredMode;
        result = ExecuteStatements(ctx, RunResume);
        break;
    case RunCode:
        ClearScriptError(ctx);
        BeginReading(ctx, text ? text : "");
        s.storedMode = 0;
        result = ExecuteStatements(ctx, RunCode);
        if (s.resumePosition && !(s.resumePosition >= s.script && s.resumePosition <= s.script + s.scriptLength))
            s.resumePosition = nullptr;  // the code text does not outlive this run
        break;
    default:
        break;
    }
    // An error overrides whatever result the statements gave, even a suspension, so the frames are
    // unwound below.
    if (s.scriptError) result = RunStopped;
    // Frames and loops opened by this run do not outlive it (a suspended run keeps them for its
    // continuation).
    if (result != RunSuspended) {
        UnwindFrames(ctx, depth);
        if (s.loopDepth > loops && s.frameTop == depth) {
            // Takes off only the loops this run opened: with 2 on entry and 5 now, the frame's
            // count drops by 3.
            s.frames[s.frameTop].loopCount -= s.loopDepth - loops;
            if (s.frames[s.frameTop].loopCount < 0) s.frames[s.frameTop].loopCount = 0;
            s.loopDepth = loops;
        }
    }
    FreeVariable(s.returnedResult);
    s.returnedResult = nullptr;
    s.runDepth--;
    s.stopRun = stopRun;
    s.token = token;
    RestoreReader(ctx, reader);
    return result;
}
