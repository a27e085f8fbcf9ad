// System builtins: the script timer (settimer and the run it drives), host commands (os_exec),
// messages between programs and the platform calls with a fixed result here (ping, powerfunc).
#include "script/system_builtins.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"
#include "base/platform_services.h"

extern char** environ;

int64_t ScriptClockMs(AppContext* ctx)
{
    if (ctx->script.hooks.monotonicMs) return ctx->script.hooks.monotonicMs(ctx);
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return (int64_t)std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

int RunScriptTimer(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    ScriptTimer& t = s.timer;
    if (s.timerInterval <= 0 || !t.handler[0] || t.running || ctx->runtime.quitRequested) return 0;
    int64_t now = ScriptClockMs(ctx);
    if (now - t.lastRun < s.timerInterval) return 0;
    // A tick is an event of its own: an error left by an earlier event is not its error.
    if (s.runDepth == 0) ClearScriptError(ctx);
    if (s.scriptError) return 0;
    t.lastRun = now;
    t.running = 1;
    int result = RunScript(ctx, t.handler, RunHandler);
    t.running = 0;
    // A failed run has shown its error once; the timer stays off until the next settimer instead
    // of showing the same error on every tick.
    if (s.scriptError || ctx->runtime.quitRequested) s.timerInterval = 0;
    return result == RunPageLeft ? 2 : 1;
}

int RunShellCommand(const char* command, int32_t* exitStatus)
{
    const char* argv[] = {"sh", "-c", command, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, (char* const*)argv, environ) != 0) return 0;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 0;
    if (WIFEXITED(status)) {
        // 127 is the shell's own report that it could not run anything.
        *exitStatus = WEXITSTATUS(status);
    } else {
        *exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    return 1;
}

int HostCommand(const char* command, int wait, int32_t* exitStatus)
{
    *exitStatus = 0;
    if (wait != -1) return RunCommand(command, wait);
    if (RunShellCommand(command, exitStatus)) return 1;
    *exitStatus = -1;
    return 0;
}

// settimer(ms, handler$): an interval above 0 switches the timer on; the handler first runs once
// the interval has passed from now.
static int32_t BuiltinSetTimer(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptBlock& s = ctx->script;
    int32_t ms = 0;
    ScriptValue handler;
    handler.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &ms, &handler) < 0) return 0;
    s.timerInterval = ms > 0 ? ms : 0;
    CopyText(s.timer.handler, sizeof s.timer.handler, handler.text);
    s.timer.lastRun = ScriptClockMs(ctx);
    FreeTemporary(&handler);
    PlatformStartTimer(s.timerInterval);
    return 1;
}

// os_exec(cmd$[, wait, x, var]): wait -1 runs the command to its end and stores its exit status
// in var; otherwise the command runs on its own and var receives 0. Scripts written for the form
// os_exec(cmd$, args$, wait, x, var) also work: a text argument after the command is appended to
// the command line. The first token after the comma tells the two forms apart.
static int32_t BuiltinOsExec(AppContext* ctx, const ScriptBuiltinRow&)
{
    ScriptBlock& s = ctx->script;
    ScriptValue command, args;
    command.type = args.type = ValueString;
    int32_t wait = 0, unused = 0;
    ScriptValue* var = nullptr;
    if (GetLBasicParams(ctx, "s", &command) < 0) return 0;
    ReaderState at = SaveReader(ctx);
    NextToken(ctx);
    bool more = !s.scriptError && s.token.kind == TokenDelimiter && s.token.text[0] == ',';
    bool withArgs = false;
    if (more) {
        NextToken(ctx);
        const ScriptToken& t = s.token;
        withArgs = t.kind == TokenString || t.kind == TokenStringName ||
                   (t.kind == TokenKeyword && t.entry && (t.entry->kind & KindStringResult));
    }
    RestoreReader(ctx, at);
    int read = 0;
    if (more && !s.scriptError) {
        NextToken(ctx);  // the comma
        read = withArgs ? GetLBasicParams(ctx, "s iid", &args, &wait, &unused, &var)
                        : GetLBasicParams(ctx, "i id", &wait, &unused, &var);
    }
    if (read < 0 || s.scriptError) {
        FreeTemporary(&command);
        return 0;
    }
    std::string line = command.text;
    if (withArgs && args.text[0]) line += std::string(" ") + args.text;
    int32_t status = 0;
    int32_t result = s.hooks.runCommand ? s.hooks.runCommand(ctx, line.c_str(), wait, &status)
                                        : HostCommand(line.c_str(), wait, &status);
    if (var) SetInteger(var, status);
    FreeTemporary(&command);
    if (withArgs) FreeTemporary(&args);
    return result;
}

// msglistener(name$) and sendmessage(target$, text$): the platform's operations (none here).
static int32_t BuiltinMessages(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue a, b;
    a.type = b.type = ValueString;
    int32_t result = 0;
    if (row.id == KwMsgListener) {
        if (GetLBasicParams(ctx, row.signature, &a) < 0) return 0;
        result = PlatformMessageListener(a.text);
        FreeTemporary(&a);
    } else {
        if (GetLBasicParams(ctx, row.signature, &a, &b) < 0) return 0;
        result = PlatformSendMessage(a.text, b.text);
        FreeTemporary(&a);
        FreeTemporary(&b);
    }
    return result;
}

// ping(host$, n) and powerfunc(s$, n): no such services on this platform; 0.
static int32_t BuiltinNoService(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue text;
    text.type = ValueString;
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &text, &n) < 0) return 0;
    FreeTemporary(&text);
    return 0;
}

static const ScriptBuiltinRow kRows[] = {
    {KwSetTimer, "is", BuiltinSetTimer},
    {KwOsExec, nullptr, BuiltinOsExec},  // "s siid" or "s iid": see BuiltinOsExec
    {KwMsgListener, "s", BuiltinMessages},
    {KwSendMessage, "ss", BuiltinMessages},
    {KwPing, "si", BuiltinNoService},
    {KwPowerFunc, "si", BuiltinNoService},
};

const ScriptBuiltinFamily SystemBuiltins = {"system", kRows};
