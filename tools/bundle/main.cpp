// lumo-bundle: the command-line tool for application authors. It creates bundles, adds files and
// folders, lists, extracts, deletes, sets revisions and checks a bundle's structure, using the
// same store code as the runtime. Exit status 0 on success, 1 on failure, 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

namespace {

// Turns a command line into one call of a function per command. main takes the command and the
// bundle path and passes the other arguments on. The commands check their arguments before
// touching the bundle, so a usage error leaves it unchanged. Apart from the structure check, which
// needs only the path, they work through a context held by OpenedBundle, closed on whatever path
// the function returns. Store functions describe failures in an error string, which Fail prints.
const char kUsage[] =
    "usage: lumo-bundle COMMAND BUNDLE [ARGUMENTS]\n"
    "\n"
    "Builds and inspects Lumo application bundles (.zad files).\n"
    "\n"
    "commands:\n"
    "  create BUNDLE [FILE|FOLDER...] [--capacity N] [--name-length N] [--max-blocks N] [--force]\n"
    "      Write a new empty bundle (version 0107), then add the files and folders given.\n"
    "      --capacity N      directory entries, the header included (default 200)\n"
    "      --name-length N   bytes of a directory name field, 22..56 (default 54);\n"
    "                        names may be one character shorter\n"
    "      --max-blocks N    blocks of 3072 bytes the bundle can grow to at least\n"
    "                        (default and most 32768, about 96 MB; the chain table is\n"
    "                        rounded up to whole blocks); smaller values give a\n"
    "                        smaller empty bundle\n"
    "      --force           replace an existing file\n"
    "  list BUNDLE\n"
    "      Print every file: name, size in bytes, revision.\n"
    "  add BUNDLE FILE|FOLDER... [--as NAME]\n"
    "      Add files, or every regular file of a folder (not its subfolders), replacing\n"
    "      files of the same name. --as stores a single file under another name.\n"
    "  extract BUNDLE [NAME...] [-o FOLDER]\n"
    "      Write the named files (all files when none is named) into FOLDER (default .).\n"
    "  delete BUNDLE NAME...\n"
    "      Remove files from the bundle.\n"
    "  revision BUNDLE NAME [VALUE]\n"
    "      Print the revision of a file, or set it to VALUE.\n"
    "  check BUNDLE\n"
    "      Verify every chain against its file's size and the directory; report every\n"
    "      problem found and change nothing. Exit status 1 when a problem was found.\n"
    "\n"
    "Bundle file names are compared without regard to case and may hold letters, digits\n"
    "and the characters  space ! $ ( ) - . _ ~\n";

// Returns the exit status so that callers can print and leave in one statement. Extract and Delete
// ignore the result where they count failures and carry on.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "lumo-bundle: %s\n", message.c_str());
    return 1;
}

int Usage(const std::string& message)
{
    std::fprintf(stderr, "lumo-bundle: %s\n(run lumo-bundle --help for the commands)\n", message.c_str());
    return 2;
}

