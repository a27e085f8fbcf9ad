// Escaping of form values in request bodies and submission texts, and its reverse.
// Space becomes "+", and "%" "%25", "&" "%26", "+" "%43", "=" "%3D", "?" "%3F"; every other byte
// below 0x21 becomes "%" and two upper-case hexadecimal digits ("%0A" for a line feed), so a value
// can never end a request line or start a header. All other bytes are copied.
#pragma once

// Writes the escaped source into destination (capacity bytes, always terminated when capacity > 0;
// an escape is never cut in half). Returns the length written.
int EscapeFormValue(char* destination, int capacity, const char* source);
// Reverses exactly the escapes above; any other "%" sequence is copied as it stands.
// Returns the length written.
int UnescapeFormValue(char* destination, int capacity, const char* source);
