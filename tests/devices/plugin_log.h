// The log the test plug-ins write (tests/devices/plugins/plugin_log.h): a scratch file per test,
// named to the plug-ins through LUMO_PLUGIN_LOG.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_context.h"

class PluginLog {
public:
    PluginLog()
    {
        path = MakeScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/calls.log";
        setenv("LUMO_PLUGIN_LOG", path.c_str(), 1);
    }
    ~PluginLog() { unsetenv("LUMO_PLUGIN_LOG"); }
    // What was written so far.
    std::string Text() const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What was written since the last Take, and starts a new log.
    std::string Take()
    {
        std::string text = Text();
        std::ofstream(path, std::ios::trunc).flush();
        return text;
    }

private:
    std::string path;
};
