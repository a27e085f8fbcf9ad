// The device's database as tests read it: the rows of a query as one text.
#pragma once
#include <string>

struct AppContext;

// Values separated by "|", rows ended by "\n" (NULL reads as ""); "ERR <message>" when the query
// cannot run.
std::string DeviceRows(AppContext* ctx, const std::string& sql);