// Accepts decimal text within low and high, both included. *value is written only on success, so a
// caller's default survives a refused number.
bool ParseNumber(const std::string& text, long long low, long long high, long long* value)
{
    // Without this test, empty text would pass as 0: strtoll reports no error and leaves end at
    // the terminator.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // look like a bad number.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // *end is non-zero when something follows the digits, so "12x" is refused.
    if (errno || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

// Owns the context for one command. It is declared before the bundle is opened, so the destructor
// also runs after a failed open. The bundle is closed first because CloseBundle needs the context.
struct OpenedBundle {
    AppContext* ctx = new AppContext();
    ~OpenedBundle()
    {
        CloseBundle(ctx);
        delete ctx;
    }
};

int Create(const std::string& bundle, std::vector<std::string>& args)
{
    long long capacity = kBundleDefaultDirectory, nameLength = kBundleDefaultNameLength, maxBlocks = kBundleMaxBlocks;
    bool force = false;
    std::vector<std::string> sources;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "--force") {
            force = true;
        } else if (a == "--capacity" || a == "--name-length" || a == "--max-blocks") {
            if (i + 1 >= args.size()) return Usage(a + " needs a value");
            // Only the chosen branch of the conditional runs, so i moves forward exactly once,
            // onto the value.
            bool ok = a == "--capacity"      ? ParseNumber(args[++i], 2, 32767, &capacity)
                      : a == "--max-blocks" ? ParseNumber(args[++i], 2, kBundleMaxBlocks, &maxBlocks)
                                            : ParseNumber(args[++i], kBundleMinNameLength, kBundleMaxNameLength, &nameLength);
            // a still refers to the option, while args[i] is now its value.
            if (!ok) return Usage("bad value for " + a + ": " + args[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not an option and counts as a source. A file whose name starts with a
            // dash needs a path such as ./-x.
            return Usage("unknown option " + a);
        } else {
            sources.push_back(a);
        }
    }
    std::error_code ec;
    // Reached only after all options have parsed, so a mistyped option cannot cost the user an
    // existing bundle, even with --force.
    if (std::filesystem::exists(bundle, ec)) {
        if (!force) return Fail(bundle + ": file exists (use --force to replace it)");
        std::filesystem::remove(bundle, ec);
    }
    std::string error;
    if (!CreateEmptyBundle(bundle, (int)capacity, (int)nameLength, error, (int)maxBlocks)) return Fail(error);
    // The new bundle is reopened only when there is something to add.
    if (sources.empty()) return 0;
    OpenedBundle b;
    if (!OpenBundleForTool(b.ctx, bundle, error)) return Fail(error);
    // Stops at the first source that fails. The new bundle stays on disk with the files added
    // before it.
    for (const auto& source : sources)
        if (!AddHostPath(b.ctx, source, nullptr, error)) return Fail(error);
    return 0;
}

int Add(const std::string& bundle, std::vector<std::string>& args)
{
    // Empty means that --as was not given, so an explicit empty name has the same effect.
    std::string as;
    std::vector<std::string> sources;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--as") {
            if (i + 1 >= args.size()) return Usage("--as needs a name");
            as = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return Usage("unknown option " + args[i]);
        } else {
            sources.push_back(args[i]);
        }
    }
    if (sources.empty()) return Usage("add needs at least one file or folder");
    // The count is tested first, so sources[0] is the only source when the folder test runs. A
    // folder is refused because one name cannot serve several files.
    if (!as.empty() && (sources.size() != 1 || std::filesystem::is_directory(sources[0])))
        return Usage("--as takes exactly one file");
    OpenedBundle b;
    std::string error;
    if (!OpenBundleForTool(b.ctx, bundle, error)) return Fail(error);
    // A single renamed file goes directly to AddHostFile; sources that may be folders go through
    // AddHostPath below.
    if (!as.empty()) return AddHostFile(b.ctx, sources[0], as, error) ? 0 : Fail(error);
    for (const auto& source : sources)
        if (!AddHostPath(b.ctx, source, nullptr, error)) return Fail(error);
    return 0;
}

int List(const std::string& bundle)
{
    OpenedBundle b;
    std::string error;
    if (!OpenBundleForTool(b.ctx, bundle, error)) return Fail(error);
    std::vector<BundleListing> files;
    ListBundleFiles(b.ctx, files, error);
    // The name column is as wide as the longest name this bundle can hold, one less than its name
    // field: 53 characters for the default of 54. The size and revision columns thus line up.
    for (const auto& f : files) std::printf("%-*s %10u %10u\n", b.ctx->bundle.nameLength - 1, f.name.c_str(), f.size, f.revision);
    return 0;
}

