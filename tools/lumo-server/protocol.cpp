// Parsing and writing the protocol's texts.
#include "protocol.h"

#include <cstring>

#include "data/form_escape.h"

namespace {

std::string Unescape(const std::string& text)
{
    std::string out(text.size() + 1, '\0');
    int length = UnescapeFormValue(out.data(), (int)out.size(), text.c_str());
    out.resize(length);
    return out;
}

// A text of blanks alone is answered first, because substr would throw on a start of npos.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Splits column definitions at the commas outside parentheses.
std::vector<std::string> SplitDefinitions(const std::string& text)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : text) {
        if (c == '(') depth++;
        if (c == ')') depth--;
        // Depth keeps type arguments together: "id int, price decimal(10,2)" gives two parts,
        // since the comma inside the parentheses is met at depth 1.
        if (c == ',' && depth == 0) {
            parts.push_back(Trim(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    // A trailing comma adds no part. An empty part between two commas is kept, so the caller
    // refuses it as a bad column name.
    if (!Trim(current).empty()) parts.push_back(Trim(current));
    return parts;
}

// Case is ignored, so a key or owner may be written in another case than its column definition.
int HasColumn(const TableLayout& table, const std::string& name)
{
    for (const std::string& column : table.columns) {
        if (Lowercase(column) == Lowercase(name)) return 1;
    }
    return 0;
}

// Runs once the whole description is read, since a section may give its settings in any order. For
// that reason its messages name the table and not a line.
int CheckTable(const TableLayout& table, std::string* message)
{
    if (table.columns.empty()) {
        *message = "table " + table.name + ": no columns";
        return 0;
    }
    if (table.key.empty() || !HasColumn(table, table.key)) {
        *message = "table " + table.name + ": key must name one of its columns";
        return 0;
    }
    if (!table.owner.empty() && !HasColumn(table, table.owner)) {
        *message = "table " + table.name + ": owner must name one of its columns";
        return 0;
    }
    if (table.download != "all" && table.download != "mine" && table.download != "none") {
        *message = "table " + table.name + ": download must be all, mine or none";
        return 0;
    }
    if (table.download == "mine" && table.owner.empty()) {
        *message = "table " + table.name + ": download = mine needs an owner column";
        return 0;
    }
    // StoreRows_ replaces "%keys" without testing whether it was found, so an ack without it must
    // stop here. An empty ack is fine: nothing is answered then.
    if (!table.ack.empty() && table.ack.find("%keys") == std::string::npos) {
        *message = "table " + table.name + ": ack must contain %keys";
        return 0;
    }
    return 1;
}

}  // namespace

// Changes ASCII letters and leaves other bytes alone, whatever the locale. The store's lower-case
// name columns are filled through this function, so lookups must fold names the same way.
std::string Lowercase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return text;
}

FormFields ParseFormBody(const std::string& body)
{
    FormFields fields;
    size_t start = 0;
    // With <= an empty body makes one round with an empty pair, which is skipped. After the last
    // pair, start is one past the size and the loop ends.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            // The pair is cut before unescaping, so an escaped "&" or "=" stays part of its value.
            // The first "=" divides: "a=b=c" gives "a" and "b=c".
            size_t equals = pair.find('=');
            if (equals == std::string::npos) fields.emplace_back(Unescape(pair), "");
            else fields.emplace_back(Unescape(pair.substr(0, equals)), Unescape(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

std::string FormField(const FormFields& fields, const char* name, const std::string& fallback)
{
    for (const auto& field : fields) {
        // A field that is present but empty returns "" and not the fallback.
        if (field.first == name) return field.second;
    }
    return fallback;
}

std::string RawFormField(const std::string& body, const char* name)
{
    std::string prefix = std::string(name) + "=";
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        // The prefix includes the "=", so a search for "D" passes over "D4S=x". Names are compared
        // as they stand in the body, without unescaping.
        if (body.compare(start, prefix.size(), prefix) == 0) return body.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return "";
}

std::vector<ListedItem> ParseFileList(const std::string& raw)
{
    std::vector<ListedItem> items;
    size_t start = 0;
    while (start < raw.size()) {
        // Lines are cut while the text is still escaped; unescaping comes afterwards, on the stamp
        // and the name separately.
        size_t end = raw.find("%0D%0A", start);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(start, end - start);
        size_t comma = line.find(',');
        // The line has the stamp first and the item has the name first: "12,menu.htm" becomes name
        // "menu.htm", stamp "12".
        if (comma != std::string::npos) items.push_back({Unescape(line.substr(comma + 1)), Unescape(line.substr(0, comma))});
        // Six is the length of "%0D%0A". After a last line without that ending, start lies beyond
        // the text and the loop stops.
        start = end + 6;
    }
    return items;
}

int ParseUploadedRows(const std::string& data, int plainValues, UploadedRows* out)
{
    // The cast gives the same value that a data byte has as a char, so the comparison holds
    // whether char is signed or not.
    const char separator = (char)253;
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < data.size(); i++) {
        char c = data[i];
        // An escaped byte is taken before the separator and line end tests, so an escaped
        // separator stays inside its value. A backslash as the very last byte is kept as it is.
        if (c == '\\' && !plainValues && i + 1 < data.size()) {
            char next = data[++i];
            fields.back().push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : next);
        } else if (c == separator) {
            fields.emplace_back();
        } else if (c == '\n') {
            lines.push_back(std::move(fields));
            // The moved-from vector is set back to one empty field, because the code above relies
            // on fields.back() existing.
            fields.assign(1, std::string());
        } else if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            continue;
        } else if (c == (char)252 && plainValues) {
            fields.back().push_back('\n');
        } else {
            fields.back().push_back(c);
        }
    }
    // A last line without a line end still counts; the single empty field left after a final line
    // end does not.
    if (fields.size() > 1 || !fields[0].empty()) lines.push_back(std::move(fields));
    if (lines.empty()) return 0;
    // Rows are not matched against the number of names here, so a row may be shorter or longer.
    // StoreRows_ copes with both.
    out->names = std::move(lines[0]);
    out->rows.assign(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
    return 1;
}

// With tabs and line ends escaped, a stored row is one physical line, which lets Download join
// rows with plain line feeds. ImportTableData reverses the same escapes.
void AppendDataValue(std::string* line, const std::string& value)
{
    for (char c : value) {
        switch (c) {
        case '\\': line->append("\\\\"); break;
        case '\t': line->append("\\t"); break;
        case '\n': line->append("\\n"); break;
        case '\r': line->append("\\r"); break;
        default: line->push_back(c);
        }
    }
}

std::string MakeDataLine(const std::vector<std::string>& values)
{
    std::string line;
    for (size_t i = 0; i < values.size(); i++) {
        // Empty values still get their tab, so a value's position tells its column: "a", "", "c"
        // gives two tabs in a row.
        if (i) line.push_back('\t');
        AppendDataValue(&line, values[i]);
    }
    return line;
}

std::string SqlQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        // A quote inside the text is doubled: O'Neil becomes 'O''Neil'.
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

// Table and column names are put unquoted into the statements that Schema builds, so they must be
// plain words.
int IsIdentifier(const std::string& text)
{
    if (text.empty() || text.size() > 50 || (text[0] >= '0' && text[0] <= '9')) return 0;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return 0;
    }
    return 1;
}

int IsSafeFileName(const std::string& text)
{
    if (text.empty() || text.size() > 90 || text == "." || text == "..") return 0;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr(" !$()-._~", c))) {
            return 0;
        }
    }
    return 1;
}

