// Fixture bundles for tests: a fresh bundle filled from a folder or from named texts.
#include "support/bundle_fixture.h"

#include <cstdio>
#include <filesystem>

#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

// Passes the folder as the only source; the builder does the rest and supplies the error text.
bool MakeFixtureBundle(const std::string& sourceFolder, const std::string& bundlePath)
{
    std::string error;
    if (BuildBundle(bundlePath, {sourceFolder}, error)) return true;
    std::fprintf(stderr, "fixture bundle %s: %s\n", bundlePath.c_str(), error.c_str());
    return false;
}

// Works in two steps: an empty bundle is created first, then opened again and filled from memory.
bool MakeFixtureBundle(const std::vector<std::pair<std::string, std::string>>& files, const std::string& bundlePath)
{
    std::string error;
    bool ok = BuildBundle(bundlePath, {}, error) == 1;
    if (ok) {
        AppContext* ctx = new AppContext();
        // Contents are added only if the bundle opened, and the first failure leaves its reason in
        // error.
        ok = OpenBundleForTool(ctx, bundlePath, error) && AddContents(ctx, files, error);
        CloseBundle(ctx);
        delete ctx;
    }
    if (!ok) std::fprintf(stderr, "fixture bundle %s: %s\n", bundlePath.c_str(), error.c_str());
    return ok;
}