int Extract(const std::string& bundle, std::vector<std::string>& args)
{
    std::string folder = ".";
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "-o" || args[i] == "--output") {
            if (i + 1 >= args.size()) return Usage(args[i] + " needs a folder");
            folder = args[++i];
        } else {
            // Unlike in create and add, an unknown option is not refused here. It is taken as a
            // file name, since bundle names may begin with a dash.
            names.push_back(args[i]);
        }
    }
    OpenedBundle b;
    std::string error;
    if (!OpenBundleForTool(b.ctx, bundle, error)) return Fail(error);
    // With no names given, the listing supplies them, and they pass the same name check below as
    // names typed by the user.
    if (names.empty()) {
        std::vector<BundleListing> files;
        ListBundleFiles(b.ctx, files, error);
        for (const auto& f : files) names.push_back(f.name);
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int failures = 0;
    for (const auto& name : names) {
        // Only plain names become host file names: nothing may land outside the folder.
        if (!IsValidBundleName(name.c_str()) || name == "." || name == "..") {
            // "." and ".." need their own test because a dot is an allowed character in bundle
            // names. A skipped name makes the exit status 1, but the remaining files are still
            // extracted.
            Fail("\"" + name + "\": not a valid bundle file name, skipped");
            failures++;
            continue;
        }
        if (!ExtractBundleFile(b.ctx, name, folder + "/" + name, error)) {
            Fail(error);
            failures++;
        }
    }
    return failures ? 1 : 0;
}

int Delete(const std::string& bundle, std::vector<std::string>& args)
{
    if (args.empty()) return Usage("delete needs at least one name");
    OpenedBundle b;
    std::string error;
    if (!OpenBundleForTool(b.ctx, bundle, error)) return Fail(error);
    int failures = 0;
    // Names are handled one by one: a failure is reported and counted, the others are still
    // deleted, and the exit status becomes 1.
    for (const auto& name : args)
        if (!DeleteFromBundle(b.ctx, name, error)) {
            Fail(error);
            failures++;
        }
    return failures ? 1 : 0;
}

int Revision(const std::string& bundle, std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) return Usage("revision needs a name and optionally a value");
    long long value = 0;
    // The upper limit is the largest 32-bit value, so the cast to uint32_t below loses nothing.
    if (args.size() == 2 && !ParseNumber(args[1], 0, 0xFFFFFFFFLL, &value))
        return Usage("bad revision value " + args[1] + " (0 to 4294967295)");
    OpenedBundle b;
    std::string error;
    if (!OpenBundleForTool(b.ctx, bundle, error)) return Fail(error);
    // Two arguments set the revision and print nothing on success; one argument prints the current
    // value.
    if (args.size() == 2) return SetRevisionInBundle(b.ctx, args[0], (uint32_t)value, error) ? 0 : Fail(error);
    uint32_t revision = 0;
    if (!GetRevisionInBundle(b.ctx, args[0], &revision, error)) return Fail(error);
    std::printf("%u\n", revision);
    return 0;
}

int Check(const std::string& bundle)
{
    std::vector<std::string> problems;
    // Works from the path without an OpenedBundle. The problems go to standard output as the
    // command's result, not to standard error as Fail's messages do.
    if (CheckBundle(bundle, problems)) {
        std::printf("%s: ok\n", bundle.c_str());
        return 0;
    }
    for (const auto& p : problems) std::printf("%s: %s\n", bundle.c_str(), p.c_str());
    std::printf("%s: %zu problem%s found\n", bundle.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no command given");
    // A help word wins at any position, before the command is looked at, so even "add app.zad
    // help" prints the usage and exits with 0.
    for (const auto& a : args)
        if (a == "--help" || a == "-h" || a == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    std::string command = args[0];
    if (args.size() < 2) return Usage(command + " needs a bundle file");
    std::string bundle = args[1];
    // At least two arguments are certain here, so the range is valid; it is empty when nothing
    // follows the bundle.
    std::vector<std::string> rest(args.begin() + 2, args.end());
    if (command == "create") return Create(bundle, rest);
    if (command == "add") return Add(bundle, rest);
    if (command == "list") return rest.empty() ? List(bundle) : Usage("list takes only the bundle");
    if (command == "extract") return Extract(bundle, rest);
    if (command == "delete") return Delete(bundle, rest);
    if (command == "revision") return Revision(bundle, rest);
    if (command == "check") return rest.empty() ? Check(bundle) : Usage("check takes only the bundle");
    return Usage("unknown command " + command);
}
