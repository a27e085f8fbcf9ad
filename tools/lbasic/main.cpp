// lumo-script: the authors' tool for LBasic scripts.
//   lumo-script encode [--scramble] [--key HEX] <plain.bas> <stored.bas>
//   lumo-script decode [--key HEX] <stored.bas> <plain.bas>
//   lumo-script run [--stored] [--key HEX] <script.bas>
// The key defaults to the runtime's scramble key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/app_context.h"
#include "script/interpreter.h"
#include "script/script_codec.h"
#include "script/script_errors.h"

// Encodes, decodes or runs one script file with the runtime's own script code. The main function
// creates an AppContext, initialises its script part, gathers options and file names in any order,
// and reads the first file before it looks at the command. The number of file names must match the
// command, otherwise the usage text appears. Results and errors set one exit code, and the
// branches then meet at a common shutdown.
static int Usage()
{
    std::fprintf(stderr,
                 "usage: lumo-script encode [--scramble] [--key HEX] <plain> <stored>\n"
                 "       lumo-script decode [--key HEX] <stored> <plain>\n"
                 "       lumo-script run [--stored] [--key HEX] <script>\n");
    return 2;
}

// Binary mode matters because stored scripts can hold NUL and other control bytes, which must
// arrive unchanged. The target is left untouched when the file cannot be opened.
static bool ReadFile(const std::string& path, std::string* data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *data = s.str();
    return true;
}

// The stream state covers both steps: a failed open or a failed write gives false.
static bool WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), (std::streamsize)data.size());
    return (bool)out;
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    std::string command = argv[1];
    bool scramble = false;
    bool stored = false;
    AppContext* ctx = new AppContext();
    InitScript(ctx);
    // Read after InitScript and before the options, so that --key replaces the default.
    uint32_t key = ctx->script.scrambleKey;
    std::vector<std::string> files;
    for (int k = 2; k < argc; k++) {
        std::string a = argv[k];
        if (a == "--scramble") {
            scramble = true;
        } else if (a == "--stored") {
            stored = true;
        } else if (a == "--key" && k + 1 < argc) {
            // Base 16 takes the digits with or without a leading 0x.
            key = (uint32_t)std::strtoul(argv[++k], nullptr, 16);
        } else if (a.rfind("--", 0) == 0) {
            // A --key with no value after it also ends here.
            return Usage();
        } else {
            files.push_back(a);
        }
    }
    int rc = 0;
    std::string input;
    if (files.empty() || !ReadFile(files[0], &input)) {
        std::fprintf(stderr, "lumo-script: cannot read %s\n", files.empty() ? "(none)" : files[0].c_str());
        rc = 1;
    } else if (command == "encode" && files.size() == 2) {
        std::string out = EncodeStoredScript(ctx, input, scramble, key);
        if (!WriteFile(files[1], out)) {
            std::fprintf(stderr, "lumo-script: cannot write %s\n", files[1].c_str());
            rc = 1;
        }
    } else if (command == "decode" && files.size() == 2) {
        std::string plain;
        if (!DecodeStoredScript(ctx, input, key, &plain)) {
            std::fprintf(stderr, "lumo-script: %s holds a code that names no keyword\n", files[0].c_str());
            rc = 1;
        } else if (!WriteFile(files[1], plain)) {
            std::fprintf(stderr, "lumo-script: cannot write %s\n", files[1].c_str());
            rc = 1;
        }
    } else if (command == "run" && files.size() == 1) {
        // PrepareStoredScript takes no key argument, so the chosen key has to be in the context
        // before the call.
        ctx->script.scrambleKey = key;
        // The script runs from a writable copy with ten zero bytes appended, so the text is
        // terminated; the length passed on leaves out this padding.
        std::vector<char> text(input.begin(), input.end());
        text.resize(input.size() + 10, 0);
        // Plain text never holds a NUL: one inside the file is the second byte of a keyword code.
        bool holdsNul = std::memchr(input.data(), 0, input.size()) != nullptr;
        // A first byte of 0x80 or more also marks a stored script. The cast is needed where char
        // is signed, since 0x85 would compare as -123.
        if (stored || holdsNul || (!input.empty() && (input[0] == 0 || (unsigned char)input[0] >= 0x80)))
            PrepareStoredScript(ctx, text.data(), (int)input.size());
        RunScript(ctx, text.data(), RunMain);
        // Output printed before an error is still shown, on stdout, while the error goes to
        // stderr.
        if (ctx->script.printBuffer) std::fputs(ctx->script.printBuffer, stdout);
        if (ctx->script.scriptError) {
            std::fprintf(stderr, "error %d at line %d: %s\n", ctx->script.scriptError, ctx->script.errorLine,
                         ctx->script.shownError);
            rc = 1;
        }
    } else {
        rc = Usage();
    }
    // Both calls still use the context, so it is deleted last.
    ShutdownScript(ctx);
    lFreeAll(ctx);
    delete ctx;
    return rc;
}