int ParseTablesDescription(const std::string& text, std::vector<TableLayout>* tables, std::string* message)
{
    // The list is filled as lines are read; after a failure it may hold part of the description.
    tables->clear();
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and comments are skipped, so messages give the position in
        // the text itself.
        lineNumber++;
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A header without its closing bracket yields an empty name, which IsIdentifier
            // refuses. "[ orders ]" is read as "orders".
            std::string name = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : "";
            if (!IsIdentifier(name)) {
                *message = where + "a table name is letters, digits and _";
                return 0;
            }
            // Names that differ only in case would share the same lower-case key in the store.
            for (const TableLayout& table : *tables) {
                if (Lowercase(table.name) == Lowercase(name)) {
                    *message = where + "table " + name + " described twice";
                    return 0;
                }
            }
            tables->push_back(TableLayout{});
            tables->back().name = name;
            continue;
        }
        // The first "=" divides, so a query such as "select id from t where sent=0" can be a
        // value.
        size_t equals = line.find('=');
        // A setting ahead of the first section has no table to go to, and back() needs a list that
        // is not empty.
        if (equals == std::string::npos || tables->empty()) {
            *message = where + (tables->empty() ? "expected [table]" : "expected key = value");
            return 0;
        }
        std::string key = Lowercase(Trim(line.substr(0, equals)));
        std::string value = Trim(line.substr(equals + 1));
        TableLayout& table = tables->back();
        if (key == "columns") {
            // The definitions are kept whole for the device's create table statement; the names
            // are picked out for ordering values. From "qty int not null" the name is "qty".
            table.columnDefs = value;
            // A second columns line in a section replaces the first one.
            table.columns.clear();
            for (const std::string& definition : SplitDefinitions(value)) {
                std::string name = definition.substr(0, definition.find_first_of(" \t"));
                if (!IsIdentifier(name)) {
                    *message = where + "column name " + name + " is not letters, digits and _";
                    return 0;
                }
                table.columns.push_back(name);
            }
        } else if (key == "key" || key == "owner") {
            if (!IsIdentifier(value)) {
                *message = where + key + " must name a column";
                return 0;
            }
            (key == "key" ? table.key : table.owner) = value;
        } else if (key == "download") {
            table.download = Lowercase(value);
        } else if (key == "local") {
            table.local = value;
        } else if (key == "upload") {
            table.upload = value;
        } else if (key == "ack") {
            table.ack = value;
        } else {
            *message = where + "unknown setting " + key;
            return 0;
        }
    }
    for (const TableLayout& table : *tables) {
        if (!CheckTable(table, message)) return 0;
    }
    return 1;
}
