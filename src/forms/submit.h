// Form submission: field validation, the submission text and sending it.
#pragma once

struct AppContext;
struct Control;

// Checks one field before a submission. Returns null when it passes, else the message to show
// ("Error: Field Empty !" or "Enter Numeric Field.").
const char* ValidateField(AppContext* ctx, Control* c);

// Writes the submission text into text (capacity at least 20): the focused SUBMIT's or CANCEL's
// URL, '?', then "name=value" pairs joined by '&' with escaped values. A pair that would bring the
// text to capacity - 10 bytes ends it. Returns the length, 0 when capacity is too small.
int BuildSubmissionText(AppContext* ctx, char* text, int capacity);

// Submits the form of the focused control (SUBMIT press, script submit). Returns 1 when a page was
// shown or the submission was handled, 0 otherwise; the pending result ends as 5 when no new page
// came of it.
int SubmitForm(AppContext* ctx);
