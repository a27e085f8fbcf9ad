// Texts of the synchronisation protocol as the server reads and writes them: form bodies, the
// device's file list, uploaded table rows, table data lines and the tables description of an
// application. Pure functions, no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Splits "name=value&name=value" and reverses the form-value escaping of every name and value.
FormFields ParseFormBody(const std::string& body);
// The value of the first field of that name (exact case), or `fallback`.
std::string FormField(const FormFields& fields, const char* name, const std::string& fallback = "");

// The value of a field as it stands in the body (not unescaped), or "".
std::string RawFormField(const std::string& body, const char* name);

// One line of the device's file list: a bundle file and its stamp, or a table and its mark.
struct ListedItem {
    std::string name;
    std::string stamp;
};
// The value of the file list's "D" field as it stands in the body (lines ended by "%0D%0A", each
// "stamp,escaped name"). Lines without a comma are skipped.
std::vector<ListedItem> ParseFileList(const std::string& raw);

// Uploaded table rows: a names line, then one line per row, fields separated by the byte 253.
// With `plainValues` (the ".jsp" script kind) values carry no escapes and the byte 252 stands for a
// line end; otherwise "\\", "\<253>", "\r", "\n" are escapes. 1 success with names and rows.
struct UploadedRows {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};
int ParseUploadedRows(const std::string& data, int plainValues, UploadedRows* out);

// One value of a table data line: backslash, tab, line feed and carriage return escaped.
void AppendDataValue(std::string* line, const std::string& value);
// A row as a table data line (values separated by tabs, no line end).
std::string MakeDataLine(const std::vector<std::string>& values);

// A text as an SQL string literal for the device's engine.
std::string SqlQuote(const std::string& text);

// One synchronised table of an application.
struct TableLayout {
    std::string name;
    std::vector<std::string> columns;      // column names, in data order
    std::string columnDefs;                // the column definitions as written
    std::string key;                       // column that identifies a row (uploads are stored once per key)
    std::string download = "all";          // "all", "mine" (rows of the logged-on user) or "none"
    std::string owner;                     // column filled with the uploading user, or ""
    std::string local;                     // device-only column definitions, or ""
    std::string upload;                    // query the device runs for its changed rows, or ""
    std::string ack;                       // statement the device runs once rows are stored ("%keys")
};
// Reads a tables description ("[name]" sections of "key = value" lines, "#" comments). 1 success;
// 0 with a message naming the line.
int ParseTablesDescription(const std::string& text, std::vector<TableLayout>* tables, std::string* message);
// 1 when the text is a plain identifier (letters, digits, "_", not starting with a digit).
int IsIdentifier(const std::string& text);
// 1 when the text may name a bundle file or an uploaded file: 1 to 90 bytes of letters, digits and
// " !$()-._~", not "." or "..".
int IsSafeFileName(const std::string& text);
std::string Lowercase(std::string text);
