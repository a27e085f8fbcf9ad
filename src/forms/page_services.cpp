// Bridges from the page builder to fonts, the bundle and the interpreter.
//
// TEMPORARY: the font and interpreter subsystems are not in this tree yet. Until they are, text
// is measured at a fixed advance per character, script files are read as they are stored, and
// page scripts are not run (a line on standard output says so). Each body below is replaced by a
// call to the subsystem's own operation when it arrives; nothing else in the forms code changes.
#include "forms/page_services.h"

#include <cstdio>

#include "forms/control.h"
#include "runtime/allocator.h"
#include "runtime/app_context.h"
#include "storage/bundle_store.h"

// TEMPORARY fixed-width measuring: 8 pixels per character (the advance of an empty font slot),
// one more per character in bold.
int PageTextWidth(AppContext* ctx, int font, int flags, const char* text)
{
    int advance = 8 + ((flags & 0x08) ? 1 : 0);
    int width = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++)
        if ((*p & 0xC0) != 0x80) width += advance;
    return width;
}

int PageFontHeight(AppContext* ctx) { return ctx->graphics.fontHeight; }

int PageUtf8ToUtf16(AppContext* ctx, const char* text, uint16_t* codes, int capacity)
{
    if (capacity <= 0) return 0;
    int n = 0;
    const unsigned char* p = (const unsigned char*)text;
    while (*p && n < capacity - 1) {
        uint32_t c = *p++;
        int more = 0;
        if (c >= 0xF0) { c &= 0x07; more = 3; }
        else if (c >= 0xE0) { c &= 0x0F; more = 2; }
        else if (c >= 0xC0) { c &= 0x1F; more = 1; }
        while (more-- > 0 && (*p & 0xC0) == 0x80) c = (c << 6) | (*p++ & 0x3F);
        codes[n++] = (uint16_t)c;
    }
    codes[n] = 0;
    return n;
}

int PageUtf16ToUtf8(AppContext* ctx, const uint16_t* codes, int count, char* text, int capacity)
{
    if (capacity <= 0) return 0;
    int n = 0;
    for (int i = 0; i < count; i++) {
        uint32_t c = codes[i];
        char bytes[3];
        int length;
        if (c < 0x80) { bytes[0] = (char)c; length = 1; }
        else if (c < 0x800) { bytes[0] = (char)(0xC0 | (c >> 6)); bytes[1] = (char)(0x80 | (c & 0x3F)); length = 2; }
        else {
            bytes[0] = (char)(0xE0 | (c >> 12));
            bytes[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (c & 0x3F));
            length = 3;
        }
        if (n + length > capacity - 1) break;
        for (int k = 0; k < length; k++) text[n++] = bytes[k];
    }
    text[n] = 0;
    return n;
}

int PageBundleHasFile(AppContext* ctx, const char* name)
{
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (handle < 0) return 0;
    CloseBundleFile(ctx, handle);
    return 1;
}

// TEMPORARY until the interpreter's own script loader arrives: reads the file named by the
// reference (without its "!", or without "!!") into Value as it is stored.
int PageLoadScriptFile(AppContext* ctx, Control* c, const char* reference)
{
    const char* name = reference[0] == '!' ? reference + 1 : reference;
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (handle < 0 && reference[0] == '!' && reference[1] == '!') handle = OpenBundleFile(ctx, reference + 2, kBundleOpenRead);
    if (handle < 0) return 0;
    int32_t size = BundleFileSize(ctx, handle);
    if (size < 0) size = 0;
    if (size + 1 > c->valueCapacity) {
        c->Value = (char*)lRealloc(ctx, c->Value, (size_t)size + 10);
        c->valueCapacity = size + 10;
        ctx->page.pageBytes += (size_t)size + 10;
    }
    int read = ReadBundleFile(ctx, handle, c->Value, size);
    c->Value[read > 0 ? read : 0] = 0;
    CloseBundleFile(ctx, handle);
    return read;
}

// TEMPORARY: no interpreter yet. Page scripts are built as controls but never run.
void ResetPageScript(AppContext* ctx) {}

int RunPageMain(AppContext* ctx, Control* script)
{
    std::printf("Scripts are not run yet: the script of page %s was not started\n",
                ctx->page.currentPageUrl[0] ? ctx->page.currentPageUrl : "(no address)");
    return 1;
}

int RunPageEvent(AppContext* ctx, const char* subName)
{
    std::printf("Scripts are not run yet: %s was not run\n", subName);
    return 0;
}
