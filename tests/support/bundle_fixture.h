// Fixture bundles for tests, built at test time with the same code as the bundle tool.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Builds bundlePath anew (default geometry: 200 entries, name length 54) from every regular file
// of sourceFolder. Returns false (and prints why) on failure.
bool MakeFixtureBundle(const std::string& sourceFolder, const std::string& bundlePath);

// Builds bundlePath anew from {name, content} pairs.
bool MakeFixtureBundle(const std::vector<std::pair<std::string, std::string>>& files, const std::string& bundlePath);
