// Default behaviour of the interpreter's hooks until the owning subsystems install theirs.
#include "script/script_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/variables.h"
#include "storage/bundle_store.h"

void ScriptOutput(AppContext* ctx, const char* text, int length, int endOfLine)
{
    ScriptBlock& s = ctx->script;
    // With a hook installed the default buffer is not touched. endOfLine goes to the hook; the
    // default path does not record it.
    if (s.hooks.printText) {
        s.hooks.printText(ctx, text, length, endOfLine);
        return;
    }
    // The sum is taken in 64 bits so that two large lengths cannot wrap; the extra byte is for the
    // terminator.
    int64_t need = (int64_t)s.printLength + length + 1;
    if (need > kScriptMaxBlock) return;  // the collected output is only for inspection
    if (need > s.printCapacity) {
        // Doubling keeps many small pieces from reallocating each time: a need of 100 bytes
        // allocates 456.
        int64_t capacity = need * 2 + 256;
        if (capacity > kScriptMaxBlock) capacity = kScriptMaxBlock;
        // The result goes to a local first, so a failed realloc leaves the old buffer and its text
        // in place.
        char* buffer = (char*)realloc(s.printBuffer, (size_t)capacity);
        if (!buffer) return;
        s.printBuffer = buffer;
        s.printCapacity = (int32_t)capacity;
    }
    memcpy(s.printBuffer + s.printLength, text, (size_t)length);
    // printLength leaves out the terminator, so the next piece overwrites it.
    s.printLength += length;
    s.printBuffer[s.printLength] = 0;
}

void ClearScriptOutput(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // The allocation and its capacity are kept for the next output.
    s.printLength = 0;
    if (s.printBuffer) s.printBuffer[0] = 0;
}

void FreeScriptOutput(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    free(s.printBuffer);
    // Clearing pointer and sizes lets ScriptOutput start afresh and makes a second call harmless.
    s.printBuffer = nullptr;
    s.printLength = s.printCapacity = 0;
}

int CallFormRead(AppContext* ctx, const char* reference, ScriptValue* out, int wantText)
{
    *out = ScriptValue();
    // Set before the hook runs, so out is a valid integer value on the failure path too.
    out->type = ValueInt;
    if (ctx->script.hooks.formRead) return ctx->script.hooks.formRead(ctx, reference, out, wantText);
    RaiseScriptErrorText(ctx, "Form Object Not Found", reference, 23);
    return 0;
}

int CallFormWrite(AppContext* ctx, const char* reference, const ScriptValue* value)
{
    if (ctx->script.hooks.formWrite) return ctx->script.hooks.formWrite(ctx, reference, value);
    RaiseScriptErrorText(ctx, "Form Object Not Found", reference, 23);
    return 0;
}

int CallFormMethod(AppContext* ctx, const char* reference)
{
    if (ctx->script.hooks.formMethod) return ctx->script.hooks.formMethod(ctx, reference);
    RaiseScriptErrorText(ctx, "Form Object Not Found", reference, 23);
    return 0;
}

int CallDatabaseField(AppContext* ctx, const char* reference, ScriptValue* out, int wantText)
{
    *out = ScriptValue();
    out->type = ValueInt;
    if (ctx->script.hooks.databaseField) return ctx->script.hooks.databaseField(ctx, reference, out, wantText);
    // The letter after the first character picks the workspace, in either case. "@C" becomes c and
    // raises 43, record set not open; "@k" is beyond j and raises 25, workspace out of range.
    char letter = reference[1];
    if (letter >= 'A' && letter <= 'Z') letter = (char)(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'j') {
        RaiseScriptError(ctx, 25);
        return 0;
    }
    RaiseScriptError(ctx, 43);
    return 0;
}

int ReadScriptFile(AppContext* ctx, const char* name, char** data, int bundleOnly)
{
    *data = nullptr;
    if (ctx->script.hooks.readBundleFile) {
        int size = ctx->script.hooks.readBundleFile(ctx, name, data);
        // A negative size means not found here, and the search goes on to the host file unless
        // bundleOnly is set.
        if (size >= 0) return size;
    } else if (ctx->bundle.bundleFile >= 0) {
        int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
        if (handle >= 0) {
            int32_t size = BundleFileSize(ctx, handle);
            // A size outside the limit leaves buffer null, which makes got -1 below.
            char* buffer = size >= 0 && size <= kScriptMaxBlock ? (char*)malloc((size_t)size + 1) : nullptr;
            int got = buffer ? ReadBundleFile(ctx, handle, buffer, size) : -1;
            // Closed before the result is examined, so both outcomes release the handle.
            CloseBundleFile(ctx, handle);
            if (got >= 0) {
                buffer[got] = 0;
                *data = buffer;
                return got;
            }
            // Reached with a null buffer as well, which free accepts.
            free(buffer);
        }
    }
    if (bundleOnly) return -1;
    FILE* f = fopen(name, "rb");
    if (!f) return -1;
    if (fseek(f, 0, SEEK_END) != 0) {
        fclose(f);
        return -1;
    }
    long size = ftell(f);
    if (size < 0 || size > kScriptMaxBlock) {
        fclose(f);
        return -1;
    }
    rewind(f);
    char* buffer = (char*)malloc((size_t)size + 1);
    if (!buffer) {
        fclose(f);
        return -1;
    }
    size_t got = fread(buffer, 1, (size_t)size, f);
    fclose(f);
    // The terminator and the returned size follow the bytes really read, which may be fewer than
    // size. An empty file yields a one-byte buffer and 0.
    buffer[got] = 0;
    *data = buffer;
    return (int)got;
}
